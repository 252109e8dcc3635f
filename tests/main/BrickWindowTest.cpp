/*
 * Exercises the colour check list that the control binder builds for "ColorsList", and the brick
 * modes 17 and 18 in the main window. CheckListTest builds a core session, a binder whose action
 * callback appends to a vector, and a parent widget; makeList rewrites the model's items, colours
 * and ticks, then takes the binder's widget, so tests can drive the model (refresh) or the mouse
 * and count the actions that come back. BrickWindowTest uses the main-window fixture (start,
 * chooseMode, runAndWait, child) to check the brick panel's layout, ticks with undo, the export
 * actions after a run, the written lists and the zoom bar's range.
 */
#include "MainWindowFixture.h"
#include "bricks/Bricks.h"
#include "core/CoreSession.h"
#include "main/ControlBinder.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>
#include <numeric>

namespace tg::test {
namespace {

using ui::ControlAction;

// Where the check box of a row is drawn, and so where a click ticks it.
QPoint checkBoxOf(QListWidget *list, int row)
{
    // Scrolling first makes visualItemRect give an on-screen rectangle; for a row below the
    // viewport, such as row 29 of 30, the click would otherwise land outside the viewport and
    // miss.
    list->scrollToItem(list->item(row));
    const QRect r = list->visualItemRect(list->item(row));
    const QStyle *s = list->style();
    // The x is the row's left edge plus the focus frame margin and one pixel, plus half the
    // indicator width, which is the check indicator's centre; the y is the row's middle.
    const int margin = s->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return {r.left() + margin + s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) / 2, r.center().y()};
}

// Rows whose item is Checked, in ascending order, so they compare directly with expected vectors
// such as {1}.
std::vector<int> tickedRows(QListWidget *list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            rows.push_back(i);
    return rows;
}

// --- The check list on its own ---------------------------------------------------------------------

class CheckListTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so session and actions exist before the binder takes
    // session.controls and a callback that appends to actions; every ControlAction the binder
    // emits is recorded there.
    CheckListTest() : binder(session.controls, [this](const ControlAction &a) { actions.push_back(a); })
    {
        parent.resize(320, 400);
    }

    // Assumes the session already has a "ColorsList" control, since at() is used; its items become
    // "Colour 0", "Colour 1" and so on, one per colour.
    QListWidget *makeList(const std::vector<uint32_t> &colours)
    {
        session::Control &c = session.controls.at(QStringLiteral("ColorsList"));
        c.items.clear();
        for (size_t i = 0; i < colours.size(); ++i)
            c.items << QStringLiteral("Colour %1").arg(i);
        c.itemColours = colours;
        // Every row starts ticked, which is why the tests expect Qt::Checked on each item.
        c.itemChecks.assign(colours.size(), true);
        auto *list = qobject_cast<QListWidget *>(binder.widget(QStringLiteral("ColorsList"), &parent));
        // A fixed size and a shown parent give real row rectangles and pixels for visualItemRect,
        // grab and mouse clicks.
        list->setGeometry(0, 0, 320, 400);
        parent.show();
        return list;
    }

    core::CoreSession session;
    std::vector<ControlAction> actions;
    ui::ControlBinder binder;
    QWidget parent;
};

// Black text on swatches lighter than one half in HSL terms ((max + min) / 2), white on the others.
TEST_F(CheckListTest, SwatchesShowTheColourWithTextThatReadsOnIt)
{
    struct Case
    {
        uint32_t colour;
        QColor text;
    };
    // Lightness is (max + min) / 2 on 0..255, so one half is 127.5: 0xFF0000 gives (255 + 0) / 2 =
    // 127.5 and white text, 0xFF0101 gives 128 and black; 0x808080 gives 128 (black) and 0x7F7F7F
    // 127 (white).
    const Case cases[] = {
        {0x000000, Qt::white}, {0xFFFFFF, Qt::black}, {0xFF0000, Qt::white}, // exactly one half
        {0xFF0101, Qt::black},                                               // just above
        {0xFFFF00, Qt::white}, // bright to the eye, but one half in HSL
        {0x0000FF, Qt::white}, {0x808080, Qt::black}, {0x7F7F7F, Qt::white},
    };
    // Colours are taken in case order, so row i of the list matches cases[i].
    std::vector<uint32_t> colours;
    for (const Case &c : cases)
        colours.push_back(c.colour);
    QListWidget *list = makeList(colours);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), int(std::size(cases)));
    // A ground colour of no swatch, so that the swatches' edges show.
    QPalette ground = list->palette();
    ground.setColor(QPalette::Base, QColor(10, 200, 30));
    list->setPalette(ground);
    // One grab is taken up front and every pixel check below reads it.
    const QImage shown = list->viewport()->grab().toImage();
    const QStyle *style = list->style();
    // The check box's right edge measured from the row's left: the same margin as checkBoxOf plus
    // the whole indicator width.
    const int checkRight = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1 +
                           style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);

    for (int i = 0; i < list->count(); ++i) {
        // QColor::fromRgb ignores the alpha byte of the QRgb, so the 0xRRGGBB value compares as an
        // opaque colour.
        const QColor colour = QColor::fromRgb(QRgb(cases[i].colour));
        QListWidgetItem *item = list->item(i);
        EXPECT_EQ(item->background().color(), colour) << i;
        EXPECT_EQ(item->foreground().color(), cases[i].text) << i;
        EXPECT_EQ(item->checkState(), Qt::Checked) << i;

        // The swatch fills the row right of the check box; the name starts 2 pixels in.
        const QRect row = list->visualItemRect(item);
        const int y = row.top() + 2;
        // Scanning right from the check box to the first pixel in the swatch colour finds the
        // swatch's left edge.
        int left = row.left() + checkRight;
        while (left < row.right() && shown.pixelColor(left, y) != colour)
            ++left;
        // The swatch must start in the row's left half and, by the next check, still be there 6
        // pixels before its right end.
        ASSERT_LT(left, row.center().x()) << i;
        EXPECT_EQ(shown.pixelColor(row.right() - 6, row.center().y()), colour) << i;
        // ink is the first column holding text; top and bottom start inverted so the min and max
        // below shrink onto the text's rows.
        int ink = -1, top = row.bottom(), bottom = row.top();
        for (int x = left; x < row.right() - 6; ++x)
            for (int yy = row.top() + 3; yy <= row.bottom() - 3; ++yy) {
                const QColor p = shown.pixelColor(x, yy);
                // A summed RGB distance over 200 counts as text, not swatch or edge blending;
                // white text on a black swatch is 765 away.
                const int distance = std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                                     std::abs(p.blue() - colour.blue());
                if (distance > 200) {
                    if (ink < 0)
                        ink = x;
                    top = std::min(top, yy);
                    bottom = std::max(bottom, yy);
                }
            }
        ASSERT_GE(ink, 0) << "no text drawn in row " << i;
        // The text's first column must lie 2 to 4 pixels right of the swatch edge.
        EXPECT_GE(ink, left + 2) << i;
        EXPECT_LE(ink, left + 4) << i;
        EXPECT_NEAR((top + bottom) / 2.0, row.center().y(), 3) << i; // one line, in the middle
    }

    // The check boxes look alike whatever the swatch beside them (rows 0 and 1: white and black text).
    const auto checkBox = [&](int row) {
        // The strip from the row's left up to checkRight, the check box alone.
        const QRect r = list->visualItemRect(list->item(row));
        return shown.copy(r.left(), r.top(), checkRight, r.height());
    };
    // Row 0 (black swatch, white text) and row 1 (white swatch, black text) must give identical
    // check box pixels.
    EXPECT_EQ(checkBox(0), checkBox(1));

    // A selected item keeps its colour.
    list->setCurrentRow(3);
    // Row 3 is made current; a pixel near its right end must still show its own colour 0xFF0101
    // rather than a selection highlight.
    const QRect selected = list->visualItemRect(list->item(3));
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(selected.right() - 8, selected.center().y()),
              QColor::fromRgb(QRgb(cases[3].colour)));
}

TEST_F(CheckListTest, TicksReachTheHandlerAndRefreshesFireNothing)
{
    // Thirty rows so the list must scroll, which the scroll bar check further down relies on.
    QListWidget *list = makeList(std::vector<uint32_t>(30, 0x3366AA));
    session::Control &c = session.controls.at(QStringLiteral("ColorsList"));

    // From the model: the widget follows without a word back.
    c.itemChecks[2] = false;
    c.itemChecks[29] = false;
    // Refresh copies model ticks into the widget; actions staying empty shows such updates send
    // nothing back.
    binder.refresh();
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(29)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(actions.empty());

    // The user: a click on a check box says which item and its new state.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, 29));
    // Row 29 was unticked by the model, so the click ticks it and reports value 1; row 5 was
    // ticked, so it reports 0.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, QStringLiteral("ColorsList"));
    EXPECT_EQ(actions[0].kind, ControlAction::ItemChecked);
    EXPECT_EQ(actions[0].index, 29);
    EXPECT_EQ(actions[0].value, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, 5));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].index, 5);
    EXPECT_EQ(actions[1].value, 0);

    // A refresh with the same items keeps where the user scrolled to; other items start at the top.
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Only a tick changes, the items stay the same, so the refresh must keep the scroll position.
    c.itemChecks[29] = true;
    binder.refresh();
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    // New items replace the thirty rows: two rows, only the second ticked.
    c.items = QStringList{QStringLiteral("White"), QStringLiteral("Black")};
    c.itemColours = {0xFFFFFF, 0x000000};
    c.itemChecks = {false, true};
    binder.refresh();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Black"));
    EXPECT_EQ(tickedRows(list), std::vector<int>{1});
    // Still only the two clicks: neither refresh produced an action.
    EXPECT_EQ(actions.size(), 2u);
}

// --- The brick modes in the window -----------------------------------------------------------------

class BrickWindowTest : public MainWindowTest
{
protected:
    // The short wait lets queued events run before the test looks at the result.
    void click(MainWindow &w, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
        QTest::qWait(20);
    }
    QListWidget *colours(MainWindow &w) { return child<QListWidget>(w, "ColorsList"); }
    QAction *action(MainWindow &w, const char *name)
    {
        return w.findChild<QAction *>(QString::fromLatin1(name));
    }
    const std::vector<bool> &modelTicks(MainWindow &w)
    {
        return w.session().controls.at(QStringLiteral("ColorsList")).itemChecks;
    }
};

TEST_F(BrickWindowTest, BrickModesShowTheirPanelSizedToItAndTheGeometriesGetTheirsBack)
{
    auto w = start();
    click(*w, "PatternsBtn");
    ui::ControlWindow *cw = w->controlWindow();
    ASSERT_NE(cw, nullptr);
    // The size in the geometry mode, which the window must return to at the end.
    const QSize geometrySize = cw->size();

    chooseMode(*w, 17);
    EXPECT_EQ(cw->windowTitle(), QStringLiteral("LEGO & Ministeck"));
    EXPECT_EQ(cw->shownPage(), 0);
    EXPECT_TRUE(child<QGroupBox>(*w, "ColoursBox")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(*w, "DeformBox")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(*w, "PatBox")->isVisible());
    QListWidget *list = colours(*w);
    ASSERT_NE(list, nullptr);
    // Mode 17 lists 32 colours, all ticked at first.
    EXPECT_EQ(list->count(), 32);
    EXPECT_EQ(tickedRows(list).size(), 32u);
    // About twelve colours show at once and the rest scroll; the window holds the whole panel.
    const int rowHeight = list->visualItemRect(list->item(0)).height();
    // The viewport holds at least twelve rows, and the list's own scroll bar shows, so not all 32
    // rows fit.
    EXPECT_GE(list->viewport()->height(), 12 * rowHeight);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    // The panel page sits two parents below its QScrollArea; that outer area shows no scroll bar
    // and the window equals the panel's size.
    auto *scroll = qobject_cast<QScrollArea *>(cw->page(0)->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(cw->size(), cw->panelSize(0));

    // Each caption shares its row with the control it names.
    auto *grid = qobject_cast<QGridLayout *>(child<QGroupBox>(*w, "CommonBox")->layout());
    ASSERT_NE(grid, nullptr);
    const auto rowOf = [&](const char *name) {
        int row = -1, column, rows, columns;
        grid->getItemPosition(grid->indexOf(child<QWidget>(*w, name)), &row, &column, &rows, &columns);
        return row;
    };
    // Each caption and its field share a grid row; the check after the loop keeps rowOf from
    // passing by giving one row to all of them.
    for (auto [label, field] : {std::pair{"Label68", "HorSize"}, std::pair{"Label66", "BrickSize"},
                                std::pair{"Label64", "DepthSpin"}, std::pair{"Label65", "ShadeEdit"}})
        EXPECT_EQ(rowOf(label), rowOf(field)) << label;
    EXPECT_NE(rowOf("Label66"), rowOf("HorSize"));

    chooseMode(*w, 18);
    EXPECT_EQ(cw->windowTitle(), QStringLiteral("LEGO & Ministeck"));
    EXPECT_EQ(list->count(), 24);
    EXPECT_EQ(tickedRows(list).size(), 24u);

    // Back in mode 0 the colours box hides and the window returns exactly to its earlier size.
    chooseMode(*w, 0);
    EXPECT_FALSE(child<QGroupBox>(*w, "ColoursBox")->isVisible());
    EXPECT_TRUE(child<QGroupBox>(*w, "DeformBox")->isVisible());
    EXPECT_EQ(cw->size(), geometrySize);
}

TEST_F(BrickWindowTest, TicksAndRecipesChangeTheColoursInTheModelAndUndoBringsThemBack)
{
    auto w = start();
    click(*w, "PatternsBtn");
    chooseMode(*w, 17);
    QListWidget *list = colours(*w);
    ASSERT_NE(list, nullptr);

    // A real click on row 3's check box unticks it in the model as well as in the widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, 3));
    QTest::qWait(20);
    ASSERT_EQ(modelTicks(*w).size(), 32u);
    EXPECT_FALSE(modelTicks(*w)[3]);
    EXPECT_EQ(std::count(modelTicks(*w).begin(), modelTicks(*w).end(), true), 31);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);

    // Recipe 7, shades of grey.
    auto *recipes = child<QComboBox>(*w, "RecipeBox");
    ASSERT_NE(recipes, nullptr);
    // setCurrentIndex alone does not emit activated, which Qt sends only for the user's choice, so
    // the signal is emitted here.
    recipes->setCurrentIndex(7);
    emit recipes->activated(7);
    QTest::qWait(20);
    const std::vector<int> grey{0, 1, 2, 19, 20, 23};
    EXPECT_EQ(tickedRows(list), grey);
    for (size_t i = 0; i < modelTicks(*w).size(); ++i)
        EXPECT_EQ(modelTicks(*w)[i], std::count(grey.begin(), grey.end(), int(i)) == 1) << i;

    // Undo takes the recipe back, then the tick.
    action(*w, "Undo1")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(tickedRows(list).size(), 31u);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    action(*w, "Undo1")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(tickedRows(list).size(), 32u);
}

TEST_F(BrickWindowTest, ARunShowsTheBrickMosaicAndOpensTheExportsOfItsKind)
{
    auto w = start();
    const char *const exports[] = {"ExportPartsList1", "ExportOrderList1", "ExportInstructions1"};
    const auto enabled = [&] {
        std::vector<bool> on;
        for (const char *name : exports)
            on.push_back(action(*w, name)->isEnabled());
        return on;
    };
    for (const char *name : exports)
        ASSERT_NE(action(*w, name), nullptr) << name;

    struct Step
    {
        int mode;
        bool run;
        std::vector<bool> exports; // parts list, order list, instructions
    };
    // Steps run in order and state carries over, so a mode change after a run must switch the
    // exports off again until the next run.
    const Step steps[] = {
        {17, false, {false, false, false}}, // no brick mosaic yet
        {17, true, {true, true, true}},
        {18, false, {false, false, false}}, // the LEGO mosaic is no Ministeck one
        {18, true, {true, false, true}},    // order lists are LEGO's
        {0, false, {false, false, false}},
        {0, true, {false, false, false}},
    };
    for (const Step &s : steps) {
        chooseMode(*w, s.mode);
        if (s.run) {
            runAndWait(*w);
            if (s.mode >= 17) {
                const bricks::BrickState &st = bricks::state(w->session());
                ASSERT_FALSE(st.BrickPicture.isEmpty());
                // The mosaic picture's width is the column count times the cell size.
                EXPECT_EQ(st.BrickPicture.width(), st.BrickColumns * st.BrickCellSize);
                EXPECT_EQ(w->viewer().picture(), st.BrickPicture.toImage()) << s.mode;
                // The new mode said the mosaic shown was out of date; the run's mosaic is not.
                const QString status = child<QLabel>(*w, "StatusPanel")->text();
                EXPECT_FALSE(status.contains(QStringLiteral("Out of date"))) << status.toStdString();
            }
        }
        EXPECT_EQ(enabled(), s.exports) << "mode " << s.mode << (s.run ? " after a run" : "");
    }
}

TEST_F(BrickWindowTest, ExportsAskWhereAndWriteTheListsOfTheMosaicShown)
{
    auto w = start();
    chooseMode(*w, 17);
    runAndWait(*w);

    QString asked;
    QString target;
    // The save question is answered here: the suggested path is recorded and the current target
    // comes back with choice 0.
    w->host().saveAnswer = [&](const QString &start, const QStringList &) {
        asked = start;
        return std::optional<session::SaveChoice>(session::SaveChoice{target, 0});
    };
    struct Case
    {
        const char *action;
        const char *chosen;
        const char *written; // the name typed without a type gets the list's own
        const char *suggested;
        QByteArray begins;
    };
    // "parts" has no suffix, so the file written is parts.csv; "order.xml" keeps its name.
    const Case cases[] = {
        {"ExportPartsList1", "parts", "parts.csv", "LEGO parts.csv", "colour number,colour name,"},
        {"ExportOrderList1", "order.xml", "order.xml", "LEGO order list.xml", "<?xml"},
    };
    for (const Case &c : cases) {
        target = dir.filePath(QString::fromLatin1(c.chosen));
        action(*w, c.action)->trigger();
        QTest::qWait(20);
        // The suggested path lies in the session's pictures folder and carries the list's own
        // default name.
        EXPECT_EQ(QFileInfo(asked).absolutePath(), QDir(w->session().folders.pictures).absolutePath());
        EXPECT_EQ(QFileInfo(asked).fileName(), QString::fromLatin1(c.suggested));
        const QString path = dir.filePath(QString::fromLatin1(c.written));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written;
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.begins)) << bytes.left(60).toStdString();
        // The status panel names the written file with native separators.
        EXPECT_TRUE(child<QLabel>(*w, "StatusPanel")->text().contains(QDir::toNativeSeparators(path)));

        if (QByteArray(c.action) == "ExportPartsList1") {
            // The total line counts every part laid.
            const auto parts = bricks::partsList(w->session());
            const int count =
                std::accumulate(parts.begin(), parts.end(), 0,
                                [](int sum, const bricks::PartCount &p) { return sum + p.count; });
            EXPECT_GT(count, 0);
            const QList<QByteArray> lines = bytes.trimmed().split('\n');
            // With, say, five parts the file has seven lines: header, five parts, total.
            EXPECT_EQ(lines.size(), parts.size() + 2); // header, one line per part, total
            EXPECT_EQ(lines.last(), QByteArray("total,,,,,") + QByteArray::number(count) + ","); // the note column is empty
        }
    }

    // A place that cannot take the file: the message names it.
    const int messages = int(w->host().messages().size());
    // The folder does not exist, so the write fails and the message must name this path.
    target = dir.filePath(QStringLiteral("no such folder/parts.csv"));
    action(*w, "ExportPartsList1")->trigger();
    QTest::qWait(20);
    ASSERT_EQ(w->host().messages().size(), messages + 1);
    EXPECT_TRUE(w->host().messages().last().contains(QDir::toNativeSeparators(target)))
        << w->host().messages().last().toStdString();
}


TEST_F(BrickWindowTest, TheZoomBarReaches200AfterALegoRunAnd100AfterMinisteck)
{
    auto w = start();
    // The test expects the zoom bar's maximum to follow the mode of the last run: 200 after mode
    // 17, 100 after mode 18.
    auto *bar = child<QScrollBar>(*w, "ZoomBar");
    ASSERT_NE(bar, nullptr);
    chooseMode(*w, 17);
    runAndWait(*w);
    EXPECT_EQ(bar->maximum(), 200);
    chooseMode(*w, 18);
    runAndWait(*w);
    EXPECT_EQ(bar->maximum(), 100);
}

} // namespace
} // namespace tg::test
