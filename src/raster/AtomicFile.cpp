#include "raster/AtomicFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tg {

namespace {

// Qt leaves its error text at "Unknown error" when a write stops short without failing (the
// disk filled up part way); the system's own reason, taken right after the call, says what
// happened.
QString reason(const QSaveFile &file, int error)
{
    if (file.error() != QFileDevice::NoError) {
        const QString text = file.errorString();
        if (!text.isEmpty() && text != QLatin1String("Unknown error"))
            return text;
    }
    return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
}

// A device or pipe named as the target (/dev/stdout, a FIFO) is written to as it is: it cannot be
// replaced by a finished copy, and replacing it would put a plain file where the device was.
Status writeToDevice(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
    qint64 written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return Status::error(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
        written += n;
    }
    return Status::ok();
}

} // namespace

Status writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    struct stat target{};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return Status::error(QStringLiteral("it is a folder"));
        if (!S_ISREG(target.st_mode))
            return writeToDevice(path, bytes);
    }
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(reason(file, errno));
    // A short write is tried again for the rest: either it goes on, or the system refuses and
    // says why (no space left, file too large).
    qint64 written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            const QString why = reason(file, errno);
            file.cancelWriting();
            return Status::error(why);
        }
        written += n;
    }
    errno = 0;
    if (!file.commit())
        return Status::error(reason(file, errno));
    return Status::ok();
}

} // namespace tg
