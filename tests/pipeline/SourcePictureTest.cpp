/*
 * Tests for how a source picture gets into the session: framing with a white rim, resetting
 * controls, refusing unreadable files, masks, text rendered as the source, the bundled default
 * picture, save names and saving, and cutting a video source. Each test drives a pipeline function
 * on the fixture's session and then checks session fields and control captions. The fixture's
 * loadSource writes the picture as a PNG and loads it back, so each test goes through the real
 * file path. Several tests set session.host to a local Host subclass that records messages, dialog
 * starts or previews instead of showing them.
 */
#include "SessionFixture.h"
#include "raster/PictureFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;

class SourcePictureTest : public SessionTest
{
};

TEST_F(SourcePictureTest, WhiteRimIsAddedAndScaledBackToTheWidth)
{
    set("NoRim", 1);
    set("RimBar", 4);
    loadSource(Picture(1000, 500, Rgb{0, 0, 255}));
    // The sizes fit a 27-pixel rim on every side: 1054 x 554 scaled back to 1000 wide gives 554 *
    // 1000 / 1054 ≈ 525.6, so 526 rows, with white at the corner and the blue picture at the
    // centre.
    EXPECT_EQ(session.RimWidth, 27);
    EXPECT_EQ(session.SourceBitmap.width(), 1000);
    EXPECT_EQ(session.SourceBitmap.height(), 526);
    EXPECT_EQ(session.SourceBitmap.pixel(2, 2), raster::kWhite);
    EXPECT_EQ(session.SourceBitmap.pixel(500, 263), (Rgb{0, 0, 255}));
    EXPECT_EQ(session.controls.at(QStringLiteral("Label13")).caption, QStringLiteral("Size: 1000 x 526"));
}

TEST_F(SourcePictureTest, WithoutRimTheSourceKeepsItsSizeExactly)
{
    set("NoRim", 0);
    Picture p(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 5), uint8_t(y * 9), 7});
    loadSource(p);
    EXPECT_EQ(session.RimWidth, 0);
    // With no rim there is no scaling, so the gradient must come back pixel for pixel, odd size
    // included.
    EXPECT_EQ(session.SourceBitmap, p);
}

TEST_F(SourcePictureTest, LoadingResetsTheControlsForANewPicture)
{
    set("PatternColors", 1);
    set("FrameOnly", 1);
    set("Automatic", 1);
    loadSource(Picture(50, 40));
    const auto &ui = session.controls;
    EXPECT_FALSE(ui.checked(QStringLiteral("PatternColors")));
    EXPECT_FALSE(ui.checked(QStringLiteral("FrameOnly")));
    EXPECT_FALSE(ui.checked(QStringLiteral("Automatic")));
    // Loading a new picture re-enables these controls as well as unticking the three set above.
    for (const char *name : {"AutoAlias", "Blending", "BlendBar", "Edges", "ClipBar"})
        EXPECT_TRUE(ui.at(QString::fromLatin1(name)).enabled) << name;
    EXPECT_TRUE(session.PictureLoaded);
    EXPECT_FALSE(session.Busy);
    EXPECT_TRUE(session.ResultBitmap.isEmpty()); // loading starts no run by itself
}

TEST_F(SourcePictureTest, UnreadableFileKeepsThePreviousSource)
{
    loadSource(Picture(60, 40, Rgb{9, 9, 9}));
    const Picture before = session.SourceBitmap;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG\r\n\x1a\n garbage");
    f.close();
    // Both a file with a PNG signature but a broken body and a path that does not exist must fail
    // with the path in the message and leave the earlier source in place.
    for (const QString &path : {broken, dir.filePath(QStringLiteral("missing.jpg"))}) {
        session.PicturePath = path;
        const Status s = pipeline::LoadPicture(session);
        EXPECT_FALSE(s.isOk());
        EXPECT_TRUE(s.message().contains(path)) << s.message().toStdString();
        EXPECT_EQ(session.SourceBitmap, before);
    }
}

TEST_F(SourcePictureTest, MaskGetsABlackFrameOfHalfTheRimAndIsDroppedByTheNextPicture)
{
    set("NoRim", 1);
    set("RimBar", 15);
    // With RimBar 15 on a 100 x 100 picture the rim is 10, so the framed 120 x 120 picture scales
    // back to 100 x 100.
    loadSource(Picture(100, 100, Rgb{0, 0, 0})); // rim 10
    ASSERT_EQ(session.RimWidth, 10);
    const QString maskPath = dir.filePath(QStringLiteral("mask.png"));
    ASSERT_TRUE(raster::writePictureFile(maskPath, Picture(50, 50, raster::kWhite)).isOk());
    ASSERT_TRUE(pipeline::loadMaskFile(session, maskPath).isOk());
    EXPECT_TRUE(session.MaskLoaded);
    EXPECT_TRUE(session.controls.checked(QStringLiteral("ApplyMask")));
    EXPECT_EQ(session.MaskBitmap.width(), session.SourceBitmap.width());
    EXPECT_EQ(session.MaskBitmap.height(), session.SourceBitmap.height());
    // The mask is scaled to the source size and given a black frame half the rim wide (5 pixels),
    // so (1, 1) is black while the centre keeps the mask's white.
    EXPECT_EQ(session.MaskBitmap.pixel(1, 1), raster::kBlack);
    EXPECT_EQ(session.MaskBitmap.pixel(50, 50), raster::kWhite);

    // Loading another picture drops the mask, unticks ApplyMask and disables it.
    loadSource(Picture(80, 60));
    EXPECT_FALSE(session.MaskLoaded);
    EXPECT_FALSE(session.controls.checked(QStringLiteral("ApplyMask")));
    EXPECT_FALSE(session.controls.at(QStringLiteral("ApplyMask")).enabled);
}

TEST_F(SourcePictureTest, TextPatternRendersTheTextAsTheSource)
{
    session.FormReady = true;
    session.controls.setText(QStringLiteral("Edit1"), QStringLiteral("Hi"));
    // Ticking with an empty text, or typing while unticked, does nothing.
    pipeline::UseTextPattern(session, true);
    EXPECT_FALSE(session.TextPattern);
    session.controls.setValueSilently(QStringLiteral("UseText"), 1);
    pipeline::UseTextPattern(session, false);
    ASSERT_TRUE(session.TextPattern);
    ASSERT_TRUE(session.PictureLoaded);
    EXPECT_GT(session.TextBitmap.width(), 60); // "Hi" at 120 points
    EXPECT_GT(session.TextBitmap.height(), 100);
    int dark = 0;
    for (int y = 0; y < session.SourceBitmap.height(); ++y)
        for (int x = 0; x < session.SourceBitmap.width(); ++x)
            dark += session.SourceBitmap.pixel(x, y).r < 128;
    EXPECT_GT(dark, 500);

    // Unticking UseText empties the source; the run still makes a result, which holds only black
    // lines on white.
    session.controls.setValueSilently(QStringLiteral("UseText"), 0);
    pipeline::UseTextPattern(session, false);
    EXPECT_FALSE(session.PictureLoaded);
    EXPECT_TRUE(session.SourceBitmap.isEmpty());
    // Without a source the output size stays and the run shows the plain wire frame.
    const Picture &frame = session.ResultBitmap;
    ASSERT_FALSE(frame.isEmpty());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_TRUE(frame.pixel(x, y) == raster::kWhite || frame.pixel(x, y) == raster::kBlack);
}

TEST_F(SourcePictureTest, DefaultPictureIsTheCarriedJpeg)
{
    ASSERT_TRUE(pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0")).isOk());
    EXPECT_TRUE(session.PicturePath.endsWith(QStringLiteral("TrevoglynSource.jpg")));
    auto read = raster::readPictureFile(session.PicturePath);
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read->width(), 600);
    EXPECT_EQ(read->height(), 400);
    // Only the name Picture0 is checked to work; Picture9 must fail.
    EXPECT_FALSE(pipeline::LoadDefaultPicture(session, QStringLiteral("Picture9")).isOk());
}

TEST(SaveNameTest, KnownExtensionsStayOtherPictureTypesAreRefusedTheRestGetTheTypeOfTheDialog)
{
    struct Case
    {
        const char *chosen;
        int filter;
        const char *saved; ///< nullptr: refused
    };
    // Filters 3, 1, 2 and 0 add .png, .bmp, .jpg and .jpg. A known picture extension is kept in
    // any letter case. An unknown one such as ".v2" is kept and the filter's extension is added.
    // GIF and TIFF names are refused, with the chosen name in the message.
    const Case cases[] = {
        {"picture", 3, "picture.png"}, {"picture", 1, "picture.bmp"},
        {"picture", 2, "picture.jpg"}, {"picture", 0, "picture.jpg"},
        {"a.JPG", 3, "a.JPG"},         {"b.jpeg", 1, "b.jpeg"},
        {"c.Png", 2, "c.Png"},         {"mosaic.v2", 3, "mosaic.v2.png"},
        {"d.gif", 1, nullptr},         {"mosaic4.tif", 0, nullptr},
        {"e.TIFF", 2, nullptr},
    };
    for (const Case &c : cases) {
        auto saved = pipeline::resolveSaveName(QString::fromLatin1(c.chosen), c.filter);
        if (!c.saved) {
            ASSERT_FALSE(saved.isOk()) << c.chosen;
            EXPECT_TRUE(saved.message().contains(QString::fromLatin1(c.chosen))) << c.chosen;
            continue;
        }
        ASSERT_TRUE(saved.isOk()) << c.chosen;
        EXPECT_EQ(*saved, QString::fromLatin1(c.saved));
    }
}

TEST_F(SourcePictureTest, SaveResultWritesTheChosenTypeAndOpensTheFolder)
{
    struct Host : session::Host
    {
        QString folder;
        QString opened;
        // Records where the dialog starts and answers "mosaic" with filter 3, which resolves to
        // mosaic.png in the same folder.
        std::optional<session::SaveChoice> savePictureFile(const QString &, const QString &start,
                                                           const QStringList &) override
        {
            folder = start;
            return session::SaveChoice{QFileInfo(start).absolutePath() + QStringLiteral("/mosaic"), 3};
        }
        void openFolder(const QString &f) override { opened = f; }
    } host;
    session.host = &host;
    session.ResultBitmap = Picture(12, 8, Rgb{1, 2, 3});
    session.PicturePath = dir.filePath(QStringLiteral("coffee.jpg"));
    ASSERT_TRUE(pipeline::SaveResult(session).isOk());
    // The dialog starts in the pictures folder with a name filled in, not with the folder's name.
    EXPECT_EQ(host.folder, QDir(session.folders.pictures).filePath(QStringLiteral("coffee mosaic.jpg")));
    const QString saved = QDir(session.folders.pictures).filePath(QStringLiteral("mosaic.png"));
    auto read = raster::readPictureFile(saved);
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(*read, session.ResultBitmap);
    EXPECT_EQ(host.opened, QFileInfo(session.folders.pictures).absoluteFilePath());
    EXPECT_TRUE(
        session.controls.at(QStringLiteral("StatusPanel")).caption.contains(QDir::toNativeSeparators(saved)));

    // The next save starts in the folder used last.
    const QString other = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    // Setting lastSaveFolder moves the next dialog's start folder and the place the file is
    // written.
    session.lastSaveFolder = other;
    ASSERT_TRUE(pipeline::SaveResult(session).isOk());
    EXPECT_TRUE(host.folder.startsWith(other));
    EXPECT_TRUE(QFile::exists(QDir(other).filePath(QStringLiteral("mosaic.png"))));
}

TEST_F(SourcePictureTest, VideoSourceIsCutToTheFrameProportionsAndWritten)
{
    set("NoRim", 0);
    // A 400 x 100 picture is wider than 4:3, so the full height stays and the width is cut to
    // about 133 before scaling to 320 x 240.
    loadSource(Picture(400, 100, Rgb{5, 5, 5})); // wide: keep the full height
    set("VideoSizeBox", 2);                      // 320 x 240
    ASSERT_TRUE(pipeline::PrepareVideoSource(session).isOk());
    EXPECT_EQ(session.VideoFrameWidth, 320);
    EXPECT_EQ(session.VideoSourceBitmap.width(), 320);
    EXPECT_EQ(session.VideoSourceBitmap.height(), 240);
    EXPECT_TRUE(QFile::exists(session.folders.temporary + QStringLiteral("/VideoSource.bmp")));
    EXPECT_EQ(pipeline::videoFrameSize(0, {77, 55}), QSize(77, 55));
    // Size index 0 keeps the given size; index 20 gives 1920 x 1080.
    EXPECT_EQ(pipeline::videoFrameSize(20, {77, 55}), QSize(1920, 1080));
}

TEST_F(SourcePictureTest, TextsThatCannotBeAPictureSaySoAndKeepTheSource)
{
    struct Recorder : session::Host
    {
        QStringList messages;
        void showMessage(session::MessageType, const QString &text) override { messages << text; }
    } host;
    session.host = &host;
    set("NoRim", 1);
    loadSource(Picture(40, 30, Rgb{1, 2, 3}));
    const Picture before = session.SourceBitmap;
    set("UseText", 1);

    struct Case
    {
        QString text;
        const char *said;
    };
    // A long text fits the budget by itself but not with the white rim around it (it used to be
    // framed first and run out of memory); a zero-width character has nothing to draw.
    const Case cases[] = {{QStringLiteral("Mosaic ").repeated(1000), "white rim"},
                          {QString(QChar(0x200B)), "no visible width"}};
    for (const Case &c : cases) {
        host.messages.clear();
        session.controls.setText(QStringLiteral("Edit1"), c.text);
        pipeline::UseTextPattern(session, false);
        ASSERT_EQ(host.messages.size(), 1) << c.said;
        EXPECT_TRUE(host.messages[0].contains(QLatin1String(c.said))) << host.messages[0].toStdString();
        EXPECT_FALSE(session.TextPattern);
        EXPECT_EQ(session.SourceBitmap, before);
    }
}

TEST_F(SourcePictureTest, OriginalSizeVideoSourceKeepsEveryRowOfThePicture)
{
    // In floating point, Trunc(width x height / width) lost a row for about one size in 25 (7 x 61).
    struct Recorder : session::Host
    {
        QSize cut;
        void showPreview(const QString &name, const Picture &p) override
        {
            if (name == QLatin1String("Image5"))
                cut = {p.width(), p.height()};
        }
    } host;
    session.host = &host;
    set("NoRim", 0);
    set("VideoSizeBox", 0);
    // Width 7 with every height from 7 to 80 covers the 7 x 61 case; the preview named Image5 must
    // show the full picture, uncut.
    for (int width : {7}) {
        for (int height = width; height <= 80; ++height) {
            loadSource(Picture(width, height, Rgb{5, 5, 5}));
            ASSERT_TRUE(pipeline::PrepareVideoSource(session).isOk());
            EXPECT_EQ(host.cut, QSize(width, height)) << width << " x " << height;
            EXPECT_EQ(session.VideoSourceBitmap.height(), height) << width << " x " << height;
        }
    }
}

} // namespace
} // namespace tg::test
