/*
 * Checks language switching on a wired session. Loading a language file rewrites the text tables
 * and every control's caption and item list, while the values already chosen stay. A missing or
 * unreadable file leaves tables and captions as they were and reports a warning or an error
 * through the host. The language list is read from the settings, or built from the locale on a
 * first start. The carried language files must be complete translations of the built-in English.
 * The fixture writes a partial German file and an empty English file, and lists a third language
 * with no file, so each test reaches a good case, a fallback case and a missing-file case.
 */
#include "persistence/Languages.h"

#include "geometry/GeometryFile.h"
#include "localisation/LanguageFile.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicHandlers.h"
#include "pipeline/SessionFixture.h"
#include "session/LanguageTexts.h"
#include "session/SettingsFile.h"
#include "support/TextFile.h"
#include "video/Script.h"
#include "video/VideoControls.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace tg::test {
namespace {

using localisation::TextTables;
using session::MessageType;

// A few entries of a language; every other entry keeps the program's English.
const QByteArray kGerman = "[Interface]\n"
                           "4=Mosaik aktualisieren\n"
                           "10=Maske anwenden\n"
                           "25=Weißer Rand\n"
                           "33=Drahtgitter-Einstellungen\n"
                           "51=Kreisförmig\n"
                           "74=Kneifen und Blasen\n"
                           "97=Warnung: Sprachdatei fehlt.\n"
                           "98=Die Texte bleiben.\n"
                           "99=Datei öffnen\n"
                           "105=Datei speichern\n"
                           "134=Menge\n"
                           "147=Quadrat\n"
                           "178=Großes Bild zeichnen\n"
                           "247=Nichts\n"
                           "[Variables]\n"
                           "1=Raster wird erstellt\n"
                           "5=Abbrechen\n"
                           "9=Größe\n"
                           "10=Bereit\n"
                           "26=Video erstellen\n"
                           "27=Skript\n"
                           "28=keins\n"
                           "31=Ringdrehung\n";

// Records instead of showing: messages in the order they arrive, and the titles of file dialogs.
// It answers each dialog by returning no file, so nothing is read or written.
class RecordingHost : public session::Host
{
public:
    void showMessage(MessageType type, const QString &text) override { messages.push_back({type, text}); }
    std::optional<QString> openPictureFile(const QString &title, const QString &,
                                           const QStringList &) override
    {
        titles << title;
        return std::nullopt;
    }
    std::optional<session::SaveChoice> savePictureFile(const QString &title, const QString &,
                                                       const QStringList &) override
    {
        titles << title;
        return std::nullopt;
    }
    // Type and text of each message, oldest first; tests count them to see that each failed load
    // reports once.
    std::vector<std::pair<MessageType, QString>> messages;
    QStringList titles; ///< of the file dialogs asked for
};

class LanguagesTest : public SessionTest
{
protected:
    // Mosaic, mode and video handlers are wired before the texts are applied, so captions that
    // depend on the mode or state are set as a running program sets them.
    LanguagesTest()
    {
        session.host = &host;
        pipeline::wireMosaicHandlers(session);
        pipeline::wireModeSelection(session, window);
        video::wireVideo(session);
        folder = dir.filePath(QStringLiteral("Languages"));
        QDir().mkpath(folder);
        german = writeTestFile(folder, QStringLiteral("German.lan"), kGerman);
        english = writeTestFile(folder, QStringLiteral("English.lan"), "[Interface]\n[Variables]\n");
        // The list counts from 1: 1 is English, 2 is German, 3 is Klingon, which has no file and
        // serves as the missing case. English is in force at the start.
        persistence::languageList(session) = {
            folder, {QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Klingon")}, 1};
        // Applies the tables in force, the built-in English, so captions() taken before any switch
        // is the English baseline.
        session::applyTexts(session);
    }

    QString caption(const char *name) const { return session.controls.at(QString::fromLatin1(name)).caption; }

    /// The caption of every control of the model, by name.
    std::map<QString, QString> captions() const
    {
        std::map<QString, QString> all;
        // Caption and items are joined with '|' into one string, so a single map comparison
        // notices a change to either.
        for (const session::Control *c : session.controls.all())
            all[c->name] = c->caption + QLatin1Char('|') + c->items.join(QLatin1Char('|'));
        return all;
    }

    // Compares entry by entry over the full ranges 1..kCaptionCount and 1..kMessageCount,
    // returning false at the first difference.
    static bool sameTables(const TextTables &a, const TextTables &b)
    {
        for (int n = 1; n <= localisation::kCaptionCount; ++n)
            if (a.caption(n) != b.caption(n))
                return false;
        for (int n = 1; n <= localisation::kMessageCount; ++n)
            if (a.message(n) != b.message(n))
                return false;
        return true;
    }

    RecordingHost host;
    pipeline::ControlWindowState window;
    QString folder, german, english;
};

TEST_F(LanguagesTest, EveryBoundControlTakesItsCaptionAndTheChoicesStay)
{
    // Set as the user would, so the handlers run and switch the geometry to 1. The other boxes are
    // set silently; only their values are checked afterwards.
    session.controls.userSetValue(QStringLiteral("PatternBox"), 1); // circular: its sliders' captions
    session.controls.setValueSilently(QStringLiteral("PatBox3"), 2);
    session.controls.setValueSilently(QStringLiteral("GeomBox"), 3);
    session.controls.setValueSilently(QStringLiteral("RimBar"), 7);
    ASSERT_EQ(session.grid.GeometryType, 1);

    // A good load shows no message at all.
    ASSERT_TRUE(session::LoadLanguage(session, german));
    EXPECT_TRUE(host.messages.empty());

    // The list, as data: the last number that names a control gives its caption. The captions that
    // carry a value or follow the mode in force are checked below.
    std::map<QString, QString> expected;
    // Bindings whose control the model lacks are skipped, so the expectation covers only controls
    // that exist.
    for (const session::CaptionBinding &b : session::captionBindings())
        if (session.controls.find(QString::fromLatin1(b.name)))
            expected[QString::fromLatin1(b.name)] = session::boundCaption(session, b);
    // These controls carry a value or follow the mode, so the plain bound caption is not theirs;
    // each is checked by hand below.
    for (const char *own : {"NoRim", "Label68", "LabelP1", "UpdateBtn", "KaleidoBox"})
        expected.erase(QString::fromLatin1(own));
    // Guards against a binding list that shrank to a few entries and would let the loop pass
    // trivially.
    ASSERT_GE(expected.size(), 140u);
    for (const auto &[name, text] : expected)
        EXPECT_EQ(session.controls.at(name).caption, text) << name.toStdString();

    // Decorated once, as the program shows them.
    EXPECT_EQ(caption("ApplyMask"), QStringLiteral(" Maske anwenden"));
    // Caption 33 is stored with one blank on each side, and the control shows exactly that, not
    // doubled blanks.
    EXPECT_EQ(caption("GroupBox2"), QStringLiteral(" Drahtgitter-Einstellungen "));
    // Value labels and texts made of messages.
    EXPECT_EQ(caption("NoRim"), QStringLiteral("  Weißer Rand: 7"));
    EXPECT_EQ(caption("Label68"), QStringLiteral("Menge: 60"));
    EXPECT_EQ(caption("LabelP2"), QStringLiteral("Ringdrehung"));
    EXPECT_EQ(caption("StatusPanel"), QStringLiteral(" Bereit"));
    // No picture is loaded yet, so the size label reads 0 x 0 in the new words.
    EXPECT_EQ(caption("Label13"), QStringLiteral("Größe: 0 x 0"));
    EXPECT_EQ(caption("CreateVideoBtn"), QStringLiteral("Video erstellen"));
    // No script has been read: message 27, then message 28 in angle brackets.
    EXPECT_EQ(caption("Label2"), QStringLiteral("Skript: <keins>"));
    EXPECT_EQ(caption("UpdateBtn"), QStringLiteral("Mosaik aktualisieren"));

    // Item lists change, the item chosen does not: the mode in force is still the one the box names.
    const session::Control &mode = session.controls.at(QStringLiteral("PatternBox"));
    // Entries 74 and 51 translate the first two modes. Items the German file does not cover, such
    // as 11 and 18, keep their English text.
    EXPECT_EQ(mode.items.value(0), QStringLiteral("Kneifen und Blasen"));
    EXPECT_EQ(mode.items.value(1), QStringLiteral("Kreisförmig"));
    EXPECT_EQ(mode.items.value(11), QStringLiteral("Manual pattern draw"));
    EXPECT_EQ(mode.items.value(18), QStringLiteral("Ministeck"));
    EXPECT_EQ(mode.items.size(), 19);
    // The chosen index and the geometry it selected are unchanged after the item lists are
    // replaced.
    EXPECT_EQ(mode.intValue(), 1);
    EXPECT_EQ(session.grid.GeometryType, 1);
    EXPECT_EQ(session.controls.at(QStringLiteral("PatBox3")).items.value(0), QStringLiteral("Nichts"));
    EXPECT_EQ(session.controls.intValue(QStringLiteral("PatBox3")), 2);
    EXPECT_EQ(session.controls.at(QStringLiteral("GeomBox")).items.value(0), QStringLiteral("Quadrat"));
    EXPECT_EQ(session.controls.at(QStringLiteral("FreeGeomBox")).items.value(0), QStringLiteral("Quadrat"));
    EXPECT_EQ(session.controls.intValue(QStringLiteral("GeomBox")), 3);
}

TEST_F(LanguagesTest, ARunAfterASwitchSpeaksTheNewLanguage)
{
    set("NoRim", 0);
    set("SpinEdit5", 50);
    // A 64 by 48 picture sets the size label before the switch.
    loadSource(raster::Picture(64, 48, raster::Rgb{40, 90, 160}));
    ASSERT_TRUE(session::LoadLanguage(session, german));
    EXPECT_EQ(caption("Label13"), QStringLiteral("Größe: 64 x 48")); // the picture's size stays

    // A separate run control catches each status text, and the update button's caption at every
    // event pump during the run. The session's own run control is put back afterwards.
    session::RunControl run;
    QStringList statuses;
    QStringList buttonDuringTheRun;
    run.onStatus = [&](const QString &s) { statuses << s; };
    run.onProcessEvents = [&] { buttonDuringTheRun << caption("UpdateBtn"); };
    session::RunControl *own = session.run;
    session.run = &run;
    pipeline::CreateMosaic(session, session::RunSender::UpdateButton);
    session.run = own;

    // Message 1 gains trailing dots and the status a leading blank; the run ends on message 10.
    EXPECT_TRUE(statuses.contains(QStringLiteral(" Raster wird erstellt...")))
        << statuses.join(',').toStdString();
    EXPECT_EQ(statuses.last(), QStringLiteral(" Bereit"));
    ASSERT_FALSE(buttonDuringTheRun.isEmpty());
    // While the run goes, the update button shows message 5; afterwards it returns to caption 4.
    EXPECT_EQ(buttonDuringTheRun.first(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(caption("UpdateBtn"), QStringLiteral("Mosaik aktualisieren"));
}

TEST_F(LanguagesTest, CaptionsThatFollowTheStateFollowItInTheNewLanguage)
{
    // A script read names its geometry; the pendulum modes' update button draws the big graph.
    video::ScriptState &script = video::scriptState(session);
    // A read script with pattern 1 names caption 51 in its label. Geometry 15 is a pendulum mode,
    // whose update button takes caption 178.
    script.read = true;
    script.ScriptPattern = 1;
    session.grid.GeometryType = 15;
    ASSERT_TRUE(session::LoadLanguage(session, german));
    EXPECT_EQ(caption("Label2"), QStringLiteral("Skript: Kreisförmig"));
    EXPECT_EQ(caption("UpdateBtn"), QStringLiteral("Großes Bild zeichnen"));

    // During a run the update button is the abort button, and a video's button its stop button.
    session.updateButtonAborts = true;
    session.VideoRendering = true;
    session.controls.setCaption(QStringLiteral("StatusPanel"), QStringLiteral(" frame 3"));
    ASSERT_TRUE(session::LoadLanguage(session, german));
    // With both flags set, both buttons show message 5; the load leaves the status text the video
    // wrote.
    EXPECT_EQ(caption("UpdateBtn"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(caption("CreateVideoBtn"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(caption("StatusPanel"), QStringLiteral(" frame 3")); // the video's own status stays
}

TEST_F(LanguagesTest, AMissingFileChangesNothingAndDecorationsNeverPileUp)
{
    // German becomes the language in force. Its tables and captions are the baseline the failed
    // loads below must leave untouched.
    ASSERT_TRUE(persistence::SelectLanguage(session, 2));
    const TextTables loaded = session.texts;
    const auto shown = captions();

    // The start-up load of a file that is gone, several times over.
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(session::LoadLanguage(session, dir.filePath(QStringLiteral("Languages/Gone.lan"))));
    // Each of the three loads of the missing file warned once, in the program's English, even
    // though German stays in force.
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0].first, MessageType::Warning);
    EXPECT_EQ(host.messages[0].second,
              QStringLiteral("Warning: language file not found.\nSwitching to English (default)"));
    EXPECT_TRUE(sameTables(session.texts, loaded));
    EXPECT_EQ(captions(), shown);
    // After three failed loads there are still exactly three dots, and one blank at each end of
    // caption 33, so nothing is decorated twice.
    EXPECT_EQ(session.texts.message(1), QStringLiteral("Raster wird erstellt..."));
    EXPECT_EQ(session.texts.caption(33), QStringLiteral(" Drahtgitter-Einstellungen "));

    // A language of the list without its file: the warning of captions 97 and 98, in the language in force.
    EXPECT_FALSE(persistence::SelectLanguage(session, 3));
    ASSERT_EQ(host.messages.size(), 4u);
    // Klingon is listed but has no file. The warning joins captions 97 and 98 of the German in
    // force with a line break.
    EXPECT_EQ(host.messages.back(),
              std::make_pair(MessageType::Warning,
                             QStringLiteral("Warnung: Sprachdatei fehlt.\nDie Texte bleiben.")));
    EXPECT_EQ(persistence::languageList(session).current, 2);
    EXPECT_TRUE(sameTables(session.texts, loaded));
    EXPECT_EQ(captions(), shown);
    // 0, 4 and -1 lie outside the list of three and are refused.
    for (int item : {0, 4, -1})
        EXPECT_FALSE(persistence::SelectLanguage(session, item)) << item;
    EXPECT_EQ(persistence::languageList(session).current, 2);
}

TEST_F(LanguagesTest, BackToEnglishRestoresEveryCaptionAndAgainGivesTheSameGerman)
{
    const auto englishCaptions = captions();
    ASSERT_TRUE(persistence::SelectLanguage(session, 2));
    const TextTables firstGerman = session.texts;
    const auto germanCaptions = captions();
    EXPECT_NE(germanCaptions, englishCaptions);

    // English.lan has empty sections, so choosing it gives exactly the built-in tables and brings
    // the first captions back.
    ASSERT_TRUE(persistence::SelectLanguage(session, 1));
    EXPECT_EQ(persistence::languageList(session).current, 1);
    EXPECT_TRUE(sameTables(session.texts, TextTables::builtInEnglish()));
    EXPECT_EQ(captions(), englishCaptions);

    // A second German load gives the same tables and captions, so nothing carries over from the
    // earlier load.
    ASSERT_TRUE(persistence::SelectLanguage(session, 2));
    EXPECT_TRUE(sameTables(session.texts, firstGerman));
    EXPECT_EQ(captions(), germanCaptions);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(LanguagesTest, AFileThatCannotBeReadIsRefusedByNameAndNothingChanges)
{
    const auto shown = captions();
    const QString folderAsFile = dir.filePath(QStringLiteral("Languages/Folder.lan"));
    // A folder named like a language file is not a file and is refused as missing, which gives the
    // first message.
    QDir().mkpath(folderAsFile);
    EXPECT_FALSE(session::LoadLanguage(session, folderAsFile)); // not a file: missing
    // The body alone is kMaxLanguageFileBytes long, so with its header the file is over the limit.
    // The refusal is an error whose text begins with the file's path.
    const QString big =
        writeTestFile(folder, QStringLiteral("Big.lan"),
                      "[Interface]\n4=" + QByteArray(localisation::kMaxLanguageFileBytes, 'x'));
    EXPECT_FALSE(session::LoadLanguage(session, big));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].first, MessageType::Error);
    EXPECT_TRUE(host.messages[1].second.startsWith(big)) << host.messages[1].second.toStdString();
    EXPECT_EQ(captions(), shown);
    // Neither refusal touches the built-in tables or the captions.
    EXPECT_TRUE(sameTables(session.texts, TextTables::builtInEnglish()));
}

TEST_F(LanguagesTest, StartUpReadsTheListOrMakesTheFirstStartOne)
{
    // Settings from before there were languages: the list of a first start, here for a German system.
    session::SettingsFile settings;
    // These settings have no Languages section. The first-start list is written into them, and the
    // Austrian German locale makes German, entry 2, current.
    settings.loadData("[Settings]\nSkin=3\n");
    persistence::LoadLanguageList(session, settings, folder, QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(settings.readInt(QStringLiteral("Languages"), QStringLiteral("Number of languages"), 0), 3);
    EXPECT_EQ(settings.readText(QStringLiteral("Languages"), QStringLiteral("2")), QStringLiteral("German"));
    // The first-start list is the carried languages. German is then loaded from the fixture's
    // folder without any message.
    EXPECT_EQ(persistence::languageList(session).names, persistence::carriedLanguages());
    EXPECT_EQ(persistence::languageList(session).current, 2);
    EXPECT_EQ(caption("UpdateBtn"), QStringLiteral("Mosaik aktualisieren"));
    EXPECT_TRUE(host.messages.empty());

    // A list whose current language has no file: the program's English, with the warning; the choice stays.
    session::SettingsFile listed;
    // An existing list whose current language, Dutch, has no file in the folder.
    listed.loadData("[Languages]\nNumber of languages=3\n1=English\n2=German\n3=Dutch\nCurrent language=3\n");
    // A bare session with only the host set, showing that the list loads without the fixture's
    // wiring.
    core::CoreSession fresh;
    fresh.host = &host;
    persistence::LoadLanguageList(fresh, listed, folder, QLocale::c());
    // The choice stays 3, although the texts fall back to the built-in English with one warning.
    EXPECT_EQ(persistence::languageList(fresh).current, 3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].second.startsWith(QStringLiteral("Warning: language file not found.")));
    EXPECT_EQ(fresh.texts.caption(4), TextTables::builtInEnglish().caption(4));
    // An existing list is kept as it is, and no entry is added to it.
    EXPECT_FALSE(listed.hasKey(QStringLiteral("Languages"), QStringLiteral("4")));
}

TEST_F(LanguagesTest, FileDialogsAreTitledFromTheTables)
{
    session.DrawBitmap = raster::Picture(8, 6, raster::Rgb{255, 255, 255});
    // Opens one dialog and saves two; the host answers each with no file, and each call still
    // returns an ok status. Returns the titles the host saw.
    const auto ask = [&] {
        host.titles.clear();
        EXPECT_TRUE(geometry::OpenGeometryFile(session).isOk());
        EXPECT_TRUE(geometry::SaveTheGeometry(session).isOk());
        EXPECT_TRUE(pipeline::SaveDrawnLines(session).isOk());
        return host.titles;
    };
    const TextTables english = TextTables::builtInEnglish();
    // Titles come from captions 99 and 105 of the tables in force, first English and then German.
    EXPECT_EQ(ask(), (QStringList{english.caption(99), english.caption(105), english.caption(105)}));
    ASSERT_TRUE(session::LoadLanguage(session, german));
    EXPECT_EQ(ask(), (QStringList{QStringLiteral("Datei öffnen"), QStringLiteral("Datei speichern"),
                                  QStringLiteral("Datei speichern")}));
}

TEST(LanguageMenu, ItemsAreNumberedAndKeepAmpersandsOfNames)
{
    // Number, a dot, two blanks, then the name. An ampersand is doubled so a Qt menu shows it
    // instead of taking it as a shortcut marker.
    EXPECT_EQ(persistence::languageMenuCaption(2, QStringLiteral("German")), QStringLiteral("2.  German"));
    EXPECT_EQ(persistence::languageMenuCaption(10, QStringLiteral("R&D")), QStringLiteral("10.  R&&D"));
    EXPECT_EQ(persistence::languageMenuCaption(3, QString()), QStringLiteral("3.  "));
}

// The %1-style holes of an entry: a translation must keep them, or the message loses its file name.
std::multiset<QString> placeholders(const QString &text)
{
    // A multiset, so a hole used twice must appear twice in the translation too, while its order
    // may change.
    std::multiset<QString> found;
    static const QRegularExpression hole(QStringLiteral("%[0-9]+"));
    for (auto it = hole.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

TEST(CarriedLanguages, EveryFileIsCompleteAndTranslatesEveryEntryEnglishFills)
{
    const TextTables builtIn = TextTables::builtInEnglish();
    std::map<QString, localisation::LanguageFile> files;
    // Each carried file must have bytes, parse as UTF-8 and report no problems.
    for (const QString &name : persistence::carriedLanguages()) {
        const QByteArray bytes = persistence::carriedLanguageFile(name);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        files[name] = localisation::parseLanguageFile(bytes);
        const localisation::LanguageFile &file = files[name];
        EXPECT_EQ(file.encoding, localisation::TextEncoding::Utf8) << name.toStdString();
        const QStringList problems = localisation::languageFileProblems(file);
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ": " << problems.join('\n').toStdString();
    }
    // The English file says what the program says without one (its ends' blanks aside: the file keeps none).
    const TextTables english = localisation::languageTables(files[QStringLiteral("English")]);
    // Each caption and message of the English file, trimmed, equals the built-in one.
    for (int n = 1; n <= localisation::kCaptionCount; ++n)
        EXPECT_EQ(english.caption(n).trimmed(), builtIn.caption(n).trimmed()) << "caption " << n;
    for (int n = 1; n <= localisation::kMessageCount; ++n)
        EXPECT_EQ(english.message(n).trimmed(), builtIn.message(n).trimmed()) << "message " << n;

    // In German and Dutch, each entry English has must be present, empty exactly where English is
    // empty, and carry the same %n holes.
    for (const char *name : {"German", "Dutch"}) {
        const localisation::LanguageFile &file = files[QString::fromLatin1(name)];
        const localisation::LanguageFile &en = files[QStringLiteral("English")];
        for (const auto &[n, text] : en.captions) {
            EXPECT_EQ(file.captions.at(n).isEmpty(), text.isEmpty()) << name << " caption " << n;
            EXPECT_EQ(placeholders(file.captions.at(n)), placeholders(text)) << name << " caption " << n;
        }
        for (const auto &[n, text] : en.messages) {
            EXPECT_EQ(file.messages.at(n).isEmpty(), text.isEmpty()) << name << " message " << n;
            EXPECT_EQ(placeholders(file.messages.at(n)), placeholders(text)) << name << " message " << n;
        }
    }
}

TEST(CarriedLanguages, OnlyTheCarriedNamesHaveAFile)
{
    // A name outside the carried list gets no bytes, even one shaped like a relative path.
    EXPECT_TRUE(persistence::carriedLanguageFile(QStringLiteral("Klingon")).isEmpty());
    EXPECT_TRUE(persistence::carriedLanguageFile(QStringLiteral("../data")).isEmpty());
}

} // namespace
} // namespace tg::test
