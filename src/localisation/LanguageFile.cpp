/*
 * Turns the bytes of a language file into numbered caption and message texts, and lists what a
 * translator should mend. decodeLanguageText chooses the encoding from a byte-order mark or from
 * whether the bytes are valid UTF-8. parseLanguageFile hands the text, as UTF-8 again, to
 * SimpleIni and sorts the keys of both sections into entries or stray keys, and readLanguageFile
 * puts reading with a size limit in front of it. languageTables lays the decorated entries over
 * the built-in English tables, and languageFileProblems checks the same undecorated LanguageFile.
 */
#include "localisation/LanguageFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <string>

// Values are taken as UTF-8 bytes; the text is decoded before SimpleIni sees it. The header carries
// its implementation (templates only, so the settings file's copy does not clash with this one).
// clang-format off
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
// clang-format on

namespace tg::localisation {

namespace {

const QString kInterface = QStringLiteral("Interface");
const QString kVariables = QStringLiteral("Variables");

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes the code page leaves
// undefined map to the control characters of the same number, as Windows itself does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b >= 0x80 && b <= 0x9F ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

bool startsWith(const QByteArray &bytes, const char *prefix)
{
    return bytes.startsWith(QByteArray(prefix));
}

// "07", "+7" and "7 " are no entry numbers: the lookup is by the key's text.
std::optional<int> entryNumber(const char *key, int count)
{
    // Only one to three plain digits without a leading zero pass, so std::stoi never meets a sign,
    // a blank or an overflow. With count 261, "261" gives 261, while "262" and "1000" give
    // nullopt.
    const std::string_view text(key);
    if (text.empty() || text.size() > 3 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(std::string(text));
    return n >= 1 && n <= count ? std::optional<int>(n) : std::nullopt;
}

// A value wholly in double quotes loses just that one pair and keeps any blanks inside it. A lone
// quote character is shorter than two characters and stays as it is.
QString valueText(const char *value)
{
    QString text = QString::fromUtf8(value);
    // The file keeps no blanks at either end of a value unless the text is quoted.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Keys are sorted by load order, so stray keys appear in the order the file lists them. Each key
// either fills into by its number or is recorded as "[Section] key".
void readSection(const CSimpleIniA &ini, const QString &section, int count, std::map<int, QString> &into,
                 QStringList &stray)
{
    const QByteArray name = section.toUtf8();
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(name.constData(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto &key : keys) {
        if (const std::optional<int> n = entryNumber(key.pItem, count))
            into[*n] = valueText(ini.GetValue(name.constData(), key.pItem));
        else
            stray.append(QStringLiteral("[%1] %2").arg(section, QString::fromUtf8(key.pItem)));
    }
}

// "7, 18, 24-27": the numbers 1..count that the map lacks.
QString missingRanges(const std::map<int, QString> &present, int count, int *missing)
{
    QStringList ranges;
    *missing = 0;
    // Each gap is walked to its end: n is the first absent number, and last is the last absent one
    // before a present number or count; n then jumps to last. With count 30 and 7, 18 and 24..27
    // absent, this gives "7, 18, 24-27" and *missing = 1 + 1 + 4 = 6. An empty map gives "1-30".
    for (int n = 1; n <= count; ++n) {
        if (present.count(n))
            continue;
        int last = n;
        while (last < count && !present.count(last + 1))
            ++last;
        *missing += last - n + 1;
        ranges.append(last == n ? QString::number(n) : QStringLiteral("%1-%2").arg(n).arg(last));
        n = last;
    }
    return ranges.join(QStringLiteral(", "));
}

bool endsWithEllipsis(const QString &text)
{
    return text.endsWith(QLatin1String("...")) || text.endsWith(QChar(0x2026));
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf8WithBom:
        return QStringLiteral("UTF-8 with byte-order mark");
    case TextEncoding::Utf16:
        return QStringLiteral("UTF-16");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return QString();
}

// A UTF-16 byte-order mark in either byte order wins. Otherwise the bytes after any UTF-8 mark
// must decode without a single error, or the whole input is read as Windows-1252. Empty input
// counts as UTF-8.
QString decodeLanguageText(const QByteArray &bytes, TextEncoding *encoding)
{
    TextEncoding found = TextEncoding::Utf8;
    QString text;
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        found = TextEncoding::Utf16;
        QStringDecoder decode(QStringDecoder::Utf16); // the mark tells the byte order and is dropped
        text = decode(bytes);
    } else {
        const bool bom = startsWith(bytes, "\xEF\xBB\xBF");
        const QByteArray body = bom ? bytes.mid(3) : bytes;
        // Stateless makes a multibyte sequence cut off at the end count as an error here, instead
        // of being held back for a later call.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decode(body);
        if (!decode.hasError()) {
            found = bom ? TextEncoding::Utf8WithBom : TextEncoding::Utf8;
        } else {
            found = TextEncoding::Windows1252;
            text = fromWindows1252(bytes);
        }
    }
    if (encoding)
        *encoding = found;
    return text;
}

// SimpleIni is built with SI_NO_CONVERSION and reads bytes, so the decoded text is turned back
// into UTF-8 first. Parsing cannot fail as a whole; at worst fewer entries are found.
LanguageFile parseLanguageFile(const QByteArray &bytes)
{
    LanguageFile file;
    const QByteArray text = decodeLanguageText(bytes, &file.encoding).toUtf8();
    CSimpleIniA ini;
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false); // "<<<" would start a value of several lines; ours are single lines
    // Fails only when memory runs out; what was parsed until then stays.
    (void)ini.LoadData(text.constData(), size_t(text.size()));
    // A section with a header but no keys still counts as present, so it reports missing keys
    // rather than a missing section.
    file.hasInterface = ini.GetSection(kInterface.toUtf8().constData()) != nullptr;
    file.hasVariables = ini.GetSection(kVariables.toUtf8().constData()) != nullptr;
    // Both sections append to one strayKeys list, [Interface] first.
    readSection(ini, kInterface, kCaptionCount, file.captions, file.strayKeys);
    readSection(ini, kVariables, kMessageCount, file.messages, file.strayKeys);
    return file;
}

std::optional<LanguageFile> readLanguageFile(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<LanguageFile> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the language file (%1)").arg(f.errorString()));
    // A file that grows while it is read is still cut at the limit.
    const QByteArray bytes = f.read(kMaxLanguageFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read the language file (%1)").arg(f.errorString()));
    // Reading one byte more than the limit tells a file of exactly kMaxLanguageFileBytes, which is
    // accepted, from a larger one without asking for the file's size. The message then names 1024
    // KB.
    if (bytes.size() > kMaxLanguageFileBytes)
        return fail(QStringLiteral("the language file is larger than %1 KB, too large for one")
                        .arg(kMaxLanguageFileBytes / 1024));
    return parseLanguageFile(bytes);
}

bool isGroupCaption(int n)
{
    switch (n) {
    case 33:
    case 35:
    case 36:
    case 37:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 45:
        return true;
    default:
        return false;
    }
}

// All of 10..29 plus the listed numbers; TextTables::applyDecoration prefixes the same set with a
// blank.
bool isCheckBoxCaption(int n)
{
    if (n >= 10 && n <= 29)
        return true;
    switch (n) {
    case 75:
    case 76:
    case 117:
    case 128:
    case 129:
    case 130:
    case 131:
    case 154:
    case 162:
    case 163:
    case 164:
    case 171:
    case 176:
    case 179:
    case 193:
    case 199:
    case 200:
    case 204:
    case 210:
    case 222:
    case 243:
    case 244:
    case 245:
    case 246:
        return true;
    default:
        return false;
    }
}

bool isWorkMessage(int n)
{
    return (n >= 1 && n <= 4) || (n >= 11 && n <= 20);
}

// Adds only what is missing, so decorating twice changes nothing. Group caption 33 "Wire frame
// settings" becomes " Wire frame settings ", check box caption 12 "Auto anti-alias" becomes " Auto
// anti-alias", and other captions come back unchanged.
QString decorateCaption(int n, const QString &text)
{
    if (text.isEmpty())
        return text;
    QString shown = text;
    if ((isGroupCaption(n) || isCheckBoxCaption(n)) && !shown.startsWith(QLatin1Char(' ')))
        shown.prepend(QLatin1Char(' '));
    if (isGroupCaption(n) && !shown.endsWith(QLatin1Char(' ')))
        shown.append(QLatin1Char(' '));
    return shown;
}

// Work message 1 "Building the grid" becomes "Building the grid..."; messages 5..10 are never
// changed.
QString decorateMessage(int n, const QString &text)
{
    if (text.isEmpty() || !isWorkMessage(n) || endsWithEllipsis(text))
        return text;
    return text + QStringLiteral("...");
}

// The English tables arrive decorated and the file's entries undecorated, so only the file's
// entries pass through decorateCaption and decorateMessage before they overwrite. An entry the
// file lacks keeps its English text, and one below 254 that the file has empty stays empty.
TextTables languageTables(const LanguageFile &file)
{
    TextTables tables = TextTables::builtInEnglish();
    for (const auto &[n, text] : file.captions) {
        // Entries 254..261 name menus and labels the window gained later; a file written before left them empty, and
        // a menu without a title could not be opened, so they keep the English then.
        if (n >= kFirstLaterCaption && text.trimmed().isEmpty())
            continue;
        tables.setCaption(n, decorateCaption(n, text));
    }
    for (const auto &[n, text] : file.messages)
        tables.setMessage(n, decorateMessage(n, text));
    return tables;
}

// Lines come in a fixed order: the encoding, then for each section either its absence or its
// missing keys as ranges, then stray keys, then captions and messages that already carry
// decoration.
QStringList languageFileProblems(const LanguageFile &file)
{
    QStringList problems;
    if (file.encoding != TextEncoding::Utf8 && file.encoding != TextEncoding::Utf8WithBom)
        problems.append(QStringLiteral("encoding: %1, not UTF-8; save the file as UTF-8")
                            .arg(encodingName(file.encoding)));
    const struct
    {
        const QString &name;
        bool present;
        const std::map<int, QString> &entries;
        int count;
    } sections[] = {
        {kInterface, file.hasInterface, file.captions, kCaptionCount},
        {kVariables, file.hasVariables, file.messages, kMessageCount},
    };
    for (const auto &s : sections) {
        if (!s.present) {
            problems.append(
                QStringLiteral("[%1]: the section is missing (keys 1-%2)").arg(s.name).arg(s.count));
            continue;
        }
        int missing = 0;
        const QString ranges = missingRanges(s.entries, s.count, &missing);
        // For example "[Interface]: 6 keys are missing: 7, 18, 24-27", or "1 key is" when only one
        // is missing.
        if (missing > 0)
            problems.append(
                QStringLiteral("[%1]: %2 %3 missing: %4")
                    .arg(s.name)
                    .arg(missing)
                    .arg(missing == 1 ? QStringLiteral("key is") : QStringLiteral("keys are"), ranges));
    }
    for (const QString &key : file.strayKeys)
        problems.append(QStringLiteral("%1: not an entry number (captions are 1-%2, messages 1-%3)")
                            .arg(key)
                            .arg(kCaptionCount)
                            .arg(kMessageCount));
    // The raw texts are tested with the same rules decorateCaption follows, so only blanks it
    // would add itself are reported. Other captions may start or end with blanks freely.
    for (const auto &[n, text] : file.captions) {
        const bool blankBefore =
            (isGroupCaption(n) || isCheckBoxCaption(n)) && text.startsWith(QLatin1Char(' '));
        const bool blankAfter = isGroupCaption(n) && text.endsWith(QLatin1Char(' '));
        if (blankBefore || blankAfter)
            problems.append(
                QStringLiteral("[Interface] %1: \"%2\" already has the %3 the program adds; "
                               "leave %4 out")
                    .arg(n)
                    .arg(text, blankBefore && blankAfter ? QStringLiteral("blanks") : QStringLiteral("blank"),
                         blankBefore && blankAfter ? QStringLiteral("them") : QStringLiteral("it")));
    }
    for (const auto &[n, text] : file.messages)
        if (isWorkMessage(n) && endsWithEllipsis(text))
            problems.append(QStringLiteral("[Variables] %1: \"%2\" already ends with the \"...\" the program "
                                           "adds; leave it out")
                                .arg(n)
                                .arg(text));
    return problems;
}

} // namespace tg::localisation
