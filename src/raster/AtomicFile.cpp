#include "raster/AtomicFile.h"

#include "raster/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
}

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
    return systemReason(error);
}

// Every byte, or the system's reason why not: a short write is tried again for the rest, so it
// either goes on or the system says what stops it (no space left, file too large).
Status writeAll(int fd, const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Status::error(systemReason(n < 0 ? errno : EIO));
        written += n;
    }
    return Status::ok();
}

using Descriptor = raster::FileDescriptor;

// A device or pipe named as the target (/dev/stdout, a FIFO) is written to as it is: it cannot be
// replaced by a finished copy, and replacing it would put a plain file where the device was.
Status writeToDevice(const QString &path, const QByteArray &bytes)
{
    Result<int> opened = openDeviceForWriting(path);
    if (!opened)
        return Status::error(opened.message());
    const Descriptor fd(*opened);
    return writeAll(fd.get(), bytes.constData(), bytes.size());
}

Status copyIntoDevice(const QString &finished, const QString &path)
{
    const Descriptor in(::open(QFile::encodeName(finished).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return Status::error(systemReason(errno));
    Result<int> opened = openDeviceForWriting(path);
    if (!opened)
        return Status::error(opened.message());
    const Descriptor out(*opened);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::error(systemReason(errno));
        if (got == 0)
            return Status::ok();
        if (const Status written = writeAll(out.get(), buffer.constData(), got); !written)
            return written;
    }
}

} // namespace

QString writeTarget(const QString &path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    // A bounded number of hops: a loop of links ends here and fails where the file is opened.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

Result<int> openDeviceForWriting(const QString &path)
{
    // Without O_NONBLOCK, opening a pipe waits until a program opens it for reading, which may be never.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENXIO)
            return Status::error(QStringLiteral("no program reads from the pipe or device"));
        return Status::error(systemReason(errno));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int error = errno;
        ::close(fd);
        return Status::error(systemReason(error));
    }
    return fd;
}

Status writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    struct stat target{};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return Status::error(QStringLiteral("it is a folder"));
        if (!S_ISREG(target.st_mode))
            return writeToDevice(path, bytes);
    }
    QSaveFile file(writeTarget(path));
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(reason(file, errno));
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

Status moveIntoPlace(const QString &finished, const QString &path)
{
    const QByteArray finishedName = QFile::encodeName(finished);
    struct stat target
    {
    };
    const bool exists = ::stat(QFile::encodeName(path).constData(), &target) == 0;
    Status moved = Status::ok();
    if (exists && S_ISDIR(target.st_mode)) {
        moved = Status::error(QStringLiteral("it is a folder"));
    } else if (exists && !S_ISREG(target.st_mode)) {
        moved = copyIntoDevice(finished, path);
    } else {
        // One rename replaces the old file, so there is never a moment without one of them.
        if (std::rename(finishedName.constData(), QFile::encodeName(writeTarget(path)).constData()) == 0)
            return Status::ok();
        moved = Status::error(systemReason(errno));
    }
    ::unlink(finishedName.constData());
    return moved;
}

} // namespace tg
