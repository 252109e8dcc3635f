#include "main/SystemInfo.h"

#include <QFile>
#include <QLocale>

namespace tg::ui {

namespace {

// The value of a "Name:   1234 kB" line of a /proc file, in bytes; 0 when it is not there.
qint64 procValue(const char *file, const char *key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // /proc files report a size of 0: read them whole rather than line by line up to "the end".
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(wanted)) {
            const QList<QByteArray> parts = line.mid(wanted.size()).simplified().split(' ');
            return parts.value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

QString memoryText()
{
    const qint64 used = procValue("/proc/self/status", "VmRSS") / 1024 / 1024;
    const qint64 free = procValue("/proc/meminfo", "MemAvailable") / 1024 / 1024;
    return QStringLiteral(" %1 MB / %2 MB").arg(used).arg(free);
}

QString dateText(const QDateTime &when)
{
    return QStringLiteral("  ") + QLocale().toString(when, QStringLiteral("d MMMM yyyy   hh:mm"));
}

} // namespace tg::ui
