/*
 * Reads and writes an INI settings file through SimpleIni, keeping values as UTF-8 and converting
 * to and from QString on each call. load bounds the file's size, remembers the path and parses the
 * bytes. The read functions look a key up and parse it, and give the caller's fallback when the
 * key is missing or its text does not parse in full. The write functions change the value in
 * memory only, and save writes the whole text back atomically to the path given to load. Numbers
 * are written in forms the read functions parse back.
 */
#include "persistence/SettingsFile.h"

#include "raster/AtomicFile.h"

#include <QFile>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

// Values are kept as UTF-8 bytes and converted at this class's edge, so no
// conversion library is needed; the header carries its implementation.
// clang-format off
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
// clang-format on

namespace tg::persistence {

// Holds the SimpleIni object behind a pointer so the header need not include SimpleIni; the
// destructor and moves are defaulted below, where this type is complete.
struct SettingsFile::Ini
{
    Ini() { reset(); }

    // Empties the data and sets the options again, so every load starts from the same options.
    void reset()
    {
        ini.Reset();
        ini.SetUnicode(true);
        // One value per key, so a write replaces the value instead of adding a second one.
        ini.SetMultiKey(false);
        // "<<<TAG" would otherwise start a multi-line value; our values are single lines.
        ini.SetMultiLine(false);
        // Saves "key=value" with no blanks around the equals sign.
        ini.SetSpaces(false);
    }

    CSimpleIniA ini;
};

namespace {

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// The value without a leading '+' (SimpleIni has already trimmed the blanks).
std::string_view number(const char *value)
{
    std::string_view text(value);
    // std::from_chars does not accept a leading '+', so without this step "+5" would fail to
    // parse.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return text;
}

// A null value (no such key) gives nullopt. The whole text must be a base-10 int: "12" gives 12,
// while "12x", "" and "99999999999" (out of range) give nullopt.
std::optional<int> parseInt(const char *value)
{
    if (!value)
        return std::nullopt;
    const std::string_view text = number(value);
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return parsed;
}

// Follows the same rules as parseInt, so "1e3" reads as 1000. The isfinite test refuses "inf" and
// "nan", which from_chars accepts.
std::optional<double> parseFloat(const char *value)
{
    if (!value)
        return std::nullopt;
    const std::string_view text = number(value);
    double parsed = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

} // namespace

SettingsFile::SettingsFile() : m_ini(std::make_unique<Ini>())
{
}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile &&) noexcept = default;
SettingsFile &SettingsFile::operator=(SettingsFile &&) noexcept = default;

// The path is kept before any check, so save writes there even when the file was missing or
// unreadable. A missing file is not an error and leaves the settings empty. Because reset runs
// first, every failure also leaves them empty.
Status SettingsFile::load(const QString &path)
{
    m_path = path;
    m_ini->reset();
    QFile file(path);
    if (!file.exists())
        return Status::ok();
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(
            QStringLiteral("%1: cannot read the settings (%2)").arg(path, file.errorString()));
    // A file whose size already exceeds kMaxFileBytes is refused before it is read.
    if (file.size() > kMaxFileBytes)
        return Status::error(QStringLiteral("%1: the settings file is too large to be read").arg(path));
    // A file that grows while it is read is still cut at the limit.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Status::error(
            QStringLiteral("%1: cannot read the settings (%2)").arg(path, file.errorString()));
    // Reading one byte past the limit tells a file cut at the limit apart from one that ends
    // exactly there.
    if (data.size() > kMaxFileBytes)
        return Status::error(QStringLiteral("%1: the settings file is too large to be read").arg(path));
    loadData(data);
    return Status::ok();
}

// Reset runs here too, so loadData can be used alone on bytes, and a second load never merges with
// the first.
void SettingsFile::loadData(const QByteArray &data)
{
    m_ini->reset();
    // Fails only when memory runs out; what was parsed until then stays.
    (void)m_ini->ini.LoadData(data.constData(), size_t(data.size()));
}

bool SettingsFile::hasSection(const QString &section) const
{
    return m_ini->ini.GetSection(utf8(section).c_str()) != nullptr;
}

// raw returns null only for a missing key, so a key with an empty value counts as present.
bool SettingsFile::hasKey(const QString &section, const QString &key) const
{
    return raw(section, key) != nullptr;
}

const char *SettingsFile::raw(const QString &section, const QString &key) const
{
    return m_ini->ini.GetValue(utf8(section).c_str(), utf8(key).c_str());
}

QString SettingsFile::readText(const QString &section, const QString &key, const QString &fallback) const
{
    const char *value = raw(section, key);
    return value ? QString::fromUtf8(value) : fallback;
}

int SettingsFile::readInt(const QString &section, const QString &key, int fallback) const
{
    return parseInt(raw(section, key)).value_or(fallback);
}

// Any integer other than 0 reads as true. Text such as "true" does not parse and gives the
// fallback.
bool SettingsFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    const std::optional<int> value = parseInt(raw(section, key));
    return value ? *value != 0 : fallback;
}

double SettingsFile::readFloat(const QString &section, const QString &key, double fallback) const
{
    return parseFloat(raw(section, key)).value_or(fallback);
}

// Multi-line values are off, so a line break would split the entry. Such a value is refused with
// false and the old value stays. The numeric writers below ignore this result because their text
// never holds a line break.
bool SettingsFile::writeText(const QString &section, const QString &key, const QString &value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    (void)m_ini->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), utf8(value).c_str());
    return true;
}

void SettingsFile::writeInt(const QString &section, const QString &key, int value)
{
    writeText(section, key, QString::number(value));
}

void SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::writeFloat(const QString &section, const QString &key, double value)
{
    writeText(section, key, shortestDecimal(value));
}

void SettingsFile::deleteKey(const QString &section, const QString &key)
{
    // The false keeps the section even when its last key goes.
    m_ini->ini.Delete(utf8(section).c_str(), utf8(key).c_str(), false);
}

// Returns an empty array when SimpleIni cannot build the text.
QByteArray SettingsFile::toData() const
{
    std::string text;
    if (m_ini->ini.Save(text) < 0)
        return QByteArray();
    return QByteArray::fromStdString(text);
}

// Writes what toData gives to the path of the last load through writeFileAtomically, and prefixes
// any failure message with that path.
Status SettingsFile::save() const
{
    const QByteArray data = toData();
    if (const Status written = writeFileAtomically(m_path, data); !written)
        return Status::error(
            QStringLiteral("%1: cannot write the settings (%2)").arg(m_path, written.message()));
    return Status::ok();
}

QString shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buffer, int(end - buffer));
}

} // namespace tg::persistence
