// Where the batch renderer's commands write: the same rule for every output of every command.

#include "raster/PictureFile.h"
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tg::test {
namespace {

// A short script whose frames are quick to make.
const QByteArray kScript = "Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=4,60,0,0,0,0,0\n";

// Each test gets a temporary folder with a 64x48 single-colour picture and a short script. make
// builds fast arguments for each command and appends the extra options before a final "--out".
class OutputTargetsCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        small = path("small.png");
        ASSERT_TRUE(
            raster::writePictureFile(small, raster::Picture(64, 48, raster::Rgb{90, 140, 30})).isOk());
        script = writeTestFile(QDir(dir.path()), QStringLiteral("script.txt"), kScript);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray bytes(const QString &file) const
    {
        QFile f(file);
        // Returns an empty array when the file cannot be opened, so a missing file compares as
        // empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A command of each kind with its main output at `out`; small and quick.
    CliResult make(const QString &command, const QString &out, const QStringList &extra = {})
    {
        QStringList args;
        // Any command other than render, pendulum or bricks gets the video arguments, so "video"
        // depends on the last branch.
        if (command == QLatin1String("render"))
            args = {QStringLiteral("--picture"), small, QStringLiteral("--paper"), QStringLiteral("A5")};
        else if (command == QLatin1String("pendulum"))
            args = {QStringLiteral("--figure"), QStringLiteral("harmonograph"), QStringLiteral("--viewer"),
                    QStringLiteral("200x150")};
        else if (command == QLatin1String("bricks"))
            args = {QStringLiteral("--kind"),      QStringLiteral("lego"),
                    QStringLiteral("--picture"),   small,
                    QStringLiteral("--paper"),     QStringLiteral("A5"),
                    QStringLiteral("--grid-size"), QStringLiteral("60")};
        else
            args = {QStringLiteral("--script"),  script,
                    QStringLiteral("--picture"), small,
                    QStringLiteral("--size"),    QStringLiteral("1"),
                    QStringLiteral("--codec"),   QStringLiteral("FFV1")};
        // "--out" always comes last, after the command's own arguments and the extra options.
        return runCli(command, args + extra + QStringList{QStringLiteral("--out"), out}, dir.path());
    }

    static QString extensionOf(const QString &command)
    {
        // Video writes .avi and every other command .png; the link and pipe tests name their files
        // with this.
        return command == QLatin1String("video") ? QStringLiteral("avi") : QStringLiteral("png");
    }

    QTemporaryDir dir;
    QString small, script;
};

// The four commands that write a main output; the symbolic-link test expects exactly this many
// files in real/ afterwards.
const QStringList kCommands{QStringLiteral("render"), QStringLiteral("pendulum"), QStringLiteral("bricks"),
                            QStringLiteral("video")};

// Regression: "bricks --out m.png --instructions m.png" wrote the mosaic and then the instructions over it,
// leaving a PDF named m.png; the parts list, the order list and the pendulum's point list did the same.
TEST_F(OutputTargetsCliTest, TwoOutputsNamingOneFileAreAUsageError)
{
    // kept has known content. link.csv is a symbolic link to it with the relative target "m.png",
    // resolved in the same folder, and hard.pdf is a hard link to it. All three names reach one
    // file.
    const QString kept = path(QStringLiteral("m.png"));
    writeTestFile(QDir(dir.path()), QStringLiteral("m.png"), "the user's file");
    ASSERT_EQ(::symlink("m.png", QFile::encodeName(path(QStringLiteral("link.csv"))).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(kept).constData(),
                     QFile::encodeName(path(QStringLiteral("hard.pdf"))).constData()),
              0);
    const QString fresh = path(QStringLiteral("new.png"));
    // The same file as fresh, spelled through "." and "sub/..". sub must exist for the path to
    // resolve. new.png does not exist yet, so the two outputs must be recognised as one before
    // either is written.
    const QString freshAgain = dir.path() + QStringLiteral("/./sub/../new.png");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // second is the option the error message must name beside "--out".
    const struct
    {
        const char *command;
        QString out;
        QStringList extra;
        const char *second;
    } cases[] = {
        {"bricks", kept, {QStringLiteral("--instructions"), kept}, "--instructions"},
        {"bricks", kept, {QStringLiteral("--parts-list"), path(QStringLiteral("link.csv"))}, "--parts-list"},
        {"bricks", kept, {QStringLiteral("--order-list"), path(QStringLiteral("hard.pdf"))}, "--order-list"},
        {"bricks", fresh, {QStringLiteral("--parts-list"), freshAgain}, "--parts-list"},
        {"pendulum", kept, {QStringLiteral("--points"), path(QStringLiteral("link.csv"))}, "--points"},
        {"pendulum", fresh, {QStringLiteral("--save-project"), freshAgain}, "--save-project"},
        {"render", kept, {QStringLiteral("--save-project"), kept}, "--save-project"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.extra.join(QLatin1Char(' ')).toStdString());
        // Every case must exit 2, name both options and "same file", leave kept's content
        // untouched and never create new.png.
        const CliResult r = make(QLatin1String(c.command), c.out, c.extra);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("--out")) && r.err.contains(QLatin1String(c.second)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("same file"))) << r.err.toStdString();
        EXPECT_EQ(bytes(kept), QByteArray("the user's file"));
        EXPECT_FALSE(QFile::exists(fresh));
    }
}

// Regression: "video --out" put a plain file in place of a symbolic link, while "render" wrote through it.
TEST_F(OutputTargetsCliTest, EveryCommandWritesThroughASymbolicLinkToItsTarget)
{
    // real/ holds the link targets; the links themselves lie beside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    for (const QString &command : kCommands) {
        SCOPED_TRACE(command.toStdString());
        const QString name = command + QLatin1Char('.') + extensionOf(command);
        const QString target = path(QStringLiteral("real/") + name);
        const QString link = path(QStringLiteral("link-") + name);
        // The target starts as "old" (3 bytes); more than 100 bytes afterwards shows that the
        // output went through the link into it.
        writeTestFile(QDir(dir.path()), QStringLiteral("real/") + name, "old");
        // The link is made with the target's full path.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

        const CliResult r = make(command, link);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The link must still be a link and not a plain file put in its place.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_GT(bytes(target).size(), 100);
        // Nothing is left beside the link or the target.
        EXPECT_FALSE(QFile::exists(link + QStringLiteral(".part~")));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part~")));
    }
    // Exactly one file per command in real/: each output replaced its target, with no temporary
    // file left next to it.
    EXPECT_EQ(QDir(path(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
              kCommands.size());
}

// Regression: "render --out fifo.png" with no program reading the pipe waited forever; "video" replaced the
// pipe with a plain file.
TEST_F(OutputTargetsCliTest, APipeThatNoProgramReadsIsRefusedAtOnceByEveryCommand)
{
    // pipe.png serves the non-video commands and pipe.avi serves video; both are opened by nobody.
    for (const char *name : {"pipe.png", "pipe.avi"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(QLatin1String(name))).constData(), 0600), 0);
    // With mainOutput the pipe is "--out"; otherwise it is given to the second option while
    // "--out" names an ordinary out.png or out.avi.
    const struct
    {
        const char *command;
        QStringList extra;
        bool mainOutput;
    } cases[] = {
        {"render", {}, true},
        {"pendulum", {}, true},
        {"bricks", {}, true},
        {"video", {}, true},
        {"bricks", {QStringLiteral("--parts-list"), path(QStringLiteral("pipe.png"))}, false},
        {"pendulum", {QStringLiteral("--points"), path(QStringLiteral("pipe.png"))}, false},
        {"render", {QStringLiteral("--save-project"), path(QStringLiteral("pipe.png"))}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.extra.join(QLatin1Char(' ')).toStdString());
        // The pipe chosen matches the command's extension: pipe.avi for video, pipe.png for the
        // rest.
        const QString fifo = path(QStringLiteral("pipe.") + extensionOf(QLatin1String(c.command)));
        const QString out =
            c.mainOutput ? fifo : path(QStringLiteral("out.") + extensionOf(QLatin1String(c.command)));
        const CliResult r = make(QLatin1String(c.command), out, c.extra);
        // Status 3 with one line naming the pipe and "no program reads": the run ends with a
        // message instead of blocking.
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(fifo) && r.err.contains(QLatin1String("no program reads")))
            << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        struct stat info
        {
        };
        // lstat examines the entry itself; it must still be a pipe, not replaced with a plain
        // file.
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // Neither the output nor its temporary name leaves a ".part~" file.
        EXPECT_FALSE(QFile::exists(out + QStringLiteral(".part~")));
    }
}

// Reads a named pipe on a thread of its own until the writer is done, from before the writer starts.
class PipeReader
{
public:
    // O_NONBLOCK lets the open return at once although no writer exists yet. The open pipe then
    // has a reader when the tool opens it for writing.
    explicit PipeReader(const QString &fifo)
        : m_fd(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK))
    {
        EXPECT_GE(m_fd, 0);
        // read returns data, or 0 while no writer holds the pipe (before the tool opens it and
        // after it closes it), or fails while a writer holds it with nothing written. Only a 0
        // after finish() ends the loop; every other case waits 5 ms.
        m_thread = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    m_bytes.append(buffer, n);
                else if (n == 0 && m_writerDone)
                    break;
                else
                    ::usleep(5000);
            }
        });
    }
    // Must be called before destruction, since destroying a thread that is still joinable ends the
    // program. It is called after the tool has exited, so the loop drains what is left and then
    // sees 0.
    QByteArray finish()
    {
        m_writerDone = true;
        m_thread.join();
        ::close(m_fd);
        // m_bytes is read only after the join, so the two threads never touch it at once.
        return m_bytes;
    }

private:
    int m_fd;
    // Set on the test's thread and read on the reader's thread.
    std::atomic<bool> m_writerDone{false};
    QByteArray m_bytes;
    std::thread m_thread;
};

TEST_F(OutputTargetsCliTest, APipeWithAReaderGetsTheWholeOutputAndStaysAPipe)
{
    for (const QString &command : {QStringLiteral("render"), QStringLiteral("video")}) {
        SCOPED_TRACE(command.toStdString());
        const QString fifo = path(QStringLiteral("pipe.") + extensionOf(command));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString file = path(QStringLiteral("file.") + extensionOf(command));
        // The same seed on both runs, so the file and the pipe can be compared byte for byte.
        const QStringList seed{QStringLiteral("--seed"), QStringLiteral("1")};
        ASSERT_EQ(make(command, file, seed).exitCode, 0);

        // The reader opens the pipe before the tool starts.
        PipeReader reader(fifo);
        const CliResult r = make(command, fifo, seed);
        const QByteArray received = reader.finish();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(received.isEmpty());
        // The whole output must reach the pipe: the same bytes as the plain file.
        EXPECT_EQ(received, bytes(file));
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // The pipe keeps its kind, and no temporary file appears beside it.
        EXPECT_FALSE(QFile::exists(fifo + QStringLiteral(".part~")));
    }
}

} // namespace
} // namespace tg::test
