#include "MainWindowFixture.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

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

} // namespace
} // namespace tg::test
