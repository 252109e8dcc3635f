#include "raster/AtomicFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace tg {
namespace {

// Regression: a write that failed part way (full disk, file-size limit) said "Unknown error".
TEST(AtomicFile, FailedWriteGivesTheSystemsReasonNotUnknownError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(100, 'o')).isOk());
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

    constexpr rlim_t kLimit = 4096;
    // Just past the limit (a short write, then a refused one) and far past it.
    for (const qsizetype size : {qsizetype(kLimit + 1), qsizetype(3 * kLimit), qsizetype(1 << 20)}) {
        SCOPED_TRACE(size);
        Status s = Status::ok();
        {
            test::FileSizeLimit limit(kLimit);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file-size limit here";
            s = writeFileAtomically(path, QByteArray(size, 'n'));
        }
        ASSERT_FALSE(s.isOk());
        EXPECT_TRUE(s.message().contains(tooLarge)) << s.message().toStdString();
        EXPECT_FALSE(s.message().contains(QLatin1String("Unknown error"))) << s.message().toStdString();
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(100, 'o'));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kept.bin")});
    }
}

} // namespace
} // namespace tg
