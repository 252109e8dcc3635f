/*
 * Keeps the session's language list and the [Languages] section of the settings in step. A first
 * start writes a list from the carried languages and the locale. LoadLanguageList then reads it
 * back through readStoredSettings and loads the current file, and SelectLanguage switches entries
 * only after the new file loads. Carried language files are read from Qt resources after
 * pipeline::registerCarriedData.
 */
#include "persistence/Languages.h"

#include "persistence/StoredSettings.h"
#include "pipeline/CarriedData.h"
#include "session/LanguageTexts.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QFile>
#include <QFileInfo>

namespace tg::persistence {

namespace {

const QString kLanguages = QStringLiteral("Languages");
const QString kCount = QStringLiteral("Number of languages");
const QString kCurrent = QStringLiteral("Current language");

} // namespace

LanguageList &languageList(session::Session &session)
{
    return session.state<LanguageList>();
}

QStringList carriedLanguages()
{
    // English comes first, so the current number 1 of a fresh list means English.
    return {QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Dutch")};
}

QByteArray carriedLanguageFile(const QString &name)
{
    // The name is checked against the carried list before a resource path is built from it.
    if (!carriedLanguages().contains(name))
        return QByteArray();
    // Registration comes before the open; a file that cannot be opened gives an empty text.
    pipeline::registerCarriedData();
    QFile file(QStringLiteral(":/languages/") + name + QStringLiteral(".lan"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFirstLanguageList(session::SettingsFile &settings, const QString &folder, const QLocale &locale)
{
    QStringList names = carriedLanguages();
    // The file names are the languages' English names, as Qt gives them ("German", "Dutch").
    const QString own = QLocale::languageToString(locale.language());
    const bool ownFile = QFileInfo(languageFilePath(folder, own)).isFile();
    // The locale's language is added only when its file exists, it is not listed yet and there is
    // room under kMaxLanguages. A French locale with French.lan gives English, German, Dutch,
    // French, count 4, current 4.
    if (ownFile && !names.contains(own) && names.size() < kMaxLanguages)
        names.append(own);
    settings.writeInt(kLanguages, kCount, int(names.size()));
    for (int k = 1; k <= names.size(); ++k)
        settings.writeText(kLanguages, QString::number(k), names[k - 1]);
    // indexOf is 0-based and the setting is 1-based: a German locale with German.lan gives current
    // 2; without the file, 1.
    settings.writeInt(kLanguages, kCurrent, ownFile && names.contains(own) ? int(names.indexOf(own)) + 1 : 1);
}

void LoadLanguageList(session::Session &session, session::SettingsFile &settings, const QString &folder,
                      const QLocale &locale)
{
    // Only a missing count key triggers the first-start list; an existing list is never rewritten
    // here.
    if (!settings.hasKey(kLanguages, kCount))
        writeFirstLanguageList(settings, folder, locale);
    // The fresh keys are read back the same way as old ones, so both take one path into the
    // session.
    const StoredSettings stored = readStoredSettings(settings);
    LanguageList &list = languageList(session);
    list.folder = folder;
    list.names = stored.languages;
    list.current = stored.currentLanguage;
    if (list.names.isEmpty())
        return; // no languages listed: the program's own English
    // list.current is 1-based, hence the - 1; the result of LoadLanguage is not checked here.
    session::LoadLanguage(session, languageFilePath(folder, list.names[list.current - 1]));
}

bool SelectLanguage(session::Session &session, int item)
{
    LanguageList &list = languageList(session);
    // Items are 1-based, as the menu numbers them.
    if (item < 1 || item > list.names.size())
        return false;
    const QString path = languageFilePath(list.folder, list.names[item - 1]);
    // The current language stays as it was both here and when LoadLanguage fails below.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        session.host->showMessage(session::MessageType::Warning,
                                  session.texts.caption(97) + QLatin1Char('\n') + session.texts.caption(98));
        return false;
    }
    if (!session::LoadLanguage(session, path))
        return false;
    // Set only after a successful load, so the saved setting always names a language that loaded.
    list.current = item;
    return true;
}

QString languageMenuCaption(int number, const QString &name)
{
    QString shown = name;
    // Qt menus read a single '&' as a shortcut mark, so it is doubled: "Tom & Jerry" with number 3
    // shows as "3.  Tom && Jerry".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("%1.  %2").arg(number).arg(shown);
}

void MakeOwnLanguage(session::Session &session)
{
    // The text is fixed English and does not come from the language captions.
    const QStringList lines = {
        QStringLiteral("Hi."),
        QString(),
        QStringLiteral("Would you like to have Trevoglyn in your own language?"),
        QStringLiteral(
            "Trevoglyn is already multi-lingual: currently English, German and Dutch are available."),
        QStringLiteral("We are looking for people who can support us to translate the interface."),
        QStringLiteral("In the subfolder \"Languages\" you find the translation files. Just have a look."),
        QString(),
        QStringLiteral("If you are available to support us, please let us know."),
        QString(),
        QStringLiteral("Thank you !"),
    };
    session.host->showMessage(session::MessageType::Information, lines.join(QLatin1Char('\n')));
}

} // namespace tg::persistence
