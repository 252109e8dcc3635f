#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tg::session {
class SettingsFile;
struct Session;
} // namespace tg::session

namespace tg::persistence {

/// The languages of the [Languages] section and the one in force.
struct LanguageList
{
    QString folder;    ///< the languages folder
    QStringList names; ///< language k is folder + "/" + names[k - 1] + ".lan"
    int current = 1;   ///< 1-based; what the settings keep at exit
};

/// The session's language list (empty until LoadLanguageList).
LanguageList &languageList(session::Session &session);

/// The languages the program carries a file for, in the order a new settings file lists them.
QStringList carriedLanguages();

/// The text of a carried language file ("English", "German", "Dutch"); empty for any other name.
QByteArray carriedLanguageFile(const QString &name);

/**
 * The [Languages] section of a first start: the carried languages and, when
 * the folder has a file for it, the language of the locale; that language is
 * the current one when its file is in the folder, else English.
 */
void writeFirstLanguageList(session::SettingsFile &settings, const QString &folder, const QLocale &locale);

/**
 * Start-up: reads the language list and the current language from the
 * settings and loads that language (a missing file leaves the program's own
 * English, with a warning). Settings without a language list (a first start,
 * or a file made before there were languages) get the first-start list in
 * memory; it is saved with the rest of the settings.
 */
void LoadLanguageList(session::Session &session, session::SettingsFile &settings, const QString &folder,
                      const QLocale &locale = QLocale::system());

/**
 * The user chose language `item` (1-based) of the list. When its file is
 * there it is loaded and becomes the current language; otherwise the warning
 * of captions 97 and 98 is shown and nothing changes, the current language
 * included. Returns whether the language changed.
 */
bool SelectLanguage(session::Session &session, int item);

/// The caption of a language's menu item: "%d.  %s", an '&' of the name kept as a character.
QString languageMenuCaption(int number, const QString &name);

/// "Other languages?": the invitation to translate, as an information message.
void MakeOwnLanguage(session::Session &session);

} // namespace tg::persistence
