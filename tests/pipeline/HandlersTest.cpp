/*
 * Drives the mosaic event handlers through simulated user actions on a session fixture. The update
 * button starts a run or aborts one in progress, output-size controls start a run only once a
 * picture is loaded, the rim box reloads the source without a run, and check boxes changed from
 * code fire their handlers. The fixture wires the handlers once in its constructor, so every
 * control the tests touch already dispatches to them. A last check makes sure the default text
 * font resolves to an expected face.
 */
#include "SessionFixture.h"
#include "pipeline/MosaicHandlers.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;

class HandlersTest : public SessionTest
{
protected:
    // The wiring runs before each test body, so a userClick or userSetValue below reaches the
    // handlers instead of only storing the value.
    HandlersTest() { pipeline::wireMosaicHandlers(session); }
};

TEST_F(HandlersTest, UpdateButtonRunsWhenIdleAndAbortsARunningRun)
{
    loadSource(Picture(300, 200, Rgb{7, 8, 9}));
    int events = 0;
    int cellsWhenClicked = -1;
    // The run calls this hook while processing events; counting calls lets a test act at a fixed
    // point inside a run that is still going.
    session.run->onProcessEvents = [&] {
        // Halfway through the quads, the user presses the button again.
        if (++events == 400) {
            // The number of cells done at that moment must be above zero, which shows the second
            // click really came during a run.
            cellsWhenClicked = session.grid.cells.Top;
            session.controls.userClick(QStringLiteral("UpdateBtn"));
        }
    };
    session.controls.userClick(QStringLiteral("UpdateBtn"));
    ASSERT_GT(cellsWhenClicked, 0);
    EXPECT_TRUE(session.abortRequested());
    EXPECT_FALSE(session.Busy);
    EXPECT_FALSE(session.updateButtonAborts);
    EXPECT_FALSE(session.ResultBitmap.isEmpty());

    // The next click starts a fresh, complete run.
    session.run->onProcessEvents = nullptr;
    session.controls.userClick(QStringLiteral("UpdateBtn"));
    EXPECT_FALSE(session.abortRequested());
    // A complete run leaves Top at (NodeCountX - 1) squared; for example, 10 nodes across give 81.
    EXPECT_EQ(session.grid.cells.Top, (session.grid.NodeCountX - 1) * (session.grid.NodeCountX - 1));
}

TEST_F(HandlersTest, OutputSizeChangesRunOnceAPictureIsLoaded)
{
    session.FormReady = true;
    session.controls.userSetValue(QStringLiteral("PaperBox"), 1);
    EXPECT_TRUE(session.ResultBitmap.isEmpty()); // no picture: sizes unchanged, no run

    loadSource(Picture(300, 200, Rgb{7, 8, 9}));
    session.controls.userSetValue(QStringLiteral("SpinEdit5"), 50);
    EXPECT_EQ(session.grid.CellSize, 50);
    EXPECT_FALSE(session.ResultBitmap.isEmpty());
    const int width = session.ResultBitmap.width();
    session.controls.userSetValue(QStringLiteral("PaperBox"), 2); // A3
    EXPECT_GT(session.ResultBitmap.width(), width);
}

TEST_F(HandlersTest, RimBoxReloadsThePictureWithoutARun)
{
    set("NoRim", 0);
    loadSource(Picture(300, 150, Rgb{7, 8, 9}));
    EXPECT_EQ(session.SourceBitmap.height(), 150);
    // The rim width is derived from the picture's size. The source gets a new height, and the
    // result stays empty because no run followed.
    session.controls.userClick(QStringLiteral("NoRim"));
    EXPECT_EQ(session.RimWidth, 8); // Round(300 * 4 / 150)
    EXPECT_NE(session.SourceBitmap.height(), 150);
    EXPECT_TRUE(session.ResultBitmap.isEmpty());
}

TEST_F(HandlersTest, CheckBoxesChangedFromCodeFireTheirHandlers)
{
    session.grid.GeometryType = 5;
    session.controls.setChecked(QStringLiteral("ApplyShade"), true);
    EXPECT_TRUE(session.controls.at(QStringLiteral("LabelP3")).visible);
    session.controls.setChecked(QStringLiteral("ApplyShade"), false);
    EXPECT_FALSE(session.controls.at(QStringLiteral("LabelP3")).visible);
}

TEST(TextFontTest, DefaultTextFontHasAMetricCompatibleFace)
{
    // The text pattern's default font must render the same everywhere: either the
    // face itself or its metric-compatible stand-in has to be installed.
    const QFontInfo info(QFont(QStringLiteral("Arial"), 120));
    EXPECT_TRUE(info.family() == QStringLiteral("Arial") ||
                info.family() == QStringLiteral("Liberation Sans"))
        << info.family().toStdString();
}

} // namespace
} // namespace tg::test
