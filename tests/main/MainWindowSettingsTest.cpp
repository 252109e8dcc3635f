/*
 * Checks what the main window reads from and writes to its settings file. A start leaves an
 * existing file byte for byte as it was; closing writes only the window's own keys, in its own
 * form, and leaves unknown or unreadable keys as the user wrote them. Tests write a file with
 * writeSettings, start and close windows in inner scopes so the close has run before readSettings,
 * and check the result with expectEntries, which parses the text with SettingsFile and compares
 * the listed keys or their absence. Other tests cover the generator slots, the glass texture path,
 * value captions, the title at start, and window places kept on the screens.
 */
#include "MainWindowFixture.h"
#include "main/ControlWindow.h"
#include "main/WindowHost.h"
#include "session/SettingsFile.h"
#include "raster/PictureFile.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using session::SettingsFile;

// A file kept by hand for years: values the program writes in another form, values it cannot read,
// keys it does not know, a comment and CR LF line ends.
const QByteArray kUsersFile = "; mine\r\n"
                              "[Directories]\r\nGlassFX File=/nowhere/glass.png\r\n"
                              "[Settings]\r\nLoadPictureAtStart=yes\r\nCodec=-3\r\nPen width=2.5\r\n"
                              "UpdateInterval=abc\r\nUpdated=2014/01/01\r\nSkin=9\r\nMystery=42\r\n"
                              "[Languages]\r\nNumber of languages=12\r\n1=../evil\r\n2=Deutsch\r\n"
                              "Current language=11\r\n"
                              "[Pendulum1]\r\nDamping=0.002\r\n";

struct Entry
{
    // One expected entry of the file.
    const char *section;
    const char *key;
    const char *value; // nullptr: the key is not there
};

void expectEntries(const QByteArray &text, std::initializer_list<Entry> entries)
{
    // Each call parses the text from scratch, so entries are checked against the bytes on disk
    // rather than against the window's memory.
    SettingsFile file;
    file.loadData(text);
    for (const Entry &e : entries) {
        const QString section = QLatin1String(e.section), key = QLatin1String(e.key);
        if (e.value) {
            // The "(missing)" default makes an absent key fail with a readable value instead of an
            // empty string.
            EXPECT_EQ(file.readText(section, key, QStringLiteral("(missing)")), QLatin1String(e.value))
                << e.section << '/' << e.key;
        } else {
            EXPECT_FALSE(file.hasKey(section, key)) << e.section << '/' << e.key;
        }
    }
}

// Every start used to write the whole file back: normalised values, the language list, the glass
// texture and the update page ended in it before the user had done anything.
TEST_F(MainWindowTest, StartLeavesTheUsersSettingsFileAsItIs)
{
    writeSettings(kUsersFile);
    auto w = start();
    // An exact byte comparison, so the comment line, the CR LF ends and every malformed value must
    // survive a start.
    EXPECT_EQ(readSettings(), kUsersFile);
    EXPECT_TRUE(child<QAction>(*w, "SkinItem2")->isChecked()); // Skin=9 shows the default skin

    // Closing replaces only the values the window owns: "yes" comes back as 1, -3 as 0, 2.5 as 1,
    // skin 9 as 2 and language 11 as 1. Language entries 3 to 12 stay absent even though the count
    // still says 12.
    w->close();
    expectEntries(readSettings(), {
                                      // What closing writes, in the form it writes it.
                                      {"Settings", "LoadPictureAtStart", "1"},
                                      {"Settings", "Codec", "0"},
                                      {"Settings", "Pen width", "1"},
                                      {"Settings", "Skin", "2"},
                                      {"Project", "ShowDir", "1"},
                                      {"Languages", "Current language", "1"},
                                      // The rest as the user left it.
                                      {"Directories", "GlassFX File", "/nowhere/glass.png"},
                                      {"Settings", "UpdateInterval", "abc"},
                                      {"Settings", "Updated", "2014/01/01"},
                                      {"Settings", "Mystery", "42"},
                                      {"Languages", "Number of languages", "12"},
                                      {"Languages", "1", "../evil"},
                                      {"Languages", "2", "Deutsch"},
                                      {"Pendulum1", "Damping", "0.002"},
                                      {"Languages", "3", nullptr},
                                      {"Languages", "10", nullptr},
                                      {"Settings", "SkinFile", nullptr},
                                      {"Settings", "UpdatePage", nullptr},
                                  });
}

TEST_F(MainWindowTest, FirstStartAddsOnlyTheUpdateDateAndClosingOnlyItsOwnKeys)
{
    auto w = start();
    // With no file at all, the first start writes the update date and a language count of 3, and
    // none of the keys closing writes.
    expectEntries(readSettings(), {
                                      {"Settings", "Updated", "01-01-2014"},
                                      {"Languages", "Number of languages", "3"},
                                      {"Settings", "Codec", nullptr},
                                      {"Settings", "UpdateInterval", nullptr},
                                      {"Settings", "Pen width", nullptr},
                                      {"Settings", "Skin", nullptr},
                                      {"Settings", "SkinFile", nullptr},
                                      {"Settings", "LoadPictureAtStart", nullptr},
                                      {"Settings", "UpdatePage", nullptr},
                                      {"Project", "ShowDir", nullptr},
                                      {"Directories", "GlassFX File", nullptr},
                                  });
    w->close();
    // The close then adds its own keys while the update date keeps the form the start gave it.
    expectEntries(readSettings(), {
                                      {"Settings", "LoadPictureAtStart", "1"},
                                      {"Settings", "Codec", "0"},
                                      {"Settings", "Pen width", "1"},
                                      {"Settings", "Skin", "2"},
                                      {"Project", "ShowDir", "1"},
                                      {"Languages", "Current language", "1"},
                                      {"Settings", "Updated", "01-01-2014"},
                                      {"Settings", "UpdateInterval", nullptr},
                                      {"Settings", "SkinFile", nullptr},
                                      {"Settings", "UpdatePage", nullptr},
                                      {"Directories", "GlassFX File", nullptr},
                                  });
}

// The geometry generator comes back as it was left, every slot switched off: the close writes its slots,
// arrangement and density and never the Active keys.
TEST_F(MainWindowTest, GeneratorSlotsComeBackSwitchedOff)
{
    {
        auto w = start();
        session::ControlModel &ui = w->session().controls;
        // The second slot's controls and the generator's arrangement and density are set directly
        // in the model, CBPat2 is switched on, and the window is closed.
        ui.setValueSilently(QStringLiteral("PatBox2"), 3);
        ui.setValueSilently(QStringLiteral("LenBar2"), 12);
        ui.setValueSilently(QStringLiteral("IntBar2"), 7);
        ui.setValueSilently(QStringLiteral("GeomBox"), 2);
        ui.setValueSilently(QStringLiteral("DensBar"), 15);
        ui.setValueSilently(QStringLiteral("CBPat2"), 1);
        w->close();
    }
    // Value2 packs the slot's three values as two digits each: 3, 12 and 7 give "031207".
    expectEntries(readSettings(), {{"Geometry", "Value2", "031207"},
                                   {"Geometry", "Fill", "2"},
                                   {"Geometry", "Density", "15"},
                                   {"Geometry", "Active2", nullptr}});
    auto w = start();
    const session::ControlModel &ui = w->session().controls;
    EXPECT_EQ(ui.intValue(QStringLiteral("PatBox2")), 3);
    EXPECT_EQ(ui.intValue(QStringLiteral("LenBar2")), 12);
    EXPECT_EQ(ui.intValue(QStringLiteral("IntBar2")), 7);
    EXPECT_EQ(ui.intValue(QStringLiteral("GeomBox")), 2);
    EXPECT_EQ(ui.intValue(QStringLiteral("DensBar")), 15);
    // Although CBPat2 was on at closing, all six slots come back off.
    for (int k = 1; k <= 6; ++k)
        EXPECT_FALSE(ui.checked(QStringLiteral("CBPat%1").arg(k))) << k;
    EXPECT_TRUE(w->host().messages().isEmpty());
}

// The last glass texture loaded used to be stored, and came back at the next start.
TEST_F(MainWindowTest, GlassTextureLoadedIsNotStored)
{
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    // The two textures differ in width, 20 and 12, so which one is loaded can be read from
    // GlassBitmap.
    ASSERT_TRUE(raster::writePictureFile(first, raster::Picture(20, 10, raster::Rgb{9, 9, 9})).isOk());
    ASSERT_TRUE(raster::writePictureFile(second, raster::Picture(12, 8, raster::Rgb{1, 1, 1})).isOk());
    writeSettings(("[Settings]\nLoadPictureAtStart=0\n[Directories]\nGlassFX File=" + first + "\n").toUtf8());
    {
        auto w = start();
        EXPECT_EQ(w->session().GlassBitmap.width(), 20);
        // The host's open answer stands in for the file dialog, so the LoadFXBtn click loads the
        // second picture without any user input.
        w->host().openAnswer = [&] { return std::optional<QString>(second); };
        w->handleAction({QStringLiteral("LoadFXBtn"), ui::ControlAction::Click, 0, {}});
        EXPECT_EQ(w->session().GlassBitmap.width(), 12);
        w->close();
    }
    // The stored path is still the first picture, not the one loaded last.
    expectEntries(readSettings(), {{"Directories", "GlassFX File", qPrintable(first)}});
    auto w = start();
    // The next start loads the stored texture again.
    EXPECT_EQ(w->session().GlassBitmap.width(), 20);
}

TEST_F(MainWindowTest, ValueCaptionsMatchTheirControlsAfterStart)
{
    writeSettings("[Settings]\nLoadPictureAtStart=0\n");
    auto w = start();
    const session::ControlModel &ui = w->session().controls;
    // The rim's caption was the table's "White rim: 25" while its slider stood at 4.
    ASSERT_EQ(ui.intValue(QStringLiteral("RimBar")), 4);
    for (const QString &caption :
         {ui.at(QStringLiteral("NoRim")).caption, child<QCheckBox>(*w, "NoRim")->text()}) {
        EXPECT_TRUE(caption.contains(QStringLiteral("White rim"))) << caption.toStdString();
        EXPECT_TRUE(caption.endsWith(QStringLiteral(": 4"))) << caption.toStdString();
    }

    const std::pair<const char *, const char *> labels[] = {
        {"ValueP1", "TrackBarP1"},    {"ValueP2", "TrackBarP2"}, {"ValueP3", "TrackBarP3"},
        {"ValueP4", "TrackBarP4"},    {"ValueP5", "TrackBarP5"}, {"ValueP6", "TrackBarP6"},
        {"GlassLbl", "GlassBar"},     {"BlendLbl", "BlendBar"},  {"ClipLbl", "ClipBar"},
        {"SmartLbl5", "CellSizeBar"}, {"SmartLbl6", "NestBar"},  {"SmartLbl7", "AmountBar"},
        {"SmartLbl8", "AccuBar"},
    };
    for (const auto &[label, control] : labels) {
        // A pair is skipped when either name is unknown to the model.
        if (!ui.find(QLatin1String(label)) || !ui.find(QLatin1String(control)))
            continue; // a panel this version does not have yet
        // Each value label must show its control's current value as a plain number.
        EXPECT_EQ(ui.at(QLatin1String(label)).caption, QString::number(ui.intValue(QLatin1String(control))))
            << label;
    }
}

TEST_F(MainWindowTest, TitleNamesThePictureLoadedAtStart)
{
    const QString picture = dir.filePath(QStringLiteral("harbour.png"));
    ASSERT_TRUE(raster::writePictureFile(picture, raster::Picture(60, 40, raster::Rgb{0, 90, 200})).isOk());
    const QByteArray history = "[Files]\nPicture1=" + picture.toUtf8() + "\n";
    // A picture in the file history is loaded and named; with no settings file the title names the
    // picture the program carries; with LoadPictureAtStart=0 the title is the program name alone.
    const struct
    {
        QByteArray settings; // empty: a first start
        const char *title;
    } cases[] = {
        {history, "Trevoglyn - harbour.png"},
        {QByteArray(), "Trevoglyn - TrevoglynSource.jpg"}, // the picture the program carries
        {history + "[Settings]\nLoadPictureAtStart=0\n", "Trevoglyn"},
    };
    for (const auto &c : cases) {
        // Removing the file makes each case independent of the one before.
        QFile::remove(settingsPath());
        if (!c.settings.isEmpty())
            writeSettings(c.settings);
        auto w = start();
        EXPECT_EQ(shownTitle(*w), QLatin1String(c.title)) << c.settings.constData();
    }
}

QRect availableArea(const QPoint &at)
{
    const QScreen *screen = QGuiApplication::screenAt(at);
    // An empty rectangle means the point lies on no screen, which the callers treat as a failure.
    return screen ? screen->availableGeometry() : QRect();
}

TEST_F(MainWindowTest, WindowPlacesAreRememberedBetweenRuns)
{
    // The control window is placed on the second screen, so the test needs at least two.
    ASSERT_GE(QGuiApplication::screens().size(), 2) << "the window tests run on two screens";
    const QRect second = QGuiApplication::screens()[1]->availableGeometry();
    const QPoint controlPlace = second.topLeft() + QPoint(40, 30);
    writeSettings("[Settings]\nLoadPictureAtStart=0\n");
    {
        auto w = start();
        w->move(120, 80);
        // The menu bar's height is added so the client area is 1000 by 700, the size the file must
        // store.
        w->resize(1000, 700 + w->menuBar()->height());
        // Opening the settings page shows the control window, which is then moved onto the second
        // screen.
        w->changeTab(QStringLiteral("SettingsBtn"));
        ASSERT_TRUE(w->controlWindow()->isVisible());
        w->controlWindow()->move(controlPlace);
        w->close();
    }
    expectEntries(readSettings(), {{"Window", "Left", "120"},
                                   {"Window", "Top", "80"},
                                   {"Window", "Width", "1000"},
                                   {"Window", "Height", "700"},
                                   {"Window", "Maximized", "0"}});
    auto w = start();
    EXPECT_EQ(w->pos(), QPoint(120, 80));
    EXPECT_EQ(w->clientSize(), QSize(1000, 700));
    w->changeTab(QStringLiteral("PatternsBtn"));
    EXPECT_EQ(w->controlWindow()->pos(), controlPlace);

    // Closed and opened again in the same run, it comes back where it was left.
    w->controlWindow()->move(controlPlace + QPoint(25, 15));
    w->controlWindow()->close();
    w->changeTab(QStringLiteral("VideoBtn"));
    // Closing the control window and opening it again from another page keeps the place it was
    // moved to in this run.
    EXPECT_EQ(w->controlWindow()->pos(), controlPlace + QPoint(25, 15));
}

TEST_F(MainWindowTest, StoredPlacesAreKeptOnTheScreens)
{
    const QRect main = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *window;
        // Cases one and two lie off every screen, so the window is centred; the others are kept on
        // a screen and resized, with the 10 by 10 case raised to the minimum client size.
        bool centred; // the stored place is ignored
    } cases[] = {
        {"Left=9000\nTop=9000\nWidth=900\nHeight=600\nControlLeft=-9000\nControlTop=0\n", true},
        {"Left=-5000\nTop=200\n", true},
        {"Left=1500\nTop=-40\nWidth=900\nHeight=600\nControlLeft=1590\nControlTop=990\n", false},
        {"Left=10\nTop=10\nWidth=50000\nHeight=50000\n", false},
        {"Left=10\nTop=10\nWidth=10\nHeight=10\n", false}, // never below the minimum
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        writeSettings(QByteArray("[Settings]\nLoadPictureAtStart=0\n[Window]\n") + c.window);
        auto w = start();
        const QRect outer(w->pos(), w->size());
        EXPECT_GE(w->clientSize().width(), ui::MainWindow::kMinimumClientSize.width());
        EXPECT_GE(w->clientSize().height(), ui::MainWindow::kMinimumClientSize.height());
        const QRect area = availableArea(outer.center());
        ASSERT_FALSE(area.isEmpty());
        // Whatever was stored, the whole outer frame must lie inside the available area of the
        // screen its centre is on.
        EXPECT_TRUE(area.contains(outer))
            << outer.x() << ',' << outer.y() << ' ' << outer.width() << 'x' << outer.height();
        if (c.centred) {
            // Centred with the room kept for a title bar and borders, which offscreen windows do not have.
            EXPECT_LE((outer.center() - main.center()).manhattanLength(), 40);
        }

        w->changeTab(QStringLiteral("PatternsBtn"));
        const QRect control(w->controlWindow()->pos(), w->controlWindow()->size());
        // The stored control place must be brought onto a screen too, as in the third case where
        // ControlTop=990 is stored.
        EXPECT_TRUE(availableArea(control.center()).contains(control))
            << control.x() << ',' << control.y() << ' ' << control.width() << 'x' << control.height();
    }
}

} // namespace
} // namespace tg::test
