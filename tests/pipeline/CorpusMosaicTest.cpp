/*
 * Runs picture loading and mosaic building over picture folders under the shared corpus directory,
 * and skips when a folder is absent. Every must-load picture has to make a mosaic, and a refused
 * hostile picture must leave the last source in place.
 */
#include "SessionFixture.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

QString corpus(const char *folder)
{
    return QStringLiteral(TREVOGLYN_SHARED_DIR "/corpus/pictures/") + QString::fromLatin1(folder);
}

class CorpusMosaicTest : public SessionTest
{
};

// Every picture of the must-load collection makes a complete mosaic.
TEST_F(CorpusMosaicTest, EveryPictureThatMustLoadMakesAMosaic)
{
    if (!QDir(corpus("must-load")).exists())
        GTEST_SKIP() << "no picture corpus";
    set("SpinEdit5", 40);
    int made = 0;
    QDirIterator it(corpus("must-load"), QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".txt")))
            continue;
        SCOPED_TRACE(file.toStdString());
        session.PicturePath = file;
        const Status loaded = pipeline::LoadPicture(session);
        ASSERT_TRUE(loaded.isOk()) << loaded.message().toStdString();
        // FormReady is set after each load and before SetBasicSize builds the result and the
        // cells.
        session.FormReady = true;
        pipeline::SetBasicSize(session);
        ASSERT_FALSE(session.ResultBitmap.isEmpty());
        EXPECT_GT(session.grid.cells.Top, 10);
        ++made;
    }
    // Fails when the corpus is present but holds 60 or fewer pictures besides text files.
    EXPECT_GT(made, 60);
}

// The hostile collection is read or refused with a message; a refusal keeps the last good source.
TEST_F(CorpusMosaicTest, HostilePicturesNeverReplaceTheSource)
{
    if (!QDir(corpus("must-not-crash")).exists())
        GTEST_SKIP() << "no picture corpus";
    // A small known source is loaded first so that a refusal can be compared with it.
    loadSource(raster::Picture(30, 20, raster::Rgb{4, 5, 6}));
    QDirIterator it(corpus("must-not-crash"), QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        const raster::Picture before = session.SourceBitmap;
        session.PicturePath = file;
        const Status loaded = pipeline::LoadPicture(session);
        // A failed status must name the file and leave SourceBitmap as it was.
        if (!loaded) {
            EXPECT_TRUE(loaded.message().contains(file));
            EXPECT_EQ(session.SourceBitmap, before);
        } else {
            EXPECT_FALSE(session.SourceBitmap.isEmpty());
        }
    }
}

} // namespace
} // namespace tg::test
