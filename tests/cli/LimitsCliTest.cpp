// The batch renderer under the file-size limit and interrupted: a message, a status and nothing half-written.

#include "raster/PictureFile.h"
#include "raster/Random.h"
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tg::test {
namespace {

// Each test gets a temporary folder holding an empty out/ and a 320x240 noise PNG. The helpers
// name files in out/, list what is there, and write small scripts.
class LimitsCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // out/ receives only what a case writes, so the final listing shows any file left over.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
        // Noise, so that no output of it compresses below the limit.
        raster::Picture noise(320, 240);
        // A fixed seed gives the same noise on every run; each call's value is cut to its low byte
        // per channel.
        Random random(7);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, raster::Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())});
        picture = dir.filePath(QStringLiteral("noise.png"));
        ASSERT_TRUE(raster::writePictureFile(picture, noise).isOk());
    }
    QString out(const QString &name) const { return dir.filePath(QStringLiteral("out/") + name); }
    QStringList outputFolder() const
    {
        // Hidden and system entries are listed too, so a dot-file left behind would be counted.
        return QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // lastFrame becomes the first value of line B and part of the file name, so scripts with
    // different numbers do not overwrite one another; script(99) writes "B=99,60,30,0,0,0,0".
    QString script(int lastFrame)
    {
        return writeTestFile(QDir(dir.path()), QStringLiteral("script%1.txt").arg(lastFrame),
                             QStringLiteral("Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=%1,60,30,0,0,0,0\n")
                                 .arg(lastFrame)
                                 .toLatin1());
    }

    QTemporaryDir dir;
    QString picture;
};

// Regression: a write past "ulimit -f" ended the program with SIGXFSZ (status 153, no message) and left the
// temporary file at the limit's size.
TEST_F(LimitsCliTest, AWritePastTheFileSizeLimitFailsWithAMessageAndLeavesNothing)
{
    // The child's standard output goes into this file. It lies inside out/, so it is subject to
    // the size limit and shows up in the listing.
    const QString stdoutFile = out(QStringLiteral("table.csv"));
    const struct
    {
        const char *command;
        QStringList args;
        const char *output; ///< the file written, which holds an older version before the run
    } cases[] = {
        {"render",
         {QStringLiteral("--picture"), picture, QStringLiteral("--out"), out(QStringLiteral("r.bmp"))},
         "r.bmp"},
        {"pendulum",
         {QStringLiteral("--figure"), QStringLiteral("harmonograph"), QStringLiteral("--big"),
          QStringLiteral("--out"), out(QStringLiteral("p.bmp"))},
         "p.bmp"},
        {"bricks",
         {QStringLiteral("--kind"), QStringLiteral("ministeck"), QStringLiteral("--picture"), picture,
          QStringLiteral("--out"), out(QStringLiteral("b.bmp"))},
         "b.bmp"},
        {"video",
         {QStringLiteral("--script"), script(99), QStringLiteral("--picture"), picture,
          QStringLiteral("--size"), QStringLiteral("1"), QStringLiteral("--codec"), QStringLiteral("FFV1"),
          QStringLiteral("--out"), out(QStringLiteral("v.avi"))},
         "v.avi"},
        {"script", {script(90000)}, nullptr},
    };
    // Created beforehand because the child opens it with O_WRONLY | O_TRUNC and no O_CREAT;
    // without it the open fails and standard output is not redirected.
    writeTestFile(QDir(dir.path()), stdoutFile, "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // The "script" case has no output file of its own; what it writes is its standard output,
        // so table.csv is the file that grows.
        const QString written = c.output ? out(QLatin1String(c.output)) : stdoutFile;
        writeTestFile(QDir(dir.path()), written, "older");
        const QByteArray stdoutName = QFile::encodeName(stdoutFile);
        // The lambda prepares the child before the tool runs. The file name is encoded here and
        // captured by reference, so the child only uses ready bytes.
        const CliResult r = runCli(QLatin1String(c.command), c.args, dir.path(), {}, [&stdoutName] {
            // The signal as a shell leaves it, the limit as "ulimit -f 160" sets it.
            std::signal(SIGXFSZ, SIG_DFL);
            // O_TRUNC empties table.csv, dropping the "older" written into it for the script case,
            // so that case's content is not compared afterwards.
            const int fd = ::open(stdoutName.constData(), O_WRONLY | O_TRUNC);
            if (fd >= 0)
                ::dup2(fd, STDOUT_FILENO);
            // RLIMIT_FSIZE counts bytes: 160 * 1024 = 163840, the size "ulimit -f 160" allows. The
            // hard limit stays unlimited. Under SIG_DFL, a write beyond this would end the process
            // by SIGXFSZ instead of status 3.
            const rlimit limit{160 * 1024, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        // Status 3 together with the system's "File too large" text shows that the failed write
        // was reported rather than fatal.
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("File too large"))) << r.err.toStdString();
        // With surrounding whitespace trimmed and no newline left, the message is exactly one
        // line.
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        // The older content survives only if the output replaces the file after it is complete.
        if (c.output) {
            QFile older(written);
            ASSERT_TRUE(older.open(QIODevice::ReadOnly));
            EXPECT_EQ(older.readAll(), QByteArray("older"));
        }
        // The older file and the standard output's file; no temporary file.
        QStringList expected{QStringLiteral("table.csv")};
        // Both lists are sorted, so only their contents are compared.
        if (c.output)
            expected << QLatin1String(c.output);
        expected.sort();
        QStringList found = outputFolder();
        found.sort();
        EXPECT_EQ(found, expected);
        // Removed so the next case's listing holds only table.csv and that case's own output.
        QFile::remove(written);
    }
}

// Regression: SIGINT or SIGTERM during a video left OUT.avi.part~ behind (11 MB after three seconds).
TEST_F(LimitsCliTest, AnInterruptedVideoRemovesItsTemporaryFileAndKeepsTheOlderVideo)
{
    const QString video = out(QStringLiteral("v.avi"));
    // The temporary name the video is written under beside its final name.
    const QString part = video + QStringLiteral(".part~");
    // A long script, so the video is still being made when the signal arrives.
    const QString longScript = script(5000);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        writeTestFile(QDir(dir.path()), video, "older video");
        QProcess p;
        // TEMP and TREVOGLYN_DATA point into the test folder; the process is started directly
        // because this test must send it a signal while it runs.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), dir.path());
        env.insert(QStringLiteral("TREVOGLYN_DATA"), dir.path() + QStringLiteral("/data"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TREVOGLYN_CLI),
                {QStringLiteral("video"), QStringLiteral("--script"), longScript, QStringLiteral("--picture"),
                 picture, QStringLiteral("--size"), QStringLiteral("1"), QStringLiteral("--codec"),
                 QStringLiteral("FFV1"), QStringLiteral("--out"), video});
        ASSERT_TRUE(p.waitForStarted());
        // Once a few frames are in the temporary file.
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms until the temporary file holds 20000 bytes, giving up after 60 s or as
        // soon as the process stops running.
        while (QFileInfo(part).size() < 20000 && waited.elapsed() < 60000 && p.state() == QProcess::Running)
            QThread::msleep(20);
        // Fails here, rather than signalling, if the loop ended on the timeout or because the
        // process exited.
        ASSERT_GE(QFileInfo(part).size(), 20000);
        // kill sends either signal by process id. SIGINT is part of the loop, so a SIGTERM-only
        // stop would not cover it.
        ASSERT_EQ(::kill(pid_t(p.processId()), signal), 0);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A normal exit with 128 + signal (130 for SIGINT's 2, 143 for SIGTERM's 15) means the
        // tool caught the signal and ended itself; dying from the signal would show as a crash
        // exit instead.
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QLatin1String("interrupted")));
        // The temporary file must be gone, while the older video below keeps its exact content.
        EXPECT_FALSE(QFile::exists(part));
        QFile older(video);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("older video"));
    }
}

} // namespace
} // namespace tg::test
