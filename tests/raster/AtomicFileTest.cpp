/*
 * Tests for writeFileAtomically when the write fails or the target is not a regular file. A
 * lowered file-size limit makes writes fail part way; the error must carry the system's text, and
 * the old file must stay unchanged with no leftover file beside it. A character device, a named
 * pipe and a directory are each given as the target. Each must keep its file type, whether the
 * write succeeds or is refused.
 */
#include "raster/AtomicFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg {
namespace {

// Regression: a write that failed part way (full disk, file-size limit) said "Unknown error".
TEST(AtomicFile, FailedWriteGivesTheSystemsReasonNotUnknownError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kept.bin"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(100, 'o')).isOk());
    // The expected text is the platform's own wording for EFBIG, so the check holds in any locale.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

    constexpr rlim_t kLimit = 4096;
    // Just past the limit (a short write, then a refused one) and far past it.
    for (const qsizetype size : {qsizetype(kLimit + 1), qsizetype(3 * kLimit), qsizetype(1 << 20)}) {
        SCOPED_TRACE(size);
        Status s = Status::ok();
        {
            // The limit lives only inside this block, so reading the kept file and listing the
            // folder below run without it; if it cannot be lowered, the test is skipped.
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
        // Listing hidden files as well shows that no temporary file was left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kept.bin")});
    }
}

// Regression: a device named as the target (as root) was replaced by a plain file holding the bytes.
TEST(AtomicFile, DevicesAndPipesAreWrittenToAndStayWhatTheyAre)
{
    const auto kind = [](const char *path) {
        struct stat st{};
        // Returns only the file-type bits, or 0 when stat fails, so a missing path never equals a
        // type constant.
        return ::stat(path, &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    // /dev/full refuses every write with ENOSPC; the check runs only where it exists as a
    // character device.
    if (kind("/dev/full") == S_IFCHR) {
        const Status full = writeFileAtomically(QStringLiteral("/dev/full"), QByteArray(10, 'x'));
        ASSERT_FALSE(full.isOk());
        EXPECT_TRUE(full.message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << full.message().toStdString();
        EXPECT_EQ(kind("/dev/full"), unsigned(S_IFCHR));
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Regression: with no program reading the pipe, the write waited for one forever.
    const Status unread = writeFileAtomically(QFile::decodeName(fifo), QByteArray("1 2\n3 4\n"));
    // No process has the read end open, so the write must fail with this message rather than
    // block.
    EXPECT_FALSE(unread.isOk());
    EXPECT_TRUE(unread.message().contains(QLatin1String("no program reads"))) << unread.message().toStdString();
    EXPECT_EQ(kind(fifo.constData()), unsigned(S_IFIFO));

    // Opening the read end with O_NONBLOCK returns at once without a writer, so the next write has
    // a reader and succeeds.
    const int readEnd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const Status piped = writeFileAtomically(QFile::decodeName(fifo), QByteArray("1 2\n3 4\n"));
    EXPECT_TRUE(piped.isOk()) << piped.message().toStdString();
    char received[64] = {};
    EXPECT_EQ(::read(readEnd, received, sizeof received), 8);
    ::close(readEnd);
    EXPECT_EQ(QByteArray(received), QByteArray("1 2\n3 4\n"));
    EXPECT_EQ(kind(fifo.constData()), unsigned(S_IFIFO));

    // A directory as the target must be refused and left a directory.
    const Status folder = writeFileAtomically(dir.path(), QByteArray("x"));
    EXPECT_FALSE(folder.isOk());
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

} // namespace
} // namespace tg
