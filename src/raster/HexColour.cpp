/*
 * Converts colours to and from "#rrggbb" text: formatting zero-pads the hex value to six digits,
 * and parsing takes only a '#' and exactly six hex digits, folding them into one value.
 */
#include "raster/HexColour.h"

namespace tg::raster {

QString hexColourText(Rgb colour)
{
    // Width 6 with '0' fill keeps leading zeros: the value 0xff becomes "#0000ff".
    return QStringLiteral("#%1").arg(colour.toHex(), 6, 16, QLatin1Char('0'));
}

std::optional<Rgb> parseHexColourText(QStringView text)
{
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return std::nullopt;
    uint32_t value = 0;
    for (const QChar c : text.mid(1)) {
        const char16_t u = c.unicode();
        const int digit = u >= '0' && u <= '9' ? u - '0' : u >= 'a' && u <= 'f' ? u - 'a' + 10 : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        // Six digits give at most 24 bits, so this cannot overflow; "#1A2b3C" gives 0x1A2B3C.
        value = value * 16 + uint32_t(digit);
    }
    return Rgb::fromHex(value);
}

} // namespace tg::raster
