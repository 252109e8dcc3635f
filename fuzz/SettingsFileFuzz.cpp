// Any text read as a settings file reads without a crash, and what the program writes back is
// stable: after at most one more save, reading the written text and writing it again gives the same
// bytes, with the same values.
#include "FuzzApplication.h"
#include "session/SettingsFile.h"
#include "persistence/StoredSettings.h"
#include "persistence/WindowPlacement.h"

#include <cstdint>
#include <cstdlib>

using tg::session::SettingsFile;

namespace {
// The file keeps no spaces or tabs at either end of a value.
QString withoutBlanksAtTheEnds(QString text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SettingsFile first;
    first.loadData(bytes);
    // What the program reads on every start.
    (void)tg::persistence::readStoredSettings(first);
    (void)tg::persistence::readWindowPlacement(first);
    (void)first.readFloat(QStringLiteral("Settings"), QStringLiteral("GridSize"), 5.0);
    const QString text = first.readText(QStringLiteral("History"), QStringLiteral("1"));

    // A value taken from the file written back under a key of its own.
    const QString value = QString::fromUtf8(bytes.left(64));
    const bool written = first.writeText(QStringLiteral("Fuzz"), QStringLiteral("Value"), value);

    // SimpleIni may move a comment or drop a blank line of a damaged file once; after that a save
    // must not change the file again, or it would change (and grow) at every start.
    const QByteArray once = first.toData();
    SettingsFile second;
    second.loadData(once);
    const QByteArray twice = second.toData();
    SettingsFile third;
    third.loadData(twice);
    if (third.toData() != twice)
        std::abort();
    if (second.readText(QStringLiteral("History"), QStringLiteral("1")) != text)
        std::abort();
    if (written && second.readText(QStringLiteral("Fuzz"), QStringLiteral("Value")) != withoutBlanksAtTheEnds(value))
        std::abort();
    return 0;
}
