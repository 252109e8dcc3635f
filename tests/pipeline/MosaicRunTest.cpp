#include "SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ColourMatching.h"
#include "raster/Canvas.h"
#include "session/RegionLabelling.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;
using session::RunSender;

class MosaicRunTest : public SessionTest
{
};

TEST_F(MosaicRunTest, LandscapeA5Grid30CropsToTheGridAndTrimsOnePixel)
{
    set("NoRim", 0);
    loadSource(Picture(1200, 900, Rgb{10, 20, 30}));
    set("PaperBox", 0);
    set("SpinEdit5", 30);
    render();
    const auto &g = session.grid;
    EXPECT_EQ(g.GridCols, 37);
    EXPECT_EQ(g.GridRows, 28);
    EXPECT_EQ(g.NodeCountX, 38);
    EXPECT_EQ(g.CanvasWidth, 1140);
    EXPECT_EQ(g.CanvasHeight, 1140);
    EXPECT_EQ(session.CropRect.Left, 0);
    EXPECT_EQ(session.CropRect.Top, 139);
    EXPECT_EQ(session.CropRect.Right, 1140);
    EXPECT_EQ(session.CropRect.Bottom, 1002);
    EXPECT_EQ(session.ResultBitmap.width(), 1139);
    EXPECT_EQ(session.ResultBitmap.height(), 862);
    EXPECT_EQ(g.cells.Top, 37 * 37);
}

TEST_F(MosaicRunTest, OutputGridFollowsPaperSideAndPictureShape)
{
    struct Case
    {
        int w, h, paper, cell, cols, rows;
    };
    const Case cases[] = {
        {1200, 900, 0, 30, 37, 28}, // landscape: long side across, columns reduced
        {600, 600, 0, 20, 42, 42},  // square counts as portrait: short side across, rows reduced
        {400, 800, 0, 20, 30, 61},  // portrait: columns reduced, 30.5 rounds to even
        {1000, 5, 0, 20, 61, 1},    // so flat that the rows would round to 0
    };
    for (const Case &c : cases) {
        core::CoreSession s;
        s.SourceBitmap = Picture(c.w, c.h);
        s.controls.setValueSilently(QStringLiteral("PaperBox"), c.paper);
        s.controls.setValueSilently(QStringLiteral("SpinEdit5"), c.cell);
        pipeline::SetBasicSize(s); // the window is not ready: no run
        EXPECT_EQ(s.grid.GridCols, c.cols) << c.w << "x" << c.h;
        EXPECT_EQ(s.grid.GridRows, c.rows) << c.w << "x" << c.h;
        EXPECT_TRUE(s.ResultBitmap.isEmpty());
    }
}

TEST(SizeTextTest, SwitchesFormatAtTenAndAThousand)
{
    EXPECT_EQ(pipeline::sizeText(9.99f), QStringLiteral("10.0 MB"));
    EXPECT_EQ(pipeline::sizeText(9.94f), QStringLiteral("9.9 MB"));
    EXPECT_EQ(pipeline::sizeText(10.0f), QStringLiteral(" 10 MB"));
    EXPECT_EQ(pipeline::sizeText(999.4f), QStringLiteral("999 MB"));
    EXPECT_EQ(pipeline::sizeText(1000.0f), QStringLiteral("1.00 GB"));
}

TEST_F(MosaicRunTest, NoSizeBeforeAnyPictureAndNoRunBeforeTheWindowIsReady)
{
    pipeline::SetBasicSize(session);
    EXPECT_EQ(session.grid.CellSize, 0);
    session.FormReady = true;
    pipeline::CreateMosaic(session, RunSender::UpdateButton);
    EXPECT_FALSE(session.Busy);
    EXPECT_TRUE(session.ResultBitmap.isEmpty());
}

// A one-colour picture: every cell whose seed lies on the picture takes exactly
// that colour and the grid lines close up, leaving no black pixel.
TEST_F(MosaicRunTest, OneColourPictureGivesOneColourCellsAndNoGridLines)
{
    const Rgb colour{200, 120, 40};
    for (int p1 : {0, 60, -40}) {
        set("NoRim", 0);
        set("TrackBarP1", p1);
        loadSource(Picture(300, 200, colour));
        set("SpinEdit5", 20);
        render();
        const Picture &r = session.ResultBitmap;
        ASSERT_FALSE(r.isEmpty());
        const int black = countColour(r, raster::kBlack);
        EXPECT_EQ(black, 0) << "P1 " << p1;
        const auto &cells = session.grid.cells;
        int checked = 0;
        for (int k = 1; k <= cells.Top; ++k) {
            const int x = cells.X[size_t(k)], y = cells.Y[size_t(k)];
            if (x >= 0 && y >= 0 && x < r.width() && y < r.height()) {
                ASSERT_EQ(r.pixel(x, y), colour) << "cell " << k << " P1 " << p1;
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
    }
}

TEST_F(MosaicRunTest, ShowGridKeepsTheBlackLines)
{
    set("NoRim", 0);
    loadSource(Picture(300, 200, Rgb{200, 120, 40}));
    set("GridShow", 1);
    render();
    const Picture &r = session.ResultBitmap;
    const int black = countColour(r, raster::kBlack);
    EXPECT_GT(black, r.width() * 5);
}

TEST_F(MosaicRunTest, WhiteGridUntickesShowGridAndLeavesWhiteLines)
{
    set("NoRim", 0);
    loadSource(Picture(300, 200, Rgb{200, 120, 40}));
    set("GridShow", 1);
    set("WhiteGrid", 1);
    render();
    EXPECT_FALSE(session.controls.checked(QStringLiteral("GridShow")));
    const Picture &r = session.ResultBitmap;
    const int white = countColour(r, raster::kWhite);
    EXPECT_GT(white, r.width() * 5);
}

TEST_F(MosaicRunTest, FrameOnlyShowsTheWireFrame)
{
    set("NoRim", 0);
    loadSource(Picture(300, 200, Rgb{200, 120, 40}));
    set("FrameOnly", 1);
    render();
    const Picture &r = session.ResultBitmap;
    // Cropped but not matched or trimmed: only black lines on white.
    EXPECT_EQ(r.width(), session.CropRect.Right - session.CropRect.Left);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            ASSERT_TRUE(r.pixel(x, y) == raster::kWhite || r.pixel(x, y) == raster::kBlack);
}

TEST_F(MosaicRunTest, RunRestoresTheButtonAndShowsReady)
{
    loadSource(Picture(120, 80, Rgb{1, 2, 3}));
    QStringList captions;
    session.run->onProcessEvents = [&] {
        captions << session.controls.at(QStringLiteral("UpdateBtn")).caption;
    };
    render();
    EXPECT_TRUE(captions.contains(session.texts.message(5)));
    EXPECT_EQ(session.controls.at(QStringLiteral("UpdateBtn")).caption, session.texts.caption(4));
    EXPECT_EQ(session.controls.at(QStringLiteral("StatusPanel")).caption,
              QStringLiteral(" ") + session.texts.message(10));
    EXPECT_FALSE(session.Busy);
}

TEST_F(MosaicRunTest, RunRequestedDuringARunIsIgnored)
{
    loadSource(Picture(120, 80, Rgb{1, 2, 3}));
    int nested = 0;
    session.run->onProcessEvents = [&] {
        const int before = session.grid.cells.Top;
        pipeline::CreateMosaic(session, RunSender::UpdateButton);
        nested += session.grid.cells.Top != before;
    };
    render();
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(session.Busy);
}

// Abort at the n-th chance the run gives the window; the run still ends in
// idle with its partial result shown, and with AutoSave ticked it is saved.
TEST_F(MosaicRunTest, AbortStopsTheRunAndKeepsThePartialResult)
{
    set("NoRim", 0);
    loadSource(Picture(400, 300, Rgb{90, 60, 30}));
    set("AutoSave", 1);
    set("SpinEdit5", 40);

    struct Recorder : session::Host
    {
        int shown = 0;
        void showResult(const Picture &) override { ++shown; }
    } host;
    session.host = &host;

    // Count the chances a whole run gives, then abort at points spread over it.
    int total = 0;
    session.run->onProcessEvents = [&] { ++total; };
    render();
    const int fullCells = session.grid.cells.Top;
    ASSERT_GT(total, 50);

    for (int abortAt : {3, total / 4, total / 2, total - 3}) {
        int count = 0;
        session.run->onProcessEvents = [&] {
            if (++count == abortAt)
                pipeline::AbortCreate(session);
        };
        host.shown = 0;
        QFile::remove(QDir(session.folders.pictures).filePath(QStringLiteral("Result.jpg")));
        render();
        EXPECT_FALSE(session.Busy);
        EXPECT_EQ(host.shown, 1) << abortAt;
        EXPECT_LT(count, total) << abortAt;
        EXPECT_EQ(session.controls.at(QStringLiteral("UpdateBtn")).caption, session.texts.caption(4));
        EXPECT_TRUE(QFile::exists(QDir(session.folders.pictures).filePath(QStringLiteral("Result.jpg"))));
        EXPECT_LE(session.grid.cells.Top, fullCells);
        // The partial picture is shown, and the status bar says it is not finished instead of "Ready".
        EXPECT_TRUE(session.controls.at(QStringLiteral("StatusPanel")).caption.contains(QStringLiteral("Unfinished (aborted)")))
            << abortAt;
    }
}

TEST_F(MosaicRunTest, FailureInsideARunEndsItCleanlyWithAMessage)
{
    loadSource(Picture(400, 300, Rgb{90, 60, 30}));
    struct Recorder : session::Host
    {
        QStringList errors;
        void showMessage(session::MessageType type, const QString &text) override
        {
            if (type == session::MessageType::Error)
                errors << text;
        }
    } host;
    session.host = &host;

    // An allocation failure, then any other failure, at points spread over the run.
    int total = 0;
    session.run->onProcessEvents = [&] { ++total; };
    render();
    for (int failAt : {1, total / 3, total - 1}) {
        for (bool outOfMemory : {true, false}) {
            int count = 0;
            session.run->onProcessEvents = [&] {
                if (++count == failAt) {
                    if (outOfMemory)
                        throw std::bad_alloc();
                    throw std::runtime_error("disk on fire");
                }
            };
            host.errors.clear();
            render();
            EXPECT_FALSE(session.Busy) << failAt;
            EXPECT_FALSE(session.updateButtonAborts) << failAt;
            EXPECT_EQ(session.controls.at(QStringLiteral("UpdateBtn")).caption, session.texts.caption(4));
            ASSERT_EQ(host.errors.size(), 1) << failAt;
            EXPECT_TRUE(host.errors[0].contains(outOfMemory ? QStringLiteral("not enough memory")
                                                            : QStringLiteral("disk on fire")))
                << host.errors[0].toStdString();
            EXPECT_EQ(session.lastNotice, host.errors[0]);
        }
    }
    // The next run goes through.
    session.run->onProcessEvents = nullptr;
    render();
    EXPECT_TRUE(session.lastNotice.isEmpty());
    EXPECT_FALSE(session.ResultBitmap.isEmpty());
}

TEST_F(MosaicRunTest, FirstRunCentresWhereLaterRunsOfTheSameSettingsDo)
{
    // The batch renderer makes one run; it must put the centre where the window's second run does.
    struct Case
    {
        int width, height;
        bool frameOnly;
    };
    for (const Case c : {Case{400, 300, false}, Case{300, 400, false}, Case{500, 200, true}}) {
        session.ResultBitmap = {}; // no earlier result
        loadSource(Picture(c.width, c.height, Rgb{90, 60, 30}));
        session.grid.GeometryType = 1; // circular: its centre moves with P3 and P4
        geometry::applyGeometrySetup(session, 1);
        set("TrackBarP3", 30);
        set("TrackBarP4", -20);
        set("FrameOnly", c.frameOnly);
        render();
        const int firstX = session.grid.CentreOffsetX, firstY = session.grid.CentreOffsetY;
        render();
        EXPECT_EQ(session.grid.CentreOffsetX, firstX) << c.width << " x " << c.height;
        EXPECT_EQ(session.grid.CentreOffsetY, firstY) << c.width << " x " << c.height;
        EXPECT_NE(firstX, 0);
    }
}

TEST_F(MosaicRunTest, AbortInTheGeneratorLeavesTheCellsRecordedSoFar)
{
    set("NoRim", 0);
    loadSource(Picture(400, 300, Rgb{90, 60, 30}));
    int quads = 0;
    // The generator polls the abort flag after every node; stop it part way.
    session.run->onProcessEvents = [&] {
        if (session.controls.at(QStringLiteral("StatusPanel")).caption.contains(session.texts.message(11)) &&
            ++quads == 1)
            session.run->requestAbort();
    };
    render();
    EXPECT_EQ(session.grid.cells.Top, 0);
    EXPECT_FALSE(session.Busy);
    // The partial picture is not called ready.
    const QString status = session.controls.at(QStringLiteral("StatusPanel")).caption;
    EXPECT_TRUE(status.contains(QStringLiteral("Unfinished (aborted)"))) << status.toStdString();
    EXPECT_NE(status, QLatin1Char(' ') + session.texts.message(10));
}

// "Apply mask" without a loaded mask takes the first picture of the masks folder; one that cannot be read
// is named in a warning and the pieces are laid without it.
TEST_F(MosaicRunTest, BrokenGlassMaskThatCannotBeReadIsSaidAndLeftOut)
{
    struct Recorder : session::Host
    {
        void showMessage(session::MessageType, const QString &text) override { messages << text; }
        QStringList messages;
    } host;
    session.host = &host;
    loadSource(Picture(120, 80, Rgb{1, 2, 3}));
    render();
    session.folders.masks = dir.filePath(QStringLiteral("masks"));
    QDir().mkpath(session.folders.masks);
    QFile broken(QDir(session.folders.masks).filePath(QStringLiteral("a-broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n not really");
    broken.close();
    set("FrameBox", 1);
    session.grid.GeometryType = 13;
    pipeline::CreateMosaic(session, RunSender::UpdateButton);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("a-broken.png"))) << host.messages[0].toStdString();
    EXPECT_GT(pipeline::brokenGlassFacts(session).pieces, 0);
    EXPECT_FALSE(session.ResultBitmap.isEmpty());
}

// The smart grid and the broken glass make their result themselves: no grid phase, no crop, no matching.
TEST_F(MosaicRunTest, SmartGridAndBrokenGlassMakeTheirOwnResult)
{
    loadSource(Picture(120, 80, Rgb{1, 2, 3}));
    render();
    set("RandBar", 0); // the pieces in their grid places, without shadows
    for (int code : {12, 13}) {
        SCOPED_TRACE(code);
        session.grid.GeometryType = uint8_t(code);
        session.CropRect = {};
        pipeline::CreateMosaic(session, RunSender::UpdateButton);
        EXPECT_TRUE(session.lastNotice.isEmpty()) << session.lastNotice.toStdString();
        EXPECT_FALSE(session.Busy);
        EXPECT_EQ(session.CropRect.Right, 0); // nothing cropped
        ASSERT_FALSE(session.ResultBitmap.isEmpty());
        EXPECT_EQ(session.ResultBitmap.pixel(session.ResultBitmap.width() / 2, session.ResultBitmap.height() / 2),
                  (Rgb{1, 2, 3}));
    }
}

TEST_F(MosaicRunTest, ColorizeCountsWhiteRegionsInRowOrder)
{
    Picture drawing(40, 30, raster::kWhite);
    raster::Canvas c(drawing);
    c.setPen(raster::kBlack);
    c.line(20, 0, 20, 30);  // left and right halves
    c.line(20, 15, 40, 15); // the right half split in two
    c.line(0, 29, 41, 29);  // bottom row black
    session.ResultBitmap = drawing;
    session.grid.CanvasWidth = 40;
    session.grid.CanvasHeight = 30;
    Picture target = drawing;
    session::Colorize(session, target);
    const auto &cells = session.grid.cells;
    ASSERT_EQ(cells.Top, 3);
    EXPECT_EQ(QPoint(cells.X[1], cells.Y[1]), QPoint(0, 0));
    EXPECT_EQ(QPoint(cells.X[2], cells.Y[2]), QPoint(21, 0));
    EXPECT_EQ(QPoint(cells.X[3], cells.Y[3]), QPoint(21, 16));

    Picture allBlack(10, 10, raster::kBlack);
    session.ResultBitmap = allBlack;
    session::Colorize(session, allBlack);
    EXPECT_EQ(session.grid.cells.Top, 0);
}

TEST_F(MosaicRunTest, ColorizeTerminatesWhenALightPatternColourIsWhite)
{
    // The light scheme can draw pure white; such a region must still be counted once.
    Picture drawing(6, 6, raster::kWhite);
    session.ResultBitmap = drawing;
    set("Colorspin", 3);
    session.random.seed(1);
    int regions = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        session::Colorize(session, drawing);
        regions = std::max(regions, int(session.grid.cells.Top));
    }
    EXPECT_EQ(regions, 1);
}


class GeneratorRunTest : public SessionTest
{
};

TEST_F(GeneratorRunTest, AGeneratorWithoutASlotSaysSoInsteadOfReady)
{
    set("NoRim", 0);
    set("SpinEdit5", 50);
    loadSource(raster::Picture(64, 48, raster::Rgb{40, 90, 160}));
    geometry::applyGeometrySetup(session, 14);
    for (int k = 1; k <= 6; ++k)
        set(qPrintable(QStringLiteral("CBPat%1").arg(k)), 0);
    pipeline::createMosaicNow(session, session::RunSender::UpdateButton);
    const QString status = session.controls.at(QStringLiteral("StatusPanel")).caption;
    EXPECT_TRUE(status.contains(QStringLiteral("No shape slot"))) << status.toStdString();

    set("CBPat2", 1);
    pipeline::createMosaicNow(session, session::RunSender::UpdateButton);
    EXPECT_EQ(session.controls.at(QStringLiteral("StatusPanel")).caption,
              QLatin1Char(' ') + session.texts.message(10));
}

} // namespace
} // namespace tg::test
