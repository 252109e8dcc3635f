#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolTip>
#include <algorithm>

namespace tg::test {
namespace {

class ControlWindowTest : public MainWindowTest
{
protected:
    void click(MainWindow &w, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
        QTest::qWait(20);
    }
};

TEST_F(ControlWindowTest, PanelsSwitchCleanlyAndTheWindowSizesToEach)
{
    auto w = start();
    click(*w, "PatternsBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_NE(cw, nullptr);
    const QImage patternFirst = cw->grab().toImage();
    const QSize patternSize = cw->size();
    EXPECT_EQ(patternSize, cw->panelSize(0));

    // Settings, then the pattern panel again: the same pixels as before, nothing of the settings left.
    click(*w, "SettingsBtn");
    EXPECT_EQ(cw->shownPage(), 1);
    EXPECT_EQ(cw->size(), cw->panelSize(1));
    EXPECT_NE(cw->size(), patternSize);
    for (const char *other : {"SourceBtn", "VideoBtn", "PatternsBtn"}) {
        click(*w, other);
        EXPECT_TRUE(cw->page(cw->shownPage())->isVisible()) << other;
        for (int k = 0; k < 4; ++k) {
            if (k != cw->shownPage()) {
                EXPECT_FALSE(cw->page(k)->isVisible()) << other << " page " << k;
            }
        }
    }
    EXPECT_EQ(cw->size(), patternSize);
    EXPECT_EQ(cw->grab().toImage(), patternFirst);
}

// A geometry with more sliders than the one the window was opened for left them behind a scroll bar.
TEST_F(ControlWindowTest, EveryPatternModeTitlesTheWindowWithItsName)
{
    auto w = start();
    click(*w, "PatternsBtn");
    const struct
    {
        int code;
        const char *title;
    } cases[] = {{0, "Pinch and blow"}, {9, "Kaleidoscope"}, {11, "Manual pattern drawing"},
                 {13, "Broken glass"}, {14, "Geometry generator"}};
    for (const auto &c : cases) {
        chooseMode(*w, c.code);
        click(*w, "PatternsBtn");
        EXPECT_EQ(w->controlWindow()->windowTitle(), QString::fromLatin1(c.title)) << c.code;
    }
}

TEST_F(ControlWindowTest, WindowGrowsWhenAnotherGeometryBringsMoreControls)
{
    auto w = start();
    click(*w, "PatternsBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_NE(cw, nullptr);
    const QSize before = cw->size();

    auto *mode = child<QComboBox>(*w, "PatternBox");
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(1); // Circular: six sliders where "Pinch and blow" has one
    emit mode->activated(1);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // The panel asks for a new layout and the window grows after it, at the next turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return cw->height() > before.height(); }, 5000));
    EXPECT_GE(cw->height(), std::min(cw->panelSize(0).height(), before.height() + 1));
    auto *scroll = qobject_cast<QScrollArea *>(cw->page(0)->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    if (cw->panelSize(0).height() < w->screen()->availableGeometry().height() - 100) {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    }

    // Back to one slider: the window takes the panel's height again (no empty space below it), keeps its
    // width and its top, so the controls do not jump under the pointer.
    const QSize grown = cw->size();
    const QPoint place = cw->pos();
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_TRUE(waitUntil([&] { return cw->height() < grown.height(); }, 5000));
    EXPECT_EQ(cw->height(), cw->panelSize(0).height());
    EXPECT_EQ(cw->width(), grown.width());
    EXPECT_EQ(cw->pos(), place);
}

// Choosing the pantograph after the harmonograph moved the window.
TEST_F(ControlWindowTest, ThePendulumPanelStaysPutWhenTheOtherFigureIsChosen)
{
    auto w = start();
    chooseMode(*w, 15);
    click(*w, "HarmBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_TRUE(cw && cw->isVisible());
    QTest::qWait(50);
    const QPoint place = cw->pos();
    chooseMode(*w, 16);
    click(*w, "PantoBtn");
    QTest::qWait(50);
    EXPECT_EQ(cw->pos(), place);
    EXPECT_EQ(cw->height(), cw->panelSize(cw->shownPage()).height());
}

// At 1366 x 768 the control window came back 20 pixels past the bottom at the second start: the place kept
// is the frame's, and the frame with its title bar must come back inside the screen.
TEST_F(ControlWindowTest, ARestoredPlaceIsClampedWithTheWholeFrameInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *name;
        QPoint place;
    } cases[] = {
        {"near the bottom", QPoint(area.left() + 20, area.bottom() - 40)},
        {"past the right", QPoint(area.right() - 30, area.top() + 100)},
        {"above the top", QPoint(area.left() + 50, area.top() - 15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(QStringLiteral("[Window]\nControlLeft=%1\nControlTop=%2\n")
                          .arg(c.place.x())
                          .arg(c.place.y())
                          .toLatin1());
        auto w = start();
        click(*w, "SourceBtn");
        ui::ControlWindow *cw = w->controlWindow();
        ASSERT_TRUE(cw && cw->isVisible());
        QTest::qWait(20);
        // Where the platform draws no frame (the test platform), room is still kept for the title bar and
        // the border a window manager adds.
        const QRect frame = cw->frameGeometry() != cw->geometry() ? cw->frameGeometry()
                                                                  : cw->geometry().adjusted(-4, -24, 4, 4);
        const QList<QScreen *> screens = QGuiApplication::screens();
        EXPECT_TRUE(std::any_of(screens.begin(), screens.end(),
                                [&](QScreen *s) { return s->availableGeometry().contains(frame); }))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        w->close();
    }
}

// The dock switch of the View menu is kept in the settings file and in force at the next start.
TEST_F(ControlWindowTest, DockingIsRememberedForTheNextStart)
{
    {
        auto w = start();
        click(*w, "PatternsBtn");
        QAction *dock = w->findChild<QAction *>(QStringLiteral("DockControlWindow1"));
        ASSERT_TRUE(dock && dock->isCheckable());
        EXPECT_FALSE(dock->isChecked());
        dock->trigger();
        ui::ControlWindow *cw = w->controlWindow();
        EXPECT_TRUE(w->controlWindowDocked());
        EXPECT_TRUE(cw->isVisible());
        EXPECT_FALSE(cw->isWindow());
        // Its controls are the same widgets, now inside the main window.
        EXPECT_TRUE(w->isAncestorOf(child<QWidget>(*w, "DeformBox")));
        w->close();
    }
    EXPECT_TRUE(readSettings().contains("DockControlWindow=1")) << readSettings().toStdString();
    {
        auto w = start();
        EXPECT_TRUE(w->controlWindowDocked());
        EXPECT_TRUE(w->findChild<QAction *>(QStringLiteral("DockControlWindow1"))->isChecked());
        click(*w, "SettingsBtn");
        EXPECT_EQ(w->controlWindow()->shownPage(), 1);
        EXPECT_TRUE(w->controlWindow()->isVisible());
        // Floating again, it is a window of its own, inside the screen.
        w->findChild<QAction *>(QStringLiteral("DockControlWindow1"))->trigger();
        ui::ControlWindow *cw = w->controlWindow();
        EXPECT_FALSE(w->controlWindowDocked());
        EXPECT_TRUE(cw->isWindow());
        EXPECT_TRUE(cw->isVisible());
        QTest::qWait(20);
        EXPECT_TRUE(cw->screen()->availableGeometry().contains(cw->frameGeometry()));
        EXPECT_FALSE(w->findChild<QWidget *>(QStringLiteral("ControlDock"))->isVisible());
        w->close();
    }
    EXPECT_TRUE(readSettings().contains("DockControlWindow=0")) << readSettings().toStdString();
}

TEST_F(ControlWindowTest, WindowStaysOnTheScreenBesideTheMainWindowAndScrollsWhenTooTall)
{
    auto w = start();
    click(*w, "SettingsBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_NE(cw, nullptr);
    const QRect area = w->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(cw->geometry()))
        << cw->geometry().x() << "," << cw->geometry().y() << " " << cw->width() << "x" << cw->height();
    // Not over the main window's menu and mode box: beside it, or below its top row when there is no room.
    EXPECT_FALSE(cw->geometry().intersects(QRect(w->geometry().topLeft(), QSize(w->width(), 60))) &&
                 cw->geometry().left() <= w->geometry().left());
    // It can be resized.
    EXPECT_LT(cw->minimumSize().height(), cw->height());
    EXPECT_LT(cw->minimumSize().width(), cw->width());

    // A panel taller than the screen scrolls instead of leaving the screen.
    QWidget *settings = cw->page(1);
    if (settings->sizeHint().height() > area.height()) {
        auto *scroll = qobject_cast<QScrollArea *>(settings->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
}

// With no room beside the main window, a tall panel opened over it once covered the update button.
TEST_F(ControlWindowTest, TallPanelOverTheMainWindowStaysBelowItsTopRowAndScrolls)
{
    auto w = start();
    // The smaller screen, where the pendulum panel is taller than the room below the top row.
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QRect area =
        std::min_element(screens.begin(), screens.end(),
                         [](QScreen *a, QScreen *b) {
                             return a->availableGeometry().height() < b->availableGeometry().height();
                         })[0]
            ->availableGeometry();
    w->setGeometry(area.left(), area.top(), area.width() - 40, area.height() - 100);
    QTest::qWait(20);
    click(*w, "HarmBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_NE(cw, nullptr);
    QWidget *update = child<QPushButton>(*w, "UpdateBtn");
    const int topRowBottom = update->mapToGlobal(QPoint(0, update->height())).y();
    EXPECT_GT(cw->frameGeometry().top(), topRowBottom);
    EXPECT_LE(cw->frameGeometry().bottom(), area.bottom());
    // What does not fit below the top row scrolls.
    QWidget *panel = cw->page(cw->shownPage());
    if (panel->sizeHint().height() > cw->height()) {
        auto *scroll = qobject_cast<QScrollArea *>(panel->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
}

TEST_F(ControlWindowTest, ControlsAndTheLabelsBesideThemCarryTheirHintAsTooltip)
{
    auto w = start();
    click(*w, "SettingsBtn");
    const session::ControlModel &model = w->session().controls;
    auto hint = [&](const char *name) { return model.at(QString::fromLatin1(name)).hint; };

    // Main window's top row and the control window's panels, one of each kind of widget.
    const std::pair<QWidget *, const char *> widgets[] = {
        {child<QPushButton>(*w, "UpdateBtn"), "UpdateBtn"},
        {child<QPushButton>(*w, "PatternsBtn"), "PatternsBtn"},
        {child<QComboBox>(*w, "PatternBox"), "PatternBox"},
        {child<QCheckBox>(*w, "NoRim"), "NoRim"},
        {child<QSpinBox>(*w, "SpinEdit5"), "SpinEdit5"},
        {child<QSlider>(*w, "TrackBarP1"), "TrackBarP1"},
        {child<QLineEdit>(*w, "Edit1"), "Edit1"},
    };
    for (const auto &[widget, name] : widgets) {
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_FALSE(hint(name).isEmpty()) << name;
        EXPECT_EQ(widget->toolTip(), hint(name)) << name;
    }

    // The caption and value labels of a slider and the label of a spin edit explain their control.
    EXPECT_EQ(child<QLabel>(*w, "LabelP1")->toolTip(), hint("TrackBarP1"));
    EXPECT_EQ(child<QLabel>(*w, "ValueP1")->toolTip(), hint("TrackBarP1"));
    auto *gridLabel = child<QLabel>(*w, "Label1");
    EXPECT_EQ(gridLabel->toolTip(), hint("SpinEdit5"));
    EXPECT_EQ(gridLabel->buddy(), child<QSpinBox>(*w, "SpinEdit5"));

    // Hovering the shown spin edit brings its hint up, over its text field too.
    auto *spin = child<QSpinBox>(*w, "SpinEdit5");
    ASSERT_TRUE(waitUntil([&] { return spin->isVisible(); }, 2000));
    QWidget *field = spin->childAt(spin->rect().center());
    ASSERT_NE(field, nullptr);
    QHelpEvent help(QEvent::ToolTip, field->rect().center(), field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &help);
    EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), hint("SpinEdit5"));
    QToolTip::hideText();
}

} // namespace
} // namespace tg::test
