/*
 * Turns raw bytes into text that is safe to quote on one line. Printable ASCII is copied one byte
 * at a time. A byte of 0x80 or above is kept only when printableSequence finds a whole UTF-8
 * sequence that decodes to one printable character. Every other byte becomes \xNN.
 */
#include "raster/PrintableText.h"

namespace tg {

namespace {

// The length of the valid UTF-8 sequence of a printable character starting at bytes[i], or 0.
qsizetype printableSequence(QByteArrayView bytes, qsizetype i)
{
    const uchar lead = uchar(bytes[i]);
    const qsizetype length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Lead bytes 0xF5 to 0xFF fall into the three-byte branch above, so this test is what rejects
    // them; a sequence cut off by the end of the bytes is rejected too.
    if (length == 0 || lead > 0xF4 || i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k)
        if ((uchar(bytes[i + k]) & 0xC0) != 0x80)
            return 0;
    // The decoder refuses overlong forms and surrogates with a replacement character.
    const QString decoded = QString::fromUtf8(bytes.sliced(i, length));
    // A four-byte sequence decodes to a surrogate pair, which is joined back into one code point.
    const char32_t code = decoded.size() == 2 ? QChar::surrogateToUcs4(decoded[0], decoded[1])
                          : decoded.isEmpty() ? char32_t(0xFFFD)
                                              : char32_t(decoded[0].unicode());
    if (code == 0xFFFD || !QChar::isPrint(code))
        return 0;
    return length;
}

} // namespace

QString printableText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar byte = uchar(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            text += QLatin1Char(char(byte));
            ++i;
        } else if (const qsizetype length = byte >= 0x80 ? printableSequence(bytes, i) : 0; length > 0) {
            text += QString::fromUtf8(bytes.sliced(i, length));
            i += length;
        } else {
            // Lowercase hex, padded to two digits: a line feed (0x0A) becomes \x0a.
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return text;
}

} // namespace tg
