#include "MainWindowFixture.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>

namespace tg::test {
namespace {

// The window with the frame around it (the test platform draws a thin one).
QRect outerRect(const QWidget &w)
{
    return w.frameGeometry();
}

std::string describe(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

QRect globalRect(const QWidget &w)
{
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

using ScreenFitTest = MainWindowTest;

// Run on every screen the window tests are given (ctest adds runs on a 1280 x 720 and a 1024 x 600 screen).
TEST_F(ScreenFitTest, TheMainWindowFitsTheScreenWithItsZoomBarAndStatusBar)
{
    auto w = start();
    const QRect area = w->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(outerRect(*w))) << describe(outerRect(*w)) << " in " << describe(area);
    // Its smallest size leaves room for a window manager's title bar and borders on a 1024 x 600 screen.
    EXPECT_LE(w->minimumSize().width() + 8, 1024);
    EXPECT_LE(w->minimumSize().height() + 32, 600);

    // At that smallest size nothing is pushed out of the window or squeezed below its own height.
    w->resize(w->minimumSize());
    QTest::qWait(20);
    for (const char *name : {"ZoomBar", "StatusBar", "UpdateBtn", "PatternBox"}) {
        QWidget *part = w->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(part, nullptr) << name;
        const QRect inWindow(part->mapTo(w.get(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(w->rect().contains(inWindow)) << name << " at " << describe(inWindow);
        EXPECT_GE(part->height(), part->minimumSizeHint().height()) << name;
    }
}

TEST_F(ScreenFitTest, EveryPanelInTurnStaysInsideTheScreenAndOffTheModeBoxAndTheUpdateButton)
{
    auto w = start();
    const QRect area = w->screen()->availableGeometry();
    const struct
    {
        int mode; // -1: the mode stays
        const char *button;
    } steps[] = {
        {0, "PatternsBtn"},  {-1, "SettingsBtn"}, {-1, "VideoBtn"},   {-1, "SourceBtn"},  {9, "PatternsBtn"},
        {12, "PatternsBtn"}, {13, "PatternsBtn"}, {14, "PatternsBtn"}, {15, "HarmBtn"},   {16, "PantoBtn"},
        {17, "PatternsBtn"}, {0, "VideoBtn"},     {-1, "SettingsBtn"}, {18, "PatternsBtn"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::to_string(step.mode) + " " + step.button);
        if (step.mode >= 0)
            chooseMode(*w, step.mode);
        w->changeTab(QString::fromLatin1(step.button));
        QTest::qWait(30); // a panel that changed asks for its room after the event loop turns
        ui::ControlWindow *cw = w->controlWindow();
        ASSERT_TRUE(cw && cw->isVisible());
        const QRect outer = outerRect(*cw);
        EXPECT_TRUE(area.contains(outer)) << describe(outer) << " in " << describe(area);
        for (const char *name : {"PatternBox", "UpdateBtn"}) {
            const QRect part = globalRect(*child<QWidget>(*w, name));
            EXPECT_FALSE(outer.intersects(part)) << name << " at " << describe(part) << " is covered by "
                                                 << describe(outer);
        }
        // What does not fit scrolls, so every control stays reachable.
        QWidget *panel = cw->page(cw->shownPage());
        auto *scroll = qobject_cast<QScrollArea *>(panel->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        if (panel->minimumSizeHint().height() > scroll->viewport()->height())
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
}

// At 1024 x 600 the floating control window covered the middle of the drawing board, where strokes start.
// Docked, it is a side panel: every panel in turn leaves the board, the mode box and the update button
// free, and the window with it still fits the screen.
TEST_F(ScreenFitTest, TheDockedControlWindowLeavesTheBoardFreeAndTheWindowFitsTheScreen)
{
    auto w = start();
    const QRect area = w->screen()->availableGeometry();
    w->setControlWindowDocked(true);
    // As large as the screen allows, as on a small screen.
    w->setGeometry(area.marginsRemoved(QMargins(4, 30, 4, 4)));
    QTest::qWait(20);
    const struct
    {
        int mode;
        const char *button;
    } steps[] = {
        {9, "PatternsBtn"}, {-1, "SettingsBtn"}, {-1, "VideoBtn"}, {11, "PatternsBtn"}, {14, "PatternsBtn"},
        {15, "HarmBtn"},    {16, "PantoBtn"},    {17, "PatternsBtn"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::to_string(step.mode) + " " + step.button);
        if (step.mode >= 0)
            chooseMode(*w, step.mode);
        w->changeTab(QString::fromLatin1(step.button));
        QTest::qWait(30);
        ui::ControlWindow *cw = w->controlWindow();
        ASSERT_TRUE(cw && cw->isVisible() && cw->isDocked());
        EXPECT_TRUE(area.contains(outerRect(*w))) << describe(outerRect(*w)) << " in " << describe(area);
        const QRect panel = globalRect(*cw);
        for (const char *name : {"PatternBox", "UpdateBtn", "Image2"}) {
            const QRect part = globalRect(*child<QWidget>(*w, name));
            EXPECT_FALSE(panel.intersects(part)) << name << " at " << describe(part) << " is covered by "
                                                 << describe(panel);
        }
        EXPECT_TRUE(globalRect(*w).contains(panel)) << describe(panel);
        QWidget *board = w->findChild<QWidget *>(QStringLiteral("TabDraw"));
        if (board->isVisible()) {
            EXPECT_FALSE(panel.intersects(globalRect(*board))) << describe(globalRect(*board));
            EXPECT_GE(board->width(), 300);
        }
    }
}

TEST_F(ScreenFitTest, TheControlWindowKeepsThePlaceTheUserGivesIt)
{
    auto w = start();
    const QRect area = w->screen()->availableGeometry();
    w->changeTab(QStringLiteral("SourceBtn")); // a short panel
    QTest::qWait(30);
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_TRUE(cw && cw->isVisible());
    // Moved by the user to the screen's bottom left, clear of the main window's top row.
    const QPoint place(area.left() + 10, area.bottom() + 1 - cw->frameGeometry().height() - 10);
    cw->move(place);
    QTest::qWait(20);
    cw->close();
    QTest::qWait(20);
    w->changeTab(QStringLiteral("SourceBtn"));
    QTest::qWait(30);
    EXPECT_EQ(cw->pos(), place) << describe(outerRect(*cw));
    // A taller panel moves it up only as far as its bottom needs, and not sideways.
    w->changeTab(QStringLiteral("PatternsBtn"));
    QTest::qWait(30);
    EXPECT_EQ(cw->pos().x(), place.x());
    EXPECT_TRUE(area.contains(outerRect(*cw))) << describe(outerRect(*cw));
    EXPECT_TRUE(outerRect(*cw).bottom() == area.bottom() || cw->pos() == place) << describe(outerRect(*cw));
}

} // namespace
} // namespace tg::test
