/*
 * Tests the smart-grid geometry. blockIsEven decides whether one square block of a picture is even
 * under a colour threshold. AnalyseSmartGrid fills the state read through smartGridState,
 * including the count of blocks kept at each level, and SubmitSmartGrid also renders ResultBitmap.
 * The fixture saves each test picture as a PNG in a temporary folder and loads it, so load or
 * loadPhoto must run before any analysis. Sliders are changed silently through set. The last test
 * runs the command-line renderer and reads the per-level block counts from its JSON output.
 */
#include "geometry/SmartGrid.h"

#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/Canvas.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "support/CliRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

namespace tg::geometry {
namespace {

// Points the session's picture and temporary folders into a fresh temporary directory, so each
// test writes only inside it.
class SmartGridTest : public ::testing::Test
{
protected:
    SmartGridTest()
    {
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        session.folders.temporary = dir.filePath(QStringLiteral("temp"));
    }
    void load(const raster::Picture &picture)
    {
        // The counter gives every loaded picture its own file name, p1.png, p2.png and so on, so a
        // second load in one test does not reuse the first file.
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(++files));
        ASSERT_TRUE(raster::writePictureFile(path, picture).isOk());
        session.PicturePath = path;
        session.Busy = true; // sizes only
        ASSERT_TRUE(pipeline::LoadPicture(session).isOk());
        session.Busy = false;
    }
    void loadPhoto()
    {
        // Uses the built-in picture Picture0 rather than a flat one, so a stricter accuracy has
        // detail to split into more blocks.
        ASSERT_TRUE(pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0")).isOk());
        session.Busy = true;
        ASSERT_TRUE(pipeline::LoadPicture(session).isOk());
        session.Busy = false;
    }
    void set(const char *name, int value) { session.controls.setValueSilently(QString::fromLatin1(name), value); }
    int total() const
    {
        // Sums the block counts of all levels. The cast lets this const helper call
        // smartGridState, which is given a non-const session.
        const auto &b = smartGridState(const_cast<core::CoreSession &>(session)).blocks;
        return std::accumulate(b.begin(), b.end(), 0);
    }

    QTemporaryDir dir;
    core::CoreSession session;
    int files = 0;
};

// The arguments read as picture, x, y, block size, tolerance and threshold, as the out-of-picture
// cases below show: a 16-pixel block placed at y 8 in a 16-pixel-high picture reaches 8 rows
// beyond it.
TEST(SmartGridBlockTest, QuartersWithinTheThresholdAreEven)
{
    // A 16-pixel block whose right half differs from its left half by d in red.
    const struct
    {
        int difference, threshold;
        // A difference equal to the threshold still counts as even; one more does not, as 30/30
        // against 31/30 shows.
        bool even;
    } cases[] = {{0, 30, true}, {30, 30, true}, {31, 30, false}, {50, 50, true}, {51, 50, false}};
    for (const auto &c : cases) {
        raster::Picture p(16, 16, raster::Rgb{100, 100, 100});
        for (int y = 0; y < 16; ++y)
            for (int x = 8; x < 16; ++x)
                p.setPixel(x, y, raster::Rgb{uint8_t(100 + c.difference), 100, 100});
        EXPECT_EQ(blockIsEven(p, 0, 0, 16, 2, c.threshold), c.even) << c.difference << " " << c.threshold;
    }
    // Beyond the picture by more than t - 1 pixels: never even.
    const raster::Picture flat(16, 16, raster::kWhite);
    // 8 rows beyond is within 9 - 1 = 8, so the block is even; with tolerance 8 the limit is 7 and
    // it fails.
    EXPECT_TRUE(blockIsEven(flat, 0, 8, 16, 9, 30));   // 8 beyond, tolerance 9
    EXPECT_FALSE(blockIsEven(flat, 0, 8, 16, 8, 30));  // 8 beyond, tolerance 8
    // An empty picture has no pixels to compare, so no block in it is even.
    EXPECT_FALSE(blockIsEven(raster::Picture(), 0, 0, 8, 24, 50));
}

TEST_F(SmartGridTest, OneColourGivesEqualSquaresOfThatColour)
{
    const raster::Rgb colour{40, 120, 200};
    load(raster::Picture(600, 400, colour));
    set("CellSizeBar", 24); // the bottom row may reach beyond the picture: tolerated
    SubmitSmartGrid(session);
    const SmartGridState &st = smartGridState(session);
    // blocks is indexed by level, and index levels holds the largest blocks. Because a single
    // colour splits nothing, all across × down blocks stay at that level.
    EXPECT_EQ(st.blocks[size_t(st.levels)], st.across * st.down);
    EXPECT_EQ(total(), st.across * st.down); // nothing split
    const raster::Picture &result = session.ResultBitmap;
    // The result is sized by rendered cells, GridCols × CellSize, not by the 600-pixel source.
    ASSERT_EQ(result.width(), session.grid.GridCols * session.grid.CellSize);
    int other = 0;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            other += !(result.pixel(x, y) == colour);
    EXPECT_EQ(other, 0);
}

TEST_F(SmartGridTest, LevelsAmountAndAccuracy)
{
    loadPhoto();
    // Accuracy 1 and 5: thresholds 50 and 30, and more blocks at 5.
    set("AccuBar", 1);
    AnalyseSmartGrid(session);
    EXPECT_EQ(smartGridState(session).threshold, 50);
    const int coarse = total();
    set("AccuBar", 5);
    AnalyseSmartGrid(session);
    EXPECT_EQ(smartGridState(session).threshold, 30);
    EXPECT_GT(total(), coarse);

    // Eight levels: 3 largest blocks across below an amount of 512, 4 at 512.
    set("NestBar", 8);
    // With NestBar 8 the amount decides how many largest blocks fit across. The switch from 3 to 4
    // comes exactly at 512, and 511 still gives 3.
    for (const auto &[amount, across] : std::vector<std::pair<int, int>>{{24, 3}, {300, 3}, {511, 3}, {512, 4}}) {
        set("AmountBar", amount);
        AnalyseSmartGrid(session);
        EXPECT_EQ(smartGridState(session).across, across) << amount;
    }
}

TEST_F(SmartGridTest, BlocksBeyondTheBottomAreSplitToTheSmallest)
{
    load(raster::Picture(600, 410, raster::kWhite));
    set("CellSizeBar", 2);
    set("NestBar", 4);
    AnalyseSmartGrid(session);
    const SmartGridState &st = smartGridState(session);
    // A level-L block spans 4·2^L analysis pixels, so this checks that the bottom row of largest
    // blocks passes the analysed height.
    ASSERT_GT(st.down * 4 * (1 << st.levels), st.analysisHeight + 1); // the last row reaches beyond
    EXPECT_GT(st.blocks[1], 0);
    // Every smallest block lies in the band of the last row of largest blocks.
    const int band = (st.down - 1) * 4 * (1 << st.levels);
    // flag(X, Y, 1) marks a smallest block, which spans 8 pixels, so its top is (Y - 1) × 8. Every
    // marked block must start inside the last band.
    for (int X = 1; X <= st.columns; ++X)
        for (int Y = 1; Y <= st.rows; ++Y)
            if (st.flag(X, Y, 1)) {
                EXPECT_GE((Y - 1) * 8, band) << X << "," << Y;
            }
}

TEST_F(SmartGridTest, ExtremePicturesAndControlsAreSafe)
{
    // Covers 1×1, 1×2000 and 2000×1 pictures with every combination of extreme level, amount and
    // cell size. Only a non-empty result is checked.
    for (const QSize size : {QSize(1, 1), QSize(1, 2000), QSize(2000, 1)}) {
        load(raster::Picture(size.width(), size.height(), raster::Rgb{9, 99, 199}));
        for (int level : {2, 8})
            for (int amount : {24, 512})
                for (int cells : {2, 24}) {
                    set("NestBar", level);
                    set("AmountBar", amount);
                    set("CellSizeBar", cells);
                    SubmitSmartGrid(session);
                    EXPECT_FALSE(session.ResultBitmap.isEmpty());
                }
    }
}

TEST_F(SmartGridTest, BatchRendererGivesBlocksPerLevel)
{
    const test::CliResult r = test::runCli(
        QStringLiteral("render"),
        {QStringLiteral("--geometry"), QStringLiteral("12"), QStringLiteral("--out"),
         dir.filePath(QStringLiteral("smart.png")), QStringLiteral("--info")},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray blocks = QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("Blocks")).toArray();
    // --info prints JSON whose Blocks array holds one count per level.
    ASSERT_EQ(blocks.size(), 3); // three levels by default
    int sum = 0;
    for (const auto &b : blocks)
        sum += b.toInt();
    // More than 6 blocks over three levels means more than two per level on average.
    EXPECT_GT(sum, 3 * 2);
}

} // namespace
} // namespace tg::geometry
