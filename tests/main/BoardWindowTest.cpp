#include "MainWindowFixture.h"
#include "geometry/DrawingBoard.h"
#include "main/BoardView.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"
#include "session/Session.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace tg::test {
namespace {

using ui::BoardView;
using ui::ControlAction;

// A stroke with real mouse events on the board view: press, a row of moves, release.
void drawStroke(BoardView *view, const std::vector<QPoint> &points)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, points.front());
    for (const QPoint &p : points)
        QTest::mouseMove(view, p, 1);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, points.back());
}

// A closed loop around a point of the view: 36 points, the last on the first (the manual pattern draws
// every third point from the third, so it closes too).
std::vector<QPoint> loop(QPoint centre, int radius)
{
    std::vector<QPoint> points;
    for (int k = 0; k < 36; ++k)
        points.emplace_back(centre.x() + qRound(radius * std::cos(k * 2 * M_PI / 35)),
                            centre.y() + qRound(radius * std::sin(k * 2 * M_PI / 35)));
    return points;
}

// The drawing boards in the real window: a loop drawn with the mouse in each mode becomes cells of the
// mosaic (the kaleidoscope's copies too), and the generator's "Submit" tiles its motif.
TEST_F(MainWindowTest, BoardModesTakeStrokesDrawnWithTheMouse)
{
    auto w = start();
    auto *view = w->findChild<BoardView *>(QStringLiteral("DrawImage"));
    ASSERT_NE(view, nullptr);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControl0"));
    ASSERT_NE(pages, nullptr);
    const auto choose = [&](int code) {
        w->handleAction({QStringLiteral("PatternBox"), ControlAction::Change, double(code), {}});
        EXPECT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    };
    const auto cells = [&] { return int(w->session().grid.cells.Top); };

    for (int code : {9, 10, 11}) {
        SCOPED_TRACE(code);
        choose(code);
        EXPECT_TRUE(pages->isTabVisible(1));
        EXPECT_EQ(pages->currentIndex(), 1);
        ASSERT_FALSE(view->picture().isNull());
        const QRectF shown = view->shownRect();
        // A loop off the centre (the kaleidoscope copies it round the centre).
        const QPoint centre = (shown.topLeft() + QPointF(shown.width() * 0.3, shown.height() * 0.3)).toPoint();
        drawStroke(view, loop(centre, int(shown.width() * 0.12)));
        EXPECT_EQ(geometry::boardState(w->session()).StrokeCount(), 36);
        // The stroke was submitted: the line picture's regions are the cells.
        if (code == 9) {
            EXPECT_GE(cells(), 8 + 1); // eight copies of the loop, and the rest of the board
        } else if (code == 10) {
            EXPECT_GE(cells(), 2);
        }
        w->handleAction({QStringLiteral("UpdateBtn"), ControlAction::Click, 0, {}});
        ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
        EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(pages->currentIndex(), 0); // the result in front again
        EXPECT_GE(cells(), code == 11 ? 40 : 2) << "the cells follow the stroke"; // 11: a loop per tile
        const QImage result = w->viewer().picture();
        ASSERT_FALSE(result.isNull());
    }

    // The generator: one closed decagon in slot 1, tiled 4 x 4 and more.
    w->handleAction({QStringLiteral("PatternBox"), ControlAction::Change, 14, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    for (const auto &[name, value] : std::vector<std::pair<const char *, double>>{
             {"PatBox1", 2}, {"LenBar1", 20}, {"IntBar1", 0}, {"DensBar", 4}})
        w->session().controls.setValueSilently(QString::fromLatin1(name), value);
    w->handleAction({QStringLiteral("CBPat1"), ControlAction::SetChecked, 1, {}});
    w->handleAction({QStringLiteral("UpdateBtn"), ControlAction::Click, 0, {}});
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(geometry::boardState(w->session()).tiles, 121);
    EXPECT_GE(cells(), 10); // the decagons inside the kept part of the square
}

// Each stroke is one undo step: Ctrl+Z takes back the last stroke (once the mode change itself), and redo
// brings mode and drawing back. Once Ctrl+Z after a stroke jumped to the previous mode and redo lost the
// drawing.
TEST_F(MainWindowTest, EachStrokeOnABoardIsOneUndoStep)
{
    auto w = start();
    w->activateWindow();
    w->handleAction({QStringLiteral("Automatic"), ControlAction::SetChecked, 0, {}});
    auto *view = w->findChild<BoardView *>(QStringLiteral("DrawImage"));
    ASSERT_NE(view, nullptr);
    const auto strokes = [&] { return geometry::boardState(w->session()).strokes.size(); };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(w.get(), k, m);
        ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    };
    for (int code : {9, 10, 11}) {
        SCOPED_TRACE(code);
        chooseMode(*w, 0);
        chooseMode(*w, code);
        ASSERT_EQ(w->session().grid.GeometryType, code);
        const QRectF shown = view->shownRect();
        const QPoint a = (shown.topLeft() + QPointF(shown.width() * 0.3, shown.height() * 0.3)).toPoint();
        const QPoint b = (shown.topLeft() + QPointF(shown.width() * 0.6, shown.height() * 0.4)).toPoint();
        const size_t before = strokes();
        drawStroke(view, loop(a, int(shown.width() * 0.1)));
        drawStroke(view, loop(b, int(shown.width() * 0.1)));
        ASSERT_EQ(strokes(), before + 2);

        key(Qt::Key_Z);
        EXPECT_EQ(w->session().grid.GeometryType, code);
        EXPECT_EQ(strokes(), before + 1);
        // The result the board showed with one stroke comes back with it.
        EXPECT_FALSE(child<QLabel>(*w, "StatusPanel")->text().contains(QStringLiteral("Out of date")));
        key(Qt::Key_Z);
        EXPECT_EQ(w->session().grid.GeometryType, code);
        EXPECT_EQ(strokes(), before);
        key(Qt::Key_Z);
        EXPECT_EQ(w->session().grid.GeometryType, 0);

        key(Qt::Key_Y);
        EXPECT_EQ(w->session().grid.GeometryType, code);
        key(Qt::Key_Y);
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(strokes(), before + 2);
        EXPECT_EQ(geometry::boardState(w->session()).StrokeCount() > 0, true);
    }
}

} // namespace
} // namespace tg::test
