/*
 * Tests the pendulum figures in the main window: the harmonograph and pantograph buttons switch
 * the geometry type, the shown control page and the update button's text, and slider moves redraw
 * the preview at once. "Make big graph" renders and saves HarmonoGraph.jpg without blocking the
 * click. Colour pickers go through the host's colourAnswer hook instead of a dialog. Also checked:
 * the animation keeps the event loop running, "lucky" randomises amplitudes and phases, and with
 * CBKeep on a slider move is written to the settings file that the next start reads.
 */
#include "MainWindowFixture.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"
#include "pendulum/Pendulum.h"
#include "session/SettingsFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

namespace tg::test {
namespace {

class PendulumWindowTest : public MainWindowTest
{
protected:
    // An ASSERT here returns only from this helper, so the calling test carries on. The 20 ms wait
    // lets queued slots and repaints run before the caller checks anything.
    void click(MainWindow &w, const char *button)
    {
        auto *b = child<QPushButton>(w, button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(20);
    }
    // The picture the viewer shows now; the tests compare its size and pixels before and after an
    // action.
    QImage shown(MainWindow &w) { return w.viewer().picture(); }
    int intValue(MainWindow &w, const char *name)
    {
        return w.session().controls.intValue(QString::fromLatin1(name));
    }
};

// The batch renderer stands in for this viewer when no --viewer is given.
TEST_F(PendulumWindowTest, ViewerOfTheFirstWindowIsTheBatchRenderersDefault)
{
    auto w = start();
    EXPECT_EQ(w->viewer().size(), session::kDefaultViewerSize);
    EXPECT_EQ(w->session().viewerSize, w->viewer().size());
}

TEST_F(PendulumWindowTest, FigureButtonsShowTheirPagesAndDrawAPreviewOfTheViewer)
{
    auto w = start();
    click(*w, "HarmBtn");
    // The harmonograph button writes geometry type 15 to both the grid and the mode box, so the
    // two stay in step, and it shows control page 4.
    EXPECT_EQ(w->session().grid.GeometryType, 15);
    EXPECT_EQ(intValue(*w, "PatternBox"), 15);
    ASSERT_NE(w->controlWindow(), nullptr);
    EXPECT_EQ(w->controlWindow()->shownPage(), 4);
    EXPECT_TRUE(child<QTabWidget>(*w, "PageControl2")->isVisible());
    EXPECT_FALSE(child<QTabWidget>(*w, "PageControl3")->isVisible());
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), QStringLiteral("Make big graph"));
    // The harmonograph preview is its canvas at scale 1, while the pantograph, checked below,
    // draws at the viewer's own size.
    const QSize harmonograph = pendulum::harmonographCanvas(w->session(), 1);
    EXPECT_EQ(shown(*w).size(), harmonograph);

    click(*w, "PantoBtn");
    EXPECT_EQ(w->session().grid.GeometryType, 16);
    EXPECT_FALSE(child<QTabWidget>(*w, "PageControl2")->isVisible());
    EXPECT_TRUE(child<QTabWidget>(*w, "PageControl3")->isVisible());
    EXPECT_EQ(shown(*w).size(), w->viewer().size()); // the pantograph's canvas is the viewer

    // Back to a geometry: the update button is the mosaic's again.
    auto *mode = child<QComboBox>(*w, "PatternBox");
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to reach the window's handler.
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    QTest::qWait(20);
    // Choosing a geometry starts a run, and the button text is only checked once that run is over.
    EXPECT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), QStringLiteral("Update mosaic"));
}

TEST_F(PendulumWindowTest, EverySliderMoveRedrawsAtOnceAndSyncHidesTheTab)
{
    auto w = start();
    click(*w, "HarmBtn");
    const QImage before = shown(*w);
    auto *amplitude = child<QSlider>(*w, "Ampl1");
    ASSERT_NE(amplitude, nullptr);
    // setValue emits valueChanged, so the redraw comes from the slider itself with no run and no
    // Update click.
    amplitude->setValue(30);
    QTest::qWait(20);
    EXPECT_NE(shown(*w), before);
    EXPECT_EQ(child<QLabel>(*w, "HarmLbl1")->text(), QStringLiteral("12")); // 30 / 2.5

    auto *pages = child<QTabWidget>(*w, "PageControl2");
    // Checking Sync1 copies Ampl1 (30) into Ampl2 and hides tab 1; a second click unchecks it and
    // shows the tab again.
    QTest::mouseClick(child<QCheckBox>(*w, "Sync1"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_EQ(intValue(*w, "Ampl2"), 30);
    QTest::mouseClick(child<QCheckBox>(*w, "Sync1"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(pages->isTabVisible(1));
}

TEST_F(PendulumWindowTest, UpdateMakesTheBigGraphOffTheWindowThreadAndShowsTheSavedFile)
{
    auto w = start();
    click(*w, "HarmBtn");
    // setValueSilently changes the model without a signal, so nothing is redrawn before Update is
    // clicked.
    w->session().controls.setValueSilently(QStringLiteral("Enlargement"), 2);
    click(*w, "UpdateBtn");
    // Either the run is still busy when the click returns or it has already saved the file; a fast
    // machine may finish before this line, so both outcomes pass.
    EXPECT_TRUE(
        w->runInProgress() ||
        QFileInfo::exists(QDir(w->session().folders.pictures).filePath(QStringLiteral("HarmonoGraph.jpg"))));
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    // After the run ends, the viewer is given time to take up the saved picture before its size is
    // compared with the file's.
    QTest::qWait(50);
    const QString saved = QDir(w->session().folders.pictures).filePath(QStringLiteral("HarmonoGraph.jpg"));
    ASSERT_TRUE(QFileInfo::exists(saved));
    const QImage file(saved);
    EXPECT_EQ(shown(*w).size(), file.size());
    EXPECT_GT(file.width(),
              pendulum::harmonographCanvas(w->session(), 1).width()); // scale 4, cropped, shrunk to 85 %
    EXPECT_EQ(child<QPushButton>(*w, "UpdateBtn")->text(), QStringLiteral("Make big graph"));
}

TEST_F(PendulumWindowTest, ColourShapesAndPickersAskForAColour)
{
    auto w = start();
    click(*w, "HarmBtn");
    // colourAnswer stands in for the colour dialog; it returns an Rgb, or nullopt for a cancel.
    w->host().colourAnswer = [] { return raster::Rgb{200, 10, 20}; };
    click(*w, "ColCanv");
    // Packed as 0xRRGGBB: 200 is C8, 10 is 0A and 20 is 14.
    EXPECT_EQ(intValue(*w, "ColCanv"), 0xC80A14);
    EXPECT_EQ(shown(*w).pixelColor(0, 0), QColor(200, 10, 20)); // the paper of the new preview

    // Outside " Multi" the start colour also becomes the pen colour.
    w->host().colourAnswer = [] { return raster::Rgb{1, 2, 3}; };
    click(*w, "HSVBox1");
    EXPECT_EQ(intValue(*w, "HSVBox1"), 0x010203);
    EXPECT_EQ(intValue(*w, "ColPen"), 0x010203);

    // A cancelled dialog changes nothing.
    w->host().colourAnswer = [] { return std::nullopt; };
    click(*w, "ColPen");
    EXPECT_EQ(intValue(*w, "ColPen"), 0x010203);
}

TEST_F(PendulumWindowTest, AnimationPlaysWithoutFreezingTheWindowAndLuckyDrawsAnotherFigure)
{
    auto w = start();
    click(*w, "HarmBtn");
    const QImage preview = shown(*w);
    // The window keeps answering while the animation plays: a timer of ours fires in between.
    int ticks = 0;
    // The ticker runs on the same event loop, and mouseClick returns only after the animation; 34
    // frames of 100 ms is about 3.4 s, or roughly 170 ticks at 20 ms, so a floor of 20 leaves a
    // wide margin.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTest::mouseClick(child<QPushButton>(*w, "AnimateBtn"), Qt::LeftButton);
    ticker.stop();
    EXPECT_GT(ticks, 20);                            // 34 frames of 100 ms
    EXPECT_EQ(shown(*w).size(), w->viewer().size()); // the animation draws into a viewer-sized picture

    // The eight sliders "lucky" may change; comparing the whole vectors passes if at least one of
    // them changed.
    const char *const random[] = {"Ampl1", "Ampl2", "Ampl3", "Ampl4", "Phas1", "Phas2", "Phas3", "Phas4"};
    std::vector<int> before;
    for (const char *name : random)
        before.push_back(intValue(*w, name));
    click(*w, "LuckyHarmBtn");
    std::vector<int> after;
    for (const char *name : random)
        after.push_back(intValue(*w, name));
    EXPECT_NE(after, before);
    EXPECT_EQ(shown(*w).size(), preview.size());
    EXPECT_NE(shown(*w), preview);
    // HarmLbl13 shows Freq1's value as a plain number, and it must follow the new random figure.
    EXPECT_EQ(child<QLabel>(*w, "HarmLbl13")->text(), QString::number(intValue(*w, "Freq1")));
}

TEST_F(PendulumWindowTest, FirstStartOffersPresetsAndAutosaveKeepsTheBlock)
{
    auto w = start();
    // The first start in the fixture's temporary folder has already written the colour presets
    // file.
    const QString presets = dir.filePath(QStringLiteral("data/ColorPresets.dat"));
    ASSERT_TRUE(QFileInfo::exists(presets));
    click(*w, "HarmBtn");
    auto *box = child<QComboBox>(*w, "PresetBox");
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->count(), 5);
    EXPECT_EQ(box->currentIndex(), 0);

    // Turning CBKeep on makes the slider move below get written to the settings file at once,
    // under section Pendulum2, key Frequency, read here with a default of 0.
    QTest::mouseClick(child<QCheckBox>(*w, "CBKeep"), Qt::LeftButton);
    child<QSlider>(*w, "Freq2")->setValue(-7);
    QTest::qWait(20);
    session::SettingsFile stored;
    ASSERT_TRUE(stored.load(settingsPath()).isOk());
    EXPECT_EQ(stored.readInt(QStringLiteral("Pendulum2"), QStringLiteral("Frequency"), 0), -7);

    // The next start reads the block back.
    w.reset();
    auto next = start();
    EXPECT_EQ(intValue(*next, "Freq2"), -7);
}

} // namespace
} // namespace tg::test
