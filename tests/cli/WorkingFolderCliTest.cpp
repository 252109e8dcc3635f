#include "support/CliRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tg::test {
namespace {

// Every command works in a folder of its own process inside the user's private folder and takes it away
// when it ends; at its start it takes away the folders that ended processes left (a renderer killed, a
// window that crashed), and nothing of a process that still runs.
TEST(WorkingFolderCliTest, ACommandLeavesNothingAndClearsWhatEndedProcessesLeft)
{
    QTemporaryDir dir;
    const QString privateFolder = dir.filePath(QStringLiteral("Trevoglyn"));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QString ended = QStringLiteral("%1/%2-Ab12Cd").arg(privateFolder).arg(child);
    const QString alive = QStringLiteral("%1/%2-Ab12Cd").arg(privateFolder).arg(::getpid());
    for (const QString &folder : {ended, alive}) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
        QFile f(folder + QStringLiteral("/sub/movie~.avi"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Without --picture the built-in picture is read from a copy in the working folder.
    const CliResult r = runCli(QStringLiteral("render"),
                               {QStringLiteral("--set"), QStringLiteral("SpinEdit5=10"),
                                QStringLiteral("--out"), dir.filePath(QStringLiteral("m.png"))},
                               dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("m.png"))));

    QStringList left;
    QDirIterator it(privateFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    left.sort();
    EXPECT_EQ(left, QStringList(
                        {alive, alive + QStringLiteral("/sub"), alive + QStringLiteral("/sub/movie~.avi")}));
}

} // namespace
} // namespace tg::test
