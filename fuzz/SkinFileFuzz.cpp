// Any file offered as a skin, plain or compressed, gives a skin or a message naming the file;
// a skin that reads is written and read back unchanged.
#include "FuzzApplication.h"
#include "main/Skins.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    if (size == 0)
        return 0;
    // The first byte chooses the kind of file: odd is a compressed ".skn", even a plain ".ini".
    const bool compressed = data[0] & 1;
    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data + 1, size - 1),
                                              compressed ? QStringLiteral("fuzz.skn") : QStringLiteral("fuzz.ini"));
    auto skin = tg::ui::readSkinFile(path);
    if (skin) {
        (void)skin->palette();
        // What the program writes of a skin reads back as the same skin.
        const QByteArray text = tg::ui::skinText(*skin);
        auto again = tg::ui::parseSkin(text);
        if (!again || tg::ui::skinText(*again) != text)
            std::abort();
    }
    else if (!skin.message().contains(compressed ? QStringLiteral("fuzz.skn") : QStringLiteral("fuzz.ini")))
        std::abort();
    return 0;
}
