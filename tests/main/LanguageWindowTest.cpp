/*
 * Checks that the main window follows a change of language. Each test starts from settings that
 * list four languages, one of which has no file, and picks a language through its numbered
 * "LanguageItem" action. The controls are then compared with captions read from the language files
 * in the data folder. shown gathers the visible texts of a fixed set of menus, buttons, group
 * boxes, check boxes, the mode box, the first tab and the status label; expected builds the same
 * map from a TextTables, and withoutMnemonics drops '&' so the two can be compared. Other tests
 * cover run status texts, a missing file, per-menu mnemonics, the translators' message and the
 * caption binding names.
 */
#include "MainWindowFixture.h"
#include "localisation/LanguageFile.h"
#include "main/WindowHost.h"
#include "raster/PictureFile.h"
#include "session/LanguageTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <mutex>
#include <set>

namespace tg::test {
namespace {

using localisation::TextTables;

// The window in English with German, Dutch and a language whose file is missing on its list.
class LanguageWindowTest : public MainWindowTest
{
protected:
    LanguageWindowTest()
    {
        // Written before any start() so the window reads it on opening; LoadPictureAtStart=0 keeps
        // the start from loading a picture, and Current language=1 makes every window begin in
        // English.
        writeSettings("[Settings]\nLoadPictureAtStart=0\n"
                      "[Languages]\nNumber of languages=4\n1=English\n2=German\n3=Dutch\n4=Klingon\n"
                      "Current language=1\n");
    }

    /// The tables of a language file the first start put into the languages folder.
    TextTables tablesOf(const char *language) const
    {
        QString error;
        // The path lies below the test's temporary folder, so this only succeeds once start() has
        // filled the data folder.
        const auto file = localisation::readLanguageFile(
            dir.filePath(QStringLiteral("data/Languages/%1.lan").arg(QString::fromLatin1(language))), &error);
        EXPECT_TRUE(file) << error.toStdString();
        // On a failed read the EXPECT above records the error and an empty TextTables comes back,
        // so the test fails on its comparisons instead of stopping here.
        return file ? localisation::languageTables(*file) : TextTables();
    }

    static QAction *menuItem(MainWindow &w, const char *name)
    {
        // For a submenu the text shown in its parent belongs to its menuAction, so a QMenu of that
        // name is looked up before a plain QAction.
        if (auto *menu = w.findChild<QMenu *>(QString::fromLatin1(name)))
            return menu->menuAction();
        return w.findChild<QAction *>(QString::fromLatin1(name));
    }

    void choose(MainWindow &w, int language)
    {
        // Triggering the action runs the same slot as a menu click; the 20 ms wait lets queued
        // recaptioning reach the widgets before anyone reads them.
        QAction *item = w.findChild<QAction *>(QStringLiteral("LanguageItem%1").arg(language));
        // ASSERT in a void helper returns from this helper only; the calling test goes on.
        ASSERT_NE(item, nullptr) << language;
        item->trigger();
        QTest::qWait(20);
    }

    /// What the window shows of a table of its controls, by name.
    std::map<QString, QString> shown(MainWindow &w)
    {
        // Keys are object names, plus one zero-padded "PatternBox NN" per mode item, so item 3 is
        // "PatternBox 03" and sorts before "PatternBox 10", and "PatternBox chosen" for the
        // current index.
        std::map<QString, QString> texts;
        for (const char *name : {"Load1", "Tools1", "Windows1", "Sourcebitmap1", "Newsourcepicture1", "Mask1",
                                 "Language1", "Showsavefolder1", "Updatenow1"})
            texts[QString::fromLatin1(name)] = menuItem(w, name)->text();
        for (const char *name : {"UpdateBtn", "PatternsBtn", "SettingsBtn", "LoadMaskBtn", "ZoomFit"})
            texts[QString::fromLatin1(name)] = child<QPushButton>(w, name)->text();
        for (const char *name : {"GroupBox2", "GroupBox12", "DeformBox"})
            texts[QString::fromLatin1(name)] = child<QGroupBox>(w, name)->title();
        for (const char *name : {"ApplyMask", "Automatic", "CBAutoLoad"})
            texts[QString::fromLatin1(name)] = child<QCheckBox>(w, name)->text();
        auto *mode = child<QComboBox>(w, "PatternBox");
        for (int i = 0; i < mode->count(); ++i)
            texts[QStringLiteral("PatternBox %1").arg(i, 2, 10, QLatin1Char('0'))] = mode->itemText(i);
        texts[QStringLiteral("PatternBox chosen")] = QString::number(mode->currentIndex());
        // The page named "TabViewer" is taken to sit in a QTabWidget's stack, two parents down; if
        // the grandparent is no tab widget the entry is an empty string, which still compares
        // equal between snapshots.
        auto *pages = child<QWidget>(w, "TabViewer")->parentWidget()->parentWidget();
        auto *tabs = qobject_cast<QTabWidget *>(pages);
        texts[QStringLiteral("TabViewer")] = tabs ? tabs->tabText(0) : QString();
        texts[QStringLiteral("StatusPanel")] = child<QLabel>(w, "StatusPanel")->text();
        return texts;
    }

    /// The captions the table above should show in a language.
    static std::map<QString, QString> expected(const TextTables &t)
    {
        // With dialog set, "..." is appended unless the caption already ends with it: "Mask"
        // becomes "Mask...", while "Mask..." stays as it is.
        const auto menu = [&](int n, bool dialog = false) {
            QString text = t.caption(n);
            if (dialog && !text.endsWith(QLatin1String("...")))
                text += QStringLiteral("...");
            return text;
        };
        // Each control name maps to the caption number the window should use for it; the status
        // label shows message 10 after one leading space.
        std::map<QString, QString> texts = {
            {QStringLiteral("Load1"), menu(57)},
            {QStringLiteral("Tools1"), menu(52)},
            {QStringLiteral("Windows1"), menu(86)},
            {QStringLiteral("Sourcebitmap1"), menu(65)},
            {QStringLiteral("Newsourcepicture1"), menu(79, true)},
            {QStringLiteral("Mask1"), menu(58, true)},
            {QStringLiteral("Language1"), menu(31)},
            {QStringLiteral("Showsavefolder1"), menu(111)},
            {QStringLiteral("Updatenow1"), menu(72)},
            {QStringLiteral("UpdateBtn"), t.caption(4)},
            {QStringLiteral("PatternsBtn"), t.caption(169)},
            {QStringLiteral("SettingsBtn"), t.caption(195)},
            {QStringLiteral("LoadMaskBtn"), t.caption(2)},
            {QStringLiteral("ZoomFit"), t.caption(174)},
            {QStringLiteral("GroupBox2"), t.caption(33)},
            {QStringLiteral("GroupBox12"), t.caption(155)},
            {QStringLiteral("DeformBox"), t.caption(36)},
            {QStringLiteral("ApplyMask"), t.caption(10)},
            {QStringLiteral("Automatic"), t.caption(13)},
            {QStringLiteral("CBAutoLoad"), t.caption(117)},
            {QStringLiteral("PatternBox chosen"), QStringLiteral("0")},
            {QStringLiteral("TabViewer"), t.caption(3)},
            {QStringLiteral("StatusPanel"), QLatin1Char(' ') + t.message(10)},
        };
        // Item i of the mode box shows caption modes[i]; a 0 stands for the fixed English text, so
        // item 11 is "Manual pattern draw" in every language.
        const int modes[] = {74, 51, 70, 55, 68, 69, 66, 108, 67, 56, 77, 0, 95, 109, 151, 177, 217};
        for (int i = 0; i < int(std::size(modes)); ++i)
            texts[QStringLiteral("PatternBox %1").arg(i, 2, 10, QLatin1Char('0'))] =
                modes[i] ? t.caption(modes[i]) : QStringLiteral("Manual pattern draw");
        // Items 17 and 18 keep the same names in every language.
        texts[QStringLiteral("PatternBox 17")] = QStringLiteral("LEGO bricks");
        texts[QStringLiteral("PatternBox 18")] = QStringLiteral("Ministeck");
        return texts;
    }

    /// Menu texts compared without their mnemonic marks, which the window adds where a file has none.
    static std::map<QString, QString> withoutMnemonics(std::map<QString, QString> texts)
    {
        // Mode-box items are left as they are, so any '&' in them still has to match.
        for (auto &[name, text] : texts)
            if (!name.startsWith(QLatin1String("PatternBox")))
                text.remove(QLatin1Char('&'));
        return texts;
    }
};

TEST_F(LanguageWindowTest, GermanRecaptionsTheWindowAndEnglishRestoresIt)
{
    auto w = start();
    // The patterns page is opened before the English snapshot, so shown finds the same controls in
    // this snapshot and in the later ones.
    w->changeTab(QStringLiteral("PatternsBtn"));
    QTest::qWait(20);
    const auto english = shown(*w);
    const TextTables germanTexts = tablesOf("German");
    // If the German file repeated this English caption, the inequality checks below would prove
    // little, so the test stops here.
    ASSERT_NE(germanTexts.caption(4), TextTables::builtInEnglish().caption(4));

    choose(*w, 2);
    const auto german = shown(*w);
    EXPECT_EQ(withoutMnemonics(german), withoutMnemonics(expected(germanTexts)));
    for (const auto &[name, text] : german)
        if (!name.startsWith(QLatin1String("PatternBox"))) { // some geometries keep their names
            // Every non-mode text must change; a caption equal in both languages would fail this.
            EXPECT_NE(text, english.at(name)) << name.toStdString() << " stayed " << text.toStdString();
        }
    // The control window is titled in the new language too.
    EXPECT_EQ(w->controlWindow()->windowTitle(), germanTexts.caption(74));
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("LanguageItem2"))->isChecked());

    choose(*w, 1);
    // Back in English, the full snapshot must match exactly, mnemonics included.
    EXPECT_EQ(shown(*w), english);
    EXPECT_EQ(w->controlWindow()->windowTitle(), TextTables::builtInEnglish().caption(74));
    // Recaptioning back and forth must not raise any message.
    EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join('\n').toStdString();
}

TEST_F(LanguageWindowTest, TheNextRunReportsInTheNewLanguage)
{
    const QString picture = dir.filePath(QStringLiteral("small.png"));
    // A small plain-coloured picture is enough to give the update button a run to do.
    ASSERT_TRUE(raster::writePictureFile(picture, raster::Picture(64, 48, raster::Rgb{40, 90, 160})).isOk());
    auto w = start();
    w->openNewPicture(picture);
    // The run started by opening the picture must be over before the language changes, or its
    // status texts would still be English.
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    choose(*w, 3);
    const TextTables dutch = tablesOf("Dutch");

    std::mutex seen;
    QStringList statuses;
    // The hook records the status caption each time it fires, so texts shown only while the run is
    // going are caught; the lock serialises appends to statuses.
    w->setProcessEventsHook([&] {
        std::lock_guard lock(seen);
        statuses << w->session().controls.at(QStringLiteral("StatusPanel")).caption;
    });
    QTest::mouseClick(child<QPushButton>(*w, "UpdateBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    // Cleared before statuses and the lock go out of scope, since the hook holds them by
    // reference.
    w->setProcessEventsHook(nullptr);
    // Message 1 must show at some point during the run and message 10 once it ends, both with the
    // leading space the label uses.
    EXPECT_TRUE(statuses.contains(QLatin1Char(' ') + dutch.message(1))) << statuses.join('|').toStdString();
    EXPECT_EQ(child<QLabel>(*w, "StatusPanel")->text(), QLatin1Char(' ') + dutch.message(10));
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), dutch.caption(4));
}

TEST_F(LanguageWindowTest, AMissingFileWarnsAndChangesNothingAndTheLanguageInForceIsSavedAtExit)
{
    {
        // The inner scope destroys the window, and so runs its close, before the settings file is
        // read.
        auto w = start();
        const auto before = shown(*w);
        const TextTables english = TextTables::builtInEnglish();
        choose(*w, 4);
        // Choosing language 4, whose file does not exist, gives exactly one message: English
        // captions 97 and 98 on two lines.
        ASSERT_EQ(w->host().messages().size(), 1);
        EXPECT_EQ(w->host().messages().first(),
                  english.caption(97) + QLatin1Char('\n') + english.caption(98));
        EXPECT_EQ(shown(*w), before);
        // The check mark stays on the language in force rather than moving to the one that failed.
        EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("LanguageItem1"))->isChecked());
        EXPECT_FALSE(w->findChild<QAction *>(QStringLiteral("LanguageItem4"))->isChecked());

        choose(*w, 2);
        // Closing after choosing German is what writes "Current language=2".
        w->close();
    }
    EXPECT_TRUE(readSettings().contains("Current language=2\n")) << readSettings().toStdString();
    // The next start is German from the first moment.
    auto w = start();
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), tablesOf("German").caption(4));
    EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("LanguageItem2"))->isChecked());
    // A start in German must not warn about anything.
    EXPECT_TRUE(w->host().messages().isEmpty());
}

TEST_F(LanguageWindowTest, MenusKeepWorkingMnemonicsInEveryLanguage)
{
    auto w = start();
    // Language 4 is left out because it has no file to switch to.
    for (int language : {1, 2, 3}) {
        choose(*w, language);
        // Mnemonics only have to be unique inside one menu, so the menu bar and each submenu get
        // their own set of taken keys.
        std::vector<const QWidget *> menus = {w->menuBar()};
        for (const QMenu *m : w->menuBar()->findChildren<QMenu *>())
            menus.push_back(m);
        for (const QWidget *menu : menus) {
            std::map<QChar, QString> taken;
            for (const QAction *a : menu->actions()) {
                // History, skin and language entries are chosen by name or number, not by a letter.
                const bool entry = a->objectName().startsWith(QLatin1String("LanguageItem")) ||
                                   a->objectName().startsWith(QLatin1String("SkinItem")) ||
                                   (a->menu() == nullptr && a->objectName().isEmpty());
                if (a->isSeparator() || !a->isVisible() || a->text().isEmpty() || entry)
                    continue;
                // The pattern finds an '&' followed by anything but another '&'; the character
                // after it, lowercased, is the key, so "&File" and "&format" both take 'f'.
                const qsizetype at = a->text().indexOf(QRegularExpression(QStringLiteral("&[^&]")));
                // ASSERT stops the whole test at the first action with no mnemonic, naming its
                // language and text.
                ASSERT_GE(at, 0) << language << ": " << a->text().toStdString();
                const QChar key = a->text()[at + 1].toLower();
                EXPECT_FALSE(taken.count(key))
                    << language << ": " << a->text().toStdString() << " and " << taken[key].toStdString()
                    << " share '" << QString(key).toStdString() << "'";
                taken[key] = a->text();
            }
        }
    }
}

TEST_F(LanguageWindowTest, OtherLanguagesInvitesTranslators)
{
    auto w = start();
    w->findChild<QAction *>(QStringLiteral("Otherlanguages1"))->trigger();
    // The message may come later than the trigger, so the test polls until the host has recorded
    // it.
    ASSERT_TRUE(waitUntil([&] { return !w->host().messages().isEmpty(); }));
    const QStringList lines = w->host().messages().first().split(QLatin1Char('\n'));
    // The message must have ten lines; only the first, sixth and last are checked word for word.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("Hi."));
    EXPECT_EQ(
        lines[5],
        QStringLiteral("In the subfolder \"Languages\" you find the translation files. Just have a look."));
    EXPECT_EQ(lines[9], QStringLiteral("Thank you !"));
}

// A misspelt name in the caption list would leave its control in English for ever.
TEST_F(LanguageWindowTest, EveryNameOfTheCaptionListIsAControlOrAnObjectOfTheWindow)
{
    // These names are in the binding list but have no control or object in this window.
    auto w = start();
    // What the window does not have (yet): pages and labels it lays out otherwise, a mask box, the project
    // items.
    const std::set<QString> absent = {
        QStringLiteral("Label71"),      QStringLiteral("TabSheet1"),    QStringLiteral("TabSheet6"),
        QStringLiteral("Label69"),      QStringLiteral("MaskBox"),      QStringLiteral("Savekaleidoscope1"),
        QStringLiteral("Saveproject1"), QStringLiteral("Openproject1"), QStringLiteral("Deleteproject1"),
        QStringLiteral("TabVerA"),      QStringLiteral("TabHorB"),      QStringLiteral("Label63"),
        QStringLiteral("Label36"),      QStringLiteral("Label38"),      QStringLiteral("Label6"),
        QStringLiteral("Label3"),       QStringLiteral("Label4"),       QStringLiteral("Label7"),
        QStringLiteral("Label15"),      QStringLiteral("Label18"),      QStringLiteral("Label22"),
    };
    for (const session::CaptionBinding &b : session::captionBindings()) {
        const QString name = QString::fromLatin1(b.name);
        // A name counts as present if the session's control model knows it, or a QObject of that
        // name exists in the main window or in the control window.
        const bool there = w->session().controls.find(name) || w->findChild<QObject *>(name) ||
                           (w->controlWindow() && w->controlWindow()->findChild<QObject *>(name));
        if (!there) {
            EXPECT_TRUE(absent.count(name))
                << name.toStdString() << " (caption " << b.caption << ") is nowhere";
        }
    }
}

} // namespace
} // namespace tg::test
