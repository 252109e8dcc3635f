#pragma once

#include "localisation/Texts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace tg::localisation {

/// How the bytes of a language file were read.
enum class TextEncoding {
    Utf8,        ///< valid UTF-8 without a byte-order mark
    Utf8WithBom, ///< valid UTF-8 after a byte-order mark
    Utf16,       ///< UTF-16 with its byte-order mark (what "Unicode" means to old Windows editors)
    Windows1252, ///< not valid UTF-8: read as the Western Windows code page
};

/// "UTF-8", "UTF-8 with byte-order mark", "UTF-16", "Windows-1252".
QString encodingName(TextEncoding encoding);

/**
 * The text of a language file. UTF-8 with or without a byte-order mark and
 * UTF-16 with one are read as such; anything that is not valid UTF-8 was
 * saved by an editor in the Windows code page and is read as Windows-1252,
 * so its accents survive.
 */
QString decodeLanguageText(const QByteArray &bytes, TextEncoding *encoding = nullptr);

/// Largest language file read; a real one is some 20 KB.
inline constexpr qint64 kMaxLanguageFileBytes = 1024 * 1024;

/**
 * One language file as read: an INI file with the sections [Interface]
 * (captions 1..261) and [Variables] (messages 1..100). Sections and keys are
 * matched in any letter case, other sections are ignored. A value wholly in
 * double quotes loses them, so a text can keep blanks at its ends.
 */
struct LanguageFile
{
    TextEncoding encoding = TextEncoding::Utf8;
    bool hasInterface = false;
    bool hasVariables = false;
    std::map<int, QString> captions; ///< [Interface] by number, as the file has them (undecorated)
    std::map<int, QString> messages; ///< [Variables] by number
    /// Keys of the two sections that name no entry ("[Interface] 261", "[Variables] 07", "[Variables] x").
    QStringList strayKeys;
};

/// Parses the bytes of a language file; never fails (what does not parse is left out).
LanguageFile parseLanguageFile(const QByteArray &bytes);

/**
 * Reads a language file. nullopt when it cannot be read or is larger than
 * kMaxLanguageFileBytes; error then says why, naming the file.
 */
std::optional<LanguageFile> readLanguageFile(const QString &path, QString *error);

/**
 * The tables of a language: every entry the file has, decorated once; every
 * entry it lacks keeps the built-in English text. An entry present and empty
 * stays empty.
 */
/// The first caption that names a menu of the window added after the classic tables (254..261): an empty
/// entry in a file keeps the built-in English there.
inline constexpr int kFirstLaterCaption = 254;

TextTables languageTables(const LanguageFile &file);

/**
 * The decoration of one entry as the program shows it: blanks around group
 * titles, a blank before check box captions, "..." after texts of running
 * work. A text that already has its decoration keeps it as it is, and an
 * empty text stays empty, so decorating twice changes nothing.
 */
QString decorateCaption(int n, const QString &text);
QString decorateMessage(int n, const QString &text);

/// The group titles, framed by a blank at each end.
bool isGroupCaption(int n);
/// The check box captions, after one blank.
bool isCheckBoxCaption(int n);
/// The texts of running work, followed by "...".
bool isWorkMessage(int n);

/**
 * What a translator should mend, one line each: the encoding when it is not
 * UTF-8, missing sections, missing keys of both sections (as ranges), keys
 * that name no entry, and texts that already carry the decoration the program
 * adds. Empty when the file is complete.
 */
QStringList languageFileProblems(const LanguageFile &file);

} // namespace tg::localisation
