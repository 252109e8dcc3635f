#include "session/SaveFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tg::session {

SaveFolder::SaveFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    for (QString missing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !QFileInfo::exists(missing) && !QDir(missing).isRoot(); missing = QFileInfo(missing).absolutePath())
        m_made.append(missing);
    if (!m_made.isEmpty())
        QDir().mkpath(folder); // when it fails, the dialog says so, and the parts made go again at the end
}

SaveFolder::~SaveFolder()
{
    // rmdir leaves a folder that holds anything, a file saved by this window or by another meanwhile.
    for (const QString &made : std::as_const(m_made))
        if (QFileInfo::exists(made) && !QDir().rmdir(made))
            break;
}

void makeFolderOf(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
}

} // namespace tg::session
