#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace tg::test {

/// What a run of the batch renderer left: its exit status (-1 when it crashed) and its output.
struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

/**
 * Runs `trevoglyn-cli COMMAND ARGS...` with its temporary and data folders in `folder` and the extra
 * environment given, waiting up to two minutes. inChild runs in the child before it starts (limits).
 */
inline CliResult runCli(const QString &command, const QStringList &args, const QString &folder,
                        const QProcessEnvironment &extra = {}, const std::function<void()> &inChild = {})
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), folder);
    env.insert(QStringLiteral("TREVOGLYN_DATA"), folder + QStringLiteral("/data"));
    env.insert(extra);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TREVOGLYN_CLI), QStringList{command} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace tg::test
