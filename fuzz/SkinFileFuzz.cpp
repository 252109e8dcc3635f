// Any file offered as a skin, plain or compressed, gives a skin or a message naming the file;
// a skin that reads is written and read back unchanged.
#include "FuzzApplication.h"
#include "main/Skins.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    if (size == 0)
        return 0;
    // The first byte chooses the kind of file: odd is a compressed ".skn", even a plain ".ini".
    static const QString folder = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QDir(shm).exists() ? shm : QDir::tempPath();
        return base + QStringLiteral("/trevoglyn-skin-fuzz-%1").arg(::getpid());
    }();
    QDir().mkpath(folder);
    const bool compressed = data[0] & 1;
    const QString path = folder + (compressed ? QStringLiteral("/fuzz.skn") : QStringLiteral("/fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data) + 1, qint64(size) - 1);
    }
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
