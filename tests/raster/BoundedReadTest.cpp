#include "raster/BoundedRead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg {
namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// Regression: /dev/zero, /dev/urandom and named pipes given as a picture hung the program, the
// first two growing its memory without end.
TEST(BoundedRead, DevicesAndPipesAreRefusedBeforeReading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    for (const QString &path : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), pipe}) {
        SCOPED_TRACE(str(path));
        // Nobody ever writes to the pipe: a reader that opened it blocking would wait for good.
        auto pending = std::async(std::launch::async, [&] { return readRegularFile(path, 1024 * 1024); });
        if (pending.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            // Let the stuck reader go (a writer that closes at once ends its wait) before failing.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            FAIL() << "the reader waits on " << str(path);
        }
        const Result<QByteArray> read = pending.get();
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(path)) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String("not a regular file"))) << str(read.message());
    }
}

// A file whose size says nothing of its content (as files in /proc, or one growing while it is
// read) is still cut at the limit.
TEST(BoundedRead, LimitHoldsWhileReadingNotOnlyBefore)
{
    const QString proc = QStringLiteral("/proc/self/maps"); // size 0, some kilobytes of text
    ASSERT_EQ(QFileInfo(proc).size(), 0);
    const Result<QByteArray> whole = readRegularFile(proc, 16 * 1024 * 1024);
    ASSERT_TRUE(whole.isOk()) << str(whole.message());
    EXPECT_GT(whole.value().size(), 100);

    const Result<QByteArray> cut = readRegularFile(proc, 100);
    ASSERT_FALSE(cut.isOk());
    EXPECT_TRUE(cut.message().contains(QLatin1String("too large"))) << str(cut.message());
    EXPECT_TRUE(cut.message().contains(proc)) << str(cut.message());
}

TEST(BoundedRead, RegularFilesUpToTheLimitAndMessagesNamingThePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ten.bin"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(file, link));

    const struct
    {
        const char *what;
        QString path;
        qint64 limit;
        const char *refusal; // nullptr: the ten bytes are read
    } cases[] = {
        {"at the limit", file, 10, nullptr},
        {"through a link", link, 10, nullptr},
        {"one byte over", file, 9, "too large"},
        {"missing", dir.filePath(QStringLiteral("absent.bin")), 10, "does not exist"},
        {"in a missing folder", dir.filePath(QStringLiteral("no/absent.bin")), 10, "does not exist"},
        {"a folder", dir.path(), 10, "folder"},
        {"empty path", QString(), 10, "does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<QByteArray> read = readRegularFile(c.path, c.limit);
        if (!c.refusal) {
            ASSERT_TRUE(read.isOk()) << str(read.message());
            EXPECT_EQ(read.value(), QByteArray("0123456789"));
        } else {
            ASSERT_FALSE(read.isOk());
            EXPECT_TRUE(read.message().contains(QLatin1String(c.refusal))) << str(read.message());
            EXPECT_TRUE(read.message().startsWith(c.path + QLatin1Char(':'))) << str(read.message());
        }
    }
}

} // namespace
} // namespace tg
