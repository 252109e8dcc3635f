/*
 * Helpers shared by the persistence tests. ScopedEnvironment sets or removes an environment
 * variable for one object's lifetime and restores it afterwards. readBytes and writeBytes read or
 * write a whole file in one call, and report failure as an empty array or false.
 */
#pragma once

#include "support/FileSizeLimit.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace tg::persistence::test {

using tg::test::FileSizeLimit;

/// Sets (or, with nullopt, removes) an environment variable for one test and restores it after.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const std::optional<QString> &value) : m_name(name)
    {
        // The old value is kept only when the variable is set, so a variable that was absent is
        // unset again instead of being restored as empty.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Returns true only when the file opened and every byte went out; a short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace tg::persistence::test
