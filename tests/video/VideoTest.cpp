/*
 * Exercises video making end to end: CreateVideo on an in-process session, the command-line
 * "video" renderer through runCli or a separate process, and reading the result back with
 * readVideoFrames or ffprobe. The fixture gives each test a session whose picture and temporary
 * folders lie in a fresh temporary directory, with a default picture loaded and the basic size
 * set; most tests then read a script into it before asking for a video. Checks cover frame counts
 * and sizes per compressor and size entry, exact lossless frames, refusals that keep an older file
 * and leave no "*.part~" file, stopping mid-run, the session state a video must restore, warnings
 * for cut frame sizes, and two runs sharing one working folder.
 */
#include "video/Avi.h"
#include "video/Creation.h"
#include "video/Script.h"

#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::video {
namespace {

// Members are built in declaration order, so dir exists before the constructor body uses its path,
// and session is destroyed before dir removes the folder.
class VideoTest : public ::testing::Test
{
protected:
    // The order is kept: host is attached and the pictures folder created before loading, and
    // FormReady is set before SetBasicSize. Load results are discarded here; the prepared-source
    // test asserts PictureLoaded to catch a failed load.
    VideoTest()
    {
        session.host = &host;
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        session.folders.temporary = dir.path();
        QDir().mkpath(session.folders.pictures);
        (void)pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
        (void)pipeline::LoadPicture(session);
        session.FormReady = true;
        pipeline::SetBasicSize(session);
    }
    QString write(const char *name, const QByteArray &text)
    {
        // Files go into the directory root, the same place leftovers() looks.
        return test::writeTestFile(QDir(dir.path()), QString::fromLatin1(name), text);
    }
    // ASSERT_TRUE inside this helper only returns from the helper; the calling test goes on even
    // if the script was refused.
    void script(const QByteArray &text) { ASSERT_TRUE(ReadScript(session, write("s.txt", text)).isOk()); }
    // Looks only at files directly in dir, so partial files beside outputs in the root are found
    // but not those in subfolders.
    QStringList leftovers() const { return QDir(dir.path()).entryList({QStringLiteral("*.part~")}, QDir::Files); }

    QTemporaryDir dir;
    session::Host host;
    core::CoreSession session;
};

TEST_F(VideoTest, EveryFrameOfTheScriptAtTheChosenSize)
{
    // The B entry's first number, 24, is the last frame, so frames 0 to 24 give the 25 expected
    // below.
    script("P=2\nN=2\nA=0,0,0,0,0,0,0\nB=24,40,10,0,0,0,0\n");
    const struct
    {
        int entry;
        const char *fourcc;
        QSize size;
    } cases[] = {{1, "MJPG", {240, 180}},
                 {15, "MJPG", {600, 338}},
                 {15, "MSVC", {600, 336}}, // its 4 x 4 blocks leave out the last two rows
                 {20, "MSVC", {1920, 1080}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        SCOPED_TRACE(c.fourcc);
        VideoRequest r;
        // The name holds entry and compressor, so no case overwrites another's file.
        r.path = dir.filePath(QStringLiteral("v%1%2.avi").arg(c.entry).arg(QLatin1String(c.fourcc)));
        r.fourcc = QString::fromLatin1(c.fourcc);
        r.sizeEntry = c.entry;
        r.trial = c.entry == 20; // wire frames keep the big one quick
        auto made = CreateVideo(session, r);
        ASSERT_TRUE(made.isOk()) << made.message().toStdString();
        EXPECT_EQ(made->frames, 25);
        EXPECT_EQ(made->size, c.size);
        VideoFacts facts;
        // facts is filled with the size and frame rate read back from the file, which are checked
        // against what CreateVideo reported.
        auto frames = readVideoFrames(r.path, 0, -1, &facts);
        ASSERT_TRUE(frames.isOk());
        EXPECT_EQ(frames->size(), 25u);
        EXPECT_EQ(facts.size, c.size);
        EXPECT_NEAR(facts.framesPerSecond, 25, 1e-9);
    }
    // After every case, successful or not, no partial file remains and the rendering flag is
    // cleared again.
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(session.VideoRendering);
}

// With the lossless compressor the file holds exactly the frames the run scaled.
TEST_F(VideoTest, LosslessVideoHoldsTheScaledFramesExactly)
{
    // B=9 makes frames 0 to 9, the ten checked below; size entry 12 gives frames 320 wide.
    script("P=4\nN=2\nA=0,0,0,0,0,0,0\nB=9,100,50,0,0,0,0\n");
    std::vector<raster::Picture> made;
    VideoRequest r;
    r.path = dir.filePath(QStringLiteral("exact.avi"));
    r.fourcc = QStringLiteral("FFV1");
    r.sizeEntry = 12;
    // Frame numbers must arrive as 0, 1, 2 and so on, since each must equal the count collected so
    // far.
    r.frameWritten = [&](int frame, const raster::Picture &p) {
        EXPECT_EQ(frame, int(made.size()));
        made.push_back(p);
    };
    ASSERT_TRUE(CreateVideo(session, r).isOk());
    auto back = readVideoFrames(r.path);
    ASSERT_TRUE(back.isOk());
    ASSERT_EQ(back->size(), 10u);
    ASSERT_EQ(made.size(), 10u);
    for (size_t k = 0; k < made.size(); ++k) {
        EXPECT_EQ(made[k].width(), 320);
        // FFV1 is lossless, so each decoded frame must equal the scaled frame bit for bit.
        EXPECT_TRUE((*back)[k] == made[k]) << "frame " << k;
    }
    // First and last frames differ, so the exact comparisons above are not met by one repeated
    // picture.
    EXPECT_FALSE(made.front() == made.back());
}

TEST_F(VideoTest, RefusedBeforeAnyFileAndAnOlderVideoStays)
{
    const QString path = dir.filePath(QStringLiteral("movie~.avi"));
    VideoRequest r;
    r.path = path;
    r.fourcc = QStringLiteral("MJPG");
    // Nothing has been read yet, so there is no script to render.
    EXPECT_FALSE(CreateVideo(session, r).isOk()); // no script yet
    script("P=1\nN=1\nA=0,5,5,5,5,5,5\n");
    // With only an A entry the last frame is 0; this is refused, and neither refusal creates the
    // file.
    EXPECT_FALSE(CreateVideo(session, r).isOk()); // a script whose last frame is 0
    EXPECT_FALSE(QFile::exists(path));

    // A valid five-frame script (0 to 4) now makes the file whose bytes later refusals must keep.
    script("P=1\nN=2\nA=0,0,0,0,0,0,0\nB=4,20,0,0,0,0,0\n");
    ASSERT_TRUE(CreateVideo(session, r).isOk());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    // Three later requests fail each in its own way: an unknown compressor, a range 9 to 12 past
    // the last frame 4, and a folder that does not exist.
    VideoRequest wrong = r;
    wrong.fourcc = QStringLiteral("ABCD");
    EXPECT_FALSE(CreateVideo(session, wrong).isOk());
    VideoRequest frames = r;
    frames.firstFrame = 9;
    frames.lastFrame = 12;
    EXPECT_FALSE(CreateVideo(session, frames).isOk());
    VideoRequest nowhere = r;
    nowhere.path = dir.filePath(QStringLiteral("missing/movie~.avi"));
    EXPECT_FALSE(CreateVideo(session, nowhere).isOk());

    // The older video is byte for byte unchanged, so each refusal happened before the target was
    // touched, and no partial file was left.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_TRUE(leftovers().isEmpty());
}

// A stop request during a creation ends it after the current frame; the shorter video is complete.
TEST_F(VideoTest, StopEndsAfterTheCurrentFrame)
{
    // B=30 gives 31 frames, hence the upper bound below.
    script("P=3\nN=2\nA=0,0,0,0,0,0,0\nB=30,50,0,0,0,0,0\n");
    int frames = 0;
    // Counts gauge calls only while a video renders and asks to stop at the sixth, mid-run.
    session.run->onGauge = [&](int) {
        if (session.VideoRendering && ++frames == 6)
            session.run->requestAbort();
    };
    VideoRequest r;
    r.path = dir.filePath(QStringLiteral("short.avi"));
    r.fourcc = QStringLiteral("FMP4");
    r.sizeEntry = 1;
    auto made = CreateVideo(session, r);
    // The hook captures the local frames counter, so it is removed and the stop request cleared
    // before any assertion can return from the test.
    session.run->onGauge = nullptr;
    session.run->clearAbort();
    ASSERT_TRUE(made.isOk()) << made.message().toStdString();
    EXPECT_TRUE(made->stopped);
    EXPECT_LT(made->frames, 31);
    EXPECT_GT(made->frames, 0);
    auto back = readVideoFrames(r.path);
    ASSERT_TRUE(back.isOk());
    // The stopped file holds exactly the frames reported, showing the shorter video was finished
    // properly.
    EXPECT_EQ(int(back->size()), made->frames);
}

TEST_F(VideoTest, BatchRendererMakesThePartAsked)
{
    // Long key names Pattern and Datasets are accepted; B=24 again gives frames 0 to 24.
    const QString s = write("rise.txt", "Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=24,60,0,0,0,0,0\n");
    const QString out = dir.filePath(QStringLiteral("part.avi"));
    test::CliResult r = test::runCli(QStringLiteral("video"),
                                     {QStringLiteral("--script"), s, QStringLiteral("--size"), QStringLiteral("1"),
                                      QStringLiteral("--codec"), QStringLiteral("FFV1"), QStringLiteral("--frames"),
                                      QStringLiteral("10-14"), QStringLiteral("--out"), out, QStringLiteral("--info")},
                                     dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // --info prints a JSON object on stdout: frames 10 to 14 count 5, LastFrame stays the script's
    // 24, and entry 1 is 240 wide.
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(info[QStringLiteral("Frames")].toInt(), 5);
    EXPECT_EQ(info[QStringLiteral("LastFrame")].toInt(), 24);
    EXPECT_EQ(info[QStringLiteral("FrameWidth")].toInt(), 240);
    EXPECT_EQ(info[QStringLiteral("Codec")].toString(), QStringLiteral("FFV1"));
    auto frames = readVideoFrames(out);
    ASSERT_TRUE(frames.isOk());
    EXPECT_EQ(frames->size(), 5u);

    // Beyond AVI: H.264 in MP4 and an animated GIF.
    for (const char *name : {"part.mp4", "part.gif"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QString::fromLatin1(name));
        const test::CliResult made = test::runCli(
            QStringLiteral("video"),
            {QStringLiteral("--script"), s, QStringLiteral("--size"), QStringLiteral("12"), QStringLiteral("--frames"),
             QStringLiteral("0-4"), QStringLiteral("--out"), file},
            dir.path());
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        VideoFacts facts;
        auto back = readVideoFrames(file, 0, -1, &facts);
        ASSERT_TRUE(back.isOk()) << back.message().toStdString();
        EXPECT_EQ(back->size(), 5u);
        // Size entry 12 gives 320 x 180 in both containers.
        EXPECT_EQ(facts.size, QSize(320, 180));
    }

    // Each argument list must end with exit code 2: no script, an .mkv output, an unknown code,
    // size entry 21, and a reversed range 9-3.
    for (const QStringList &args :
         {QStringList{QStringLiteral("--out"), out}, QStringList{QStringLiteral("--script"), s, QStringLiteral("--out"),
                                                                 dir.filePath(QStringLiteral("x.mkv"))},
          QStringList{QStringLiteral("--script"), s, QStringLiteral("--codec"), QStringLiteral("ABCD"),
                      QStringLiteral("--out"), out},
          QStringList{QStringLiteral("--script"), s, QStringLiteral("--size"), QStringLiteral("21"),
                      QStringLiteral("--out"), out},
          QStringList{QStringLiteral("--script"), s, QStringLiteral("--frames"), QStringLiteral("9-3"),
                      QStringLiteral("--out"), out}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(test::runCli(QStringLiteral("video"), args, dir.path()).exitCode, 2);
    }
}

// A picture too small for the frame size is named as such, whatever the size entry, and no video is
// left: at entry 0 the frame is the picture's own size (2 x 2 is below a frame's 4 x 4); at a fixed
// size a picture one pixel wide or high keeps nothing when cut to the frame's shape.
TEST_F(VideoTest, APictureTooSmallForTheFrameSizeIsNamed)
{
    // B=4 gives a short five-frame script, enough to reach the size check.
    const QString s = write("rise.txt", "Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=4,60,0,0,0,0,0\n");
    const struct
    {
        int width, height;
        const char *size;
        const char *says;
    } cases[] = {
        {2, 2, "0", "the picture (2 × 2 pixels) is too small for the frame size of entry 0"},
        {1, 1, "1", "the picture (1 × 1 pixels) is too small for the frame size 240 × 180"},
        {1, 500, "1", "the picture (1 × 500 pixels) is too small for the frame size 240 × 180"},
    };
    // Every case rewrites the same picture and output names, so each starts with no output from
    // the one before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        const QString picture = dir.filePath(QStringLiteral("tiny.png"));
        // A picture of one colour in the case's size, small enough to fail at that size entry.
        ASSERT_TRUE(raster::writePictureFile(picture, raster::Picture(c.width, c.height, {200, 30, 30})));
        const QString out = dir.filePath(QStringLiteral("tiny.avi"));
        const test::CliResult r = test::runCli(QStringLiteral("video"),
                                               {QStringLiteral("--script"), s, QStringLiteral("--picture"),
                                                picture, QStringLiteral("--size"),
                                                QString::fromLatin1(c.size), QStringLiteral("--out"), out},
                                               dir.path());
        // Exit code 3 marks this refusal, apart from code 2 for bad arguments above.
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Neither the output nor a partial file may remain after the refusal.
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

// Other players read what we write: ffprobe counts 25 frames of the chosen size for every compressor.
TEST_F(VideoTest, EveryCompressorsVideoReadsInFfprobe)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // The test is skipped, not failed, when ffprobe is not on the search path.
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const QString s = write("one-second.txt", "P=6\nN=2\nA=0,0,0,0,0,0,0\nB=24,80,0,0,0,0,0\n");
    struct Case
    {
        QString codec;
        int entry;
        QSize size;
    };
    std::vector<Case> cases;
    // Every listed compressor at entry 1, then MJPG at entry 15 (338 rows, kept) and MSVC at entry
    // 20 (1080 rows).
    for (const Compressor &c : CodecList())
        cases.push_back({c.fourcc, 1, {240, 180}});
    cases.push_back({QStringLiteral("MJPG"), 15, {600, 338}});
    cases.push_back({QStringLiteral("MSVC"), 20, {1920, 1080}});
    for (const Case &c : cases) {
        SCOPED_TRACE((c.codec + QLatin1Char(' ') + QString::number(c.entry)).toStdString());
        const QString out = dir.filePath(QStringLiteral("probe.avi"));
        const test::CliResult r = test::runCli(
            QStringLiteral("video"),
            {QStringLiteral("--script"), s, QStringLiteral("--size"), QString::number(c.entry), QStringLiteral("--codec"),
             c.codec, QStringLiteral("--trial"), QStringLiteral("--out"), out},
            dir.path());
        // --trial is passed for every case, as the in-process tests did for the largest size.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QProcess probe;
        // -count_frames makes ffprobe decode the stream to count frames; csv=p=0 prints bare
        // values in its own order, so the frame rate 25/1 comes before the count 25.
        probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                              QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                              QStringLiteral("stream=width,height,nb_read_frames,r_frame_rate"), QStringLiteral("-of"),
                              QStringLiteral("csv=p=0"), out});
        // Allows up to 60 seconds for decoding and counting.
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                  QStringLiteral("%1,%2,25/1,25").arg(c.size.width()).arg(c.size.height()));
    }
}


TEST_F(VideoTest, AVideoLeavesTheSourceTheSwitchesAndTheOutputSizeAsTheyWere)
{
    script("P=2\nN=2\nA=0,0,0,0,0,0,0\nB=4,40,10,0,0,0,0\n");
    session::ControlModel &ui = session.controls;
    // The switches are set without notifications and the basic size recomputed, then path, source,
    // grid and size text are recorded for comparison.
    ui.setValueSilently(QStringLiteral("FrameOnly"), 0);
    ui.setValueSilently(QStringLiteral("Automatic"), 0);
    ui.setValueSilently(QStringLiteral("GridShow"), 1);
    pipeline::SetBasicSize(session);
    const QString path = session.PicturePath;
    const raster::Picture source = session.SourceBitmap;
    const auto cells = std::tuple(session.grid.CellSize, session.grid.GridCols, session.grid.GridRows);
    const QString size = session.SizeText;
    // Both a trial and a full video must give back every recorded value.
    for (const bool trial : {true, false}) {
        SCOPED_TRACE(trial);
        VideoRequest r;
        r.path = dir.filePath(QStringLiteral("kept.avi"));
        r.fourcc = QStringLiteral("MJPG");
        r.sizeEntry = 1; // 240 x 180, far from the picture's own size
        r.trial = trial;
        ASSERT_TRUE(CreateVideo(session, r).isOk());
        EXPECT_EQ(session.PicturePath, path);
        EXPECT_TRUE(session.SourceBitmap == source);
        EXPECT_FALSE(ui.checked(QStringLiteral("FrameOnly")));
        EXPECT_FALSE(ui.checked(QStringLiteral("Automatic")));
        EXPECT_TRUE(ui.checked(QStringLiteral("GridShow")));
        EXPECT_EQ(std::tuple(session.grid.CellSize, session.grid.GridCols, session.grid.GridRows), cells);
        EXPECT_EQ(session.SizeText, size);
    }
    // A video that fails half-way leaves them too.
    VideoRequest bad;
    bad.path = dir.filePath(QStringLiteral("nowhere/x.avi"));
    bad.fourcc = QStringLiteral("MJPG");
    bad.sizeEntry = 1;
    bad.trial = true;
    EXPECT_FALSE(CreateVideo(session, bad).isOk());
    EXPECT_TRUE(session.SourceBitmap == source);
    EXPECT_FALSE(ui.checked(QStringLiteral("FrameOnly")));
}

// A compressor that cuts the frame size says so (in --info Warnings and on stderr); the size list of the
// help marks the sizes that are cut; codes are taken without their padding and in any case.
TEST_F(VideoTest, CutFrameSizesAreToldAndCodesAreReadWithoutPadding)
{
    const QString s = write("rise.txt", "Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=2,40,0,0,0,0,0\n");
    const QString out = dir.filePath(QStringLiteral("v.avi"));
    const struct
    {
        const char *codec; // empty: the first listed (Microsoft Video 1)
        const char *size;
        const char *listed;
        const char *warning; // empty: none
    } cases[] = {
        {"", "15", "MSVC", "Made as 600 x 336: Microsoft Video 1 takes sides in multiples of 4 (not 600 x 338)"},
        {"msvc", "13", "MSVC", "Made as 400 x 224: Microsoft Video 1 takes sides in multiples of 4 (not 400 x 225)"},
        {"MJPG", "13", "MJPG", "400 x 224: "},
        {"MJPG", "13", "MJPG", "in multiples of 2 (not 400 x 225)"},
        {"dib", "15", "DIB ", ""},
        {"DIB", "13", "DIB ", ""},
        {" ffv1 ", "15", "FFV1", ""},
    };
    // Rows whose listed compressor this FFmpeg lacks are skipped; the two MJPG rows are separate
    // runs, each requiring one fragment of the warning.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.size);
        if (video::codecIndex(QString::fromLatin1(c.listed)) < 0)
            continue; // not in this FFmpeg
        QStringList args{QStringLiteral("--script"), s, QStringLiteral("--size"), QString::fromLatin1(c.size),
                         QStringLiteral("--out"), out, QStringLiteral("--info")};
        // An empty code leaves out --codec, so the default, first listed compressor is used.
        if (*c.codec)
            args << QStringLiteral("--codec") << QString::fromLatin1(c.codec);
        const test::CliResult r = test::runCli(QStringLiteral("video"), args, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(info[QStringLiteral("Codec")].toString(), QString::fromLatin1(c.listed));
        // The Warnings array is joined with '|' so one contains() searches every warning.
        const QString warnings = info[QStringLiteral("Warnings")].toVariant().toStringList().join(QLatin1Char('|'));
        // A warning must appear both in the JSON and on stderr; with none expected the array must
        // be empty.
        if (*c.warning) {
            EXPECT_TRUE(warnings.contains(QString::fromLatin1(c.warning))) << warnings.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.warning))) << r.err.toStdString();
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
        }
    }
    // Help marks entry 15 as made at 600 x 336 with MSVC (338 is no multiple of 4), while entry
    // 20, 1920 x 1080, divides by 4 and has no note.
    const test::CliResult help = test::runCli(QStringLiteral("video"), {QStringLiteral("--help")}, dir.path());
    EXPECT_TRUE(help.out.contains(QStringLiteral("15  600 x 338 (16:9), made as 600 x 336 with MSVC\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("20  1920 x 1080 (16:9)\n"))) << help.out.toStdString();
}

// The prepared video source is the run's own: another run replacing the file in the working folder (which
// every run of the user shares) changes nothing in this one. Once every frame read it back from there.
TEST_F(VideoTest, TheRunsPreparedSourceIsItsOwnWhateverTheWorkingFolderHolds)
{
    ASSERT_TRUE(session.PictureLoaded);
    // Fills VideoSourceBitmap, the picture this run renders from.
    ASSERT_TRUE(pipeline::PrepareVideoSource(session).isOk());
    const raster::Picture prepared = session.VideoSourceBitmap;
    ASSERT_FALSE(prepared.isEmpty());
    // A solid blue picture of the same size is written to the shared file as another run would, so
    // a load from that file would be seen.
    const QString shared = QDir(session.folders.temporary).filePath(QStringLiteral("VideoSource.bmp"));
    ASSERT_TRUE(raster::writePictureFile(shared, raster::Picture(prepared.width(), prepared.height(), {0, 0, 255}),
                                         raster::PictureFormat::Bmp));
    // With VideoRendering set, the reload must take the run's own prepared picture; the equality
    // below fails if it read the blue file.
    session.VideoRendering = true;
    ASSERT_TRUE(pipeline::LoadNewPicture(session, pipeline::ReloadSender::Other).isOk());
    session.VideoRendering = false;
    EXPECT_EQ(session.LoadedBitmap, prepared);
}

// Two videos made at once by one user, of different pictures: each holds its own picture.
TEST_F(VideoTest, TwoVideosMadeAtOnceEachHoldTheirOwnPicture)
{
    // B=12 gives frames 0 to 12.
    const QString s = write("rise.txt", "Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=12,40,0,0,0,0,0\n");
    const raster::Rgb colours[2] = {{200, 30, 30}, {30, 30, 200}};
    QString pictures[2], outs[2];
    for (int k = 0; k < 2; ++k) {
        pictures[k] = dir.filePath(QStringLiteral("p%1.png").arg(k));
        // Each run gets a 300 x 200 picture of one colour, red or blue, so a frame shows at a
        // glance whose picture it used.
        ASSERT_TRUE(raster::writePictureFile(pictures[k], raster::Picture(300, 200, colours[k]),
                                             raster::PictureFormat::Png));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), dir.path()); // one working folder for both, as for one user
    // Both runs also share one TREVOGLYN_DATA folder inside dir.
    env.insert(QStringLiteral("TREVOGLYN_DATA"), dir.filePath(QStringLiteral("data")));
    // Two rounds, the second meeting whatever the first left in the shared folders.
    for (int round = 0; round < 2; ++round) {
        QProcess runs[2];
        // Both processes are started before either is waited for, so they run at the same time.
        for (int k = 0; k < 2; ++k) {
            outs[k] = dir.filePath(QStringLiteral("v%1-%2.avi").arg(round).arg(k));
            runs[k].setProcessEnvironment(env);
            runs[k].start(QStringLiteral(TREVOGLYN_CLI),
                          {QStringLiteral("video"), QStringLiteral("--script"), s, QStringLiteral("--picture"),
                           pictures[k], QStringLiteral("--size"), QStringLiteral("1"), QStringLiteral("--codec"),
                           QStringLiteral("FFV1"), QStringLiteral("--out"), outs[k]});
        }
        for (int k = 0; k < 2; ++k) {
            // Each run has 120 seconds to finish and must exit with 0.
            ASSERT_TRUE(runs[k].waitForFinished(120000));
            ASSERT_EQ(runs[k].exitCode(), 0) << runs[k].readAllStandardError().toStdString();
            auto frames = readVideoFrames(outs[k]);
            ASSERT_TRUE(frames.isOk()) << frames.message().toStdString();
            // Every fourth frame (0, 4, 8, 12 of 13) is checked.
            for (size_t f = 0; f < frames->size(); f += 4) {
                const raster::Picture &frame = (*frames)[f];
                // FFV1 keeps colours exactly, so the centre pixel must equal this run's colour,
                // not the other's.
                const raster::Rgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
                EXPECT_EQ(centre, colours[k]) << "round " << round << ", video " << k << ", frame " << f;
            }
        }
    }
}

} // namespace
} // namespace tg::video
