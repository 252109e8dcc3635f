#include "session/SettingsFile.h"

#include "raster/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <cstring>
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

namespace tg::session {

struct SettingsFile::Ini
{
    Ini() { reset(); }

    void reset()
    {
        ini.Reset();
        ini.SetUnicode(true);
        ini.SetMultiKey(false);
        // "<<<TAG" would otherwise start a multi-line value; our values are single lines.
        ini.SetMultiLine(false);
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
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return text;
}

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

bool breaksLine(const char *text)
{
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

// A key that reads back as itself: what starts a section or a comment at the start of a line,
// an '=' (the value would start there) or a byte-order mark (only the first is taken off the
// file) would make it something else.
bool keyReadsBack(const char *key)
{
    return key && *key && !std::strchr("[;#", *key) && !std::strchr(key, '=') && !breaksLine(key) &&
           std::strncmp(key, "\xEF\xBB\xBF", 3) != 0;
}

// SimpleIni takes a few things from a damaged file that it cannot write back as they were: a
// section name over a line break ("[a\nb]"), a key behind a second byte-order mark. Written,
// they read as something else and change the file at every save; they hold nothing the program
// wrote, so they go.
void dropWhatCannotBeWrittenBack(CSimpleIniA &ini)
{
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto &section : sections) {
        if (breaksLine(section.pItem) || std::strchr(section.pItem, ']')) {
            ini.Delete(section.pItem, nullptr);
            continue;
        }
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        for (const auto &key : keys)
            if (!keyReadsBack(key.pItem) || breaksLine(ini.GetValue(section.pItem, key.pItem)))
                ini.Delete(section.pItem, key.pItem, false);
    }
    // The lines before the first section have no header; left without keys, they would be
    // written as blank lines that the next read does not keep.
    if (ini.GetSectionSize("") == 0)
        ini.Delete("", nullptr);
}

} // namespace

SettingsFile::SettingsFile() : m_ini(std::make_unique<Ini>())
{
}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile &&) noexcept = default;
SettingsFile &SettingsFile::operator=(SettingsFile &&) noexcept = default;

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
    if (file.size() > kMaxFileBytes)
        return Status::error(QStringLiteral("%1: the settings file is too large to be read").arg(path));
    // A file that grows while it is read is still cut at the limit.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Status::error(
            QStringLiteral("%1: cannot read the settings (%2)").arg(path, file.errorString()));
    if (data.size() > kMaxFileBytes)
        return Status::error(QStringLiteral("%1: the settings file is too large to be read").arg(path));
    loadData(data);
    return Status::ok();
}

void SettingsFile::loadData(const QByteArray &data)
{
    m_ini->reset();
    // Fails only when memory runs out; what was parsed until then stays.
    (void)m_ini->ini.LoadData(data.constData(), size_t(data.size()));
    dropWhatCannotBeWrittenBack(m_ini->ini);
}

bool SettingsFile::hasSection(const QString &section) const
{
    return m_ini->ini.GetSection(utf8(section).c_str()) != nullptr;
}

bool SettingsFile::hasKey(const QString &section, const QString &key) const
{
    return raw(section, key) != nullptr;
}

QStringList SettingsFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    m_ini->ini.GetAllKeys(utf8(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto &name : names)
        out << QString::fromUtf8(name.pItem);
    return out;
}

const char *SettingsFile::raw(const QString &section, const QString &key) const
{
    return m_ini->ini.GetValue(utf8(section).c_str(), utf8(key).c_str());
}

QString SettingsFile::readText(const QString &section, const QString &key, const QString &fallback) const
{
    const char *value = raw(section, key);
    if (!value)
        return fallback;
    // QString::fromUtf8 would drop a byte-order mark at the start of a value.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(value));
}

int SettingsFile::readInt(const QString &section, const QString &key, int fallback) const
{
    return parseInt(raw(section, key)).value_or(fallback);
}

bool SettingsFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    const std::optional<int> value = parseInt(raw(section, key));
    return value ? *value != 0 : fallback;
}

double SettingsFile::readFloat(const QString &section, const QString &key, double fallback) const
{
    return parseFloat(raw(section, key)).value_or(fallback);
}

bool SettingsFile::writeText(const QString &section, const QString &key, const QString &value)
{
    const auto breaksLine = [](const QString &text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
               text.contains(QChar(0));
    };
    if (breaksLine(section) || section.contains(QLatin1Char(']')) || breaksLine(key) || breaksLine(value) ||
        !keyReadsBack(utf8(key).c_str()))
        return false;
    // The file keeps no blanks at either end of a value; neither does memory, so that what is
    // saved reads back as it is held.
    std::string text = utf8(value);
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    (void)m_ini->ini.SetValue(utf8(section).c_str(), utf8(key).c_str(), text.c_str());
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
    m_ini->ini.Delete(utf8(section).c_str(), utf8(key).c_str(), false);
}

QByteArray SettingsFile::toData() const
{
    std::string text;
    if (m_ini->ini.Save(text) < 0)
        return QByteArray();
    return QByteArray::fromStdString(text);
}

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

} // namespace tg::session
