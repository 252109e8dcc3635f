#include "raster/AtomicFile.h"

#include <QSaveFile>

namespace tg {

Status writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status::error(reason);
    }
    if (!file.commit())
        return Status::error(file.errorString());
    return Status::ok();
}

} // namespace tg
