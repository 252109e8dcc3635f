#include "raster/BoundedRead.h"

#include "raster/FileDescriptor.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString tooLarge(const QString &path, qint64 maxBytes)
{
    return QStringLiteral("%1: the file is too large to be read (more than %2 MB)")
        .arg(path)
        .arg(maxBytes / (1024 * 1024) > 0 ? maxBytes / (1024 * 1024) : 1);
}

// What the file's type says, or an empty string for a regular file.
QString refuseType(const QString &path, mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("%1: is a folder, not a file").arg(path);
    if (!S_ISREG(mode))
        return QStringLiteral("%1: is not a regular file (a device, pipe or socket cannot be read)")
            .arg(path);
    return QString();
}

using Descriptor = raster::FileDescriptor;

Result<QByteArray> readResource(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(QStringLiteral("%1: cannot open the file (%2)").arg(path, file.errorString()));
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return Status::error(tooLarge(path, maxBytes));
    return bytes;
}

} // namespace

Result<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, maxBytes);
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return Status::error(QStringLiteral("%1: the file does not exist").arg(path));

    // The type is judged before opening: opening some devices has effects of its own, and
    // opening a pipe waits for a writer.
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Status::error(QStringLiteral("%1: the file does not exist").arg(path));
        return Status::error(QStringLiteral("%1: cannot open the file (%2)").arg(path, systemReason(error)));
    }
    if (const QString refused = refuseType(path, info.st_mode); !refused.isEmpty())
        return Status::error(refused);

    // Non-blocking, so that a pipe put in the file's place since the check cannot hold us; the
    // type is checked again on what was actually opened.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return Status::error(QStringLiteral("%1: cannot open the file (%2)").arg(path, systemReason(errno)));
    if (::fstat(fd.get(), &info) != 0)
        return Status::error(QStringLiteral("%1: cannot read the file (%2)").arg(path, systemReason(errno)));
    if (const QString refused = refuseType(path, info.st_mode); !refused.isEmpty())
        return Status::error(refused);
    if (info.st_size > maxBytes)
        return Status::error(tooLarge(path, maxBytes));

    // The size is only a hint: files in /proc say 0, and a file may grow while it is read.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    char extra[64 * 1024];
    for (;;) {
        // Into the buffer sized for the file, then in small pieces past its stated size.
        const bool inBuffer = filled < bytes.size();
        char *into = inBuffer ? bytes.data() + filled : extra;
        const size_t want = inBuffer ? size_t(bytes.size() - filled) : sizeof extra;
        const ssize_t got = ::read(fd.get(), into, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Status::error(
                QStringLiteral("%1: cannot read the file (%2)").arg(path, systemReason(errno)));
        }
        if (got == 0)
            break;
        if (inBuffer) {
            filled += got;
        } else {
            if (bytes.size() + got > maxBytes)
                return Status::error(tooLarge(path, maxBytes));
            bytes.append(extra, got);
            filled = bytes.size();
        }
    }
    bytes.resize(filled); // the file shrank while it was read
    return bytes;
}

} // namespace tg
