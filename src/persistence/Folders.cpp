#include "persistence/Folders.h"

#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tg::persistence {

namespace {

// Drops a trailing separator and "." parts; an empty path stays empty.
QString clean(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// An empty folder (a known folder the system could not tell) gives a relative name.
QString below(const QString &folder, const char *name)
{
    if (folder.isEmpty())
        return QString::fromLatin1(name);
    return clean(folder + QLatin1Char('/') + QLatin1String(name));
}

QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

void deriveDataSubfolders(Folders &folders)
{
    folders.languages = below(folders.data, "Languages");
    folders.video = below(folders.data, "Video");
    folders.masks = below(folders.data, "Masks");
    folders.sources = below(folders.data, "Sources");
    folders.projects = below(folders.data, "Projects");
    folders.patterns = below(folders.data, "Patterns");
    folders.geometries = below(folders.data, "Geometries");
    folders.scripts = below(folders.data, "Scripts");
    folders.pendulums = below(folders.data, "Pendulums");
    folders.skins = below(folders.data, "Skins");
}

} // namespace

Folders computeFolders()
{
    Folders f;
    f.program = clean(QCoreApplication::applicationDirPath());

    // The scratch files are the user's alone: a folder of the session's runtime folder, else one named
    // after the user under the system's temporary folder (preparePrivateFolder checks it is ours).
    const QString temp = environment("TEMP");
    const QString runtime = environment("XDG_RUNTIME_DIR");
    if (!temp.isEmpty())
        f.temporary = below(temp, "Trevoglyn");
    else if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        f.temporary = below(runtime, "trevoglyn");
    else
        f.temporary = clean(QDir::tempPath() + QStringLiteral("/trevoglyn-%1").arg(geteuid()));

    f.pictures = clean(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const QString override = environment("TREVOGLYN_DATA");
    if (!override.isEmpty()) {
        f.data = clean(override);
    } else {
        f.data = below(clean(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
                       "Orvane/Trevoglyn");
    }
    deriveDataSubfolders(f);
    return f;
}

Status preparePrivateFolder(QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QFileInfo(parent).isDir())
        QDir().mkpath(parent);
    QString refused;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        refused = QStringLiteral("it cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        struct stat st = {};
        if (::lstat(path.constData(), &st) != 0)
            refused = QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        else if (S_ISLNK(st.st_mode))
            refused = QStringLiteral("it is a link");
        else if (!S_ISDIR(st.st_mode))
            refused = QStringLiteral("it is not a folder");
        else if (st.st_uid != geteuid())
            refused = QStringLiteral("it belongs to another user");
        else if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
            refused = QStringLiteral("it cannot be made private");
    }
    if (refused.isEmpty())
        return Status::ok();
    // Somebody else's folder, or a link, is never written into; a fresh folder of our own takes its place.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/trevoglyn-XXXXXX"));
    if (char *made = ::mkdtemp(pattern.data())) {
        const QString old = folder;
        folder = QFile::decodeName(made);
        return Status::error(QStringLiteral("The temporary folder %1 is not used: %2. Working files go to %3.")
                                 .arg(QDir::toNativeSeparators(old), refused, QDir::toNativeSeparators(folder)));
    }
    return Status::error(QStringLiteral("The temporary folder %1 is not used: %2, and no other can be made.")
                             .arg(QDir::toNativeSeparators(folder), refused));
}

QString settingsPath(const Folders &folders)
{
    return below(folders.data, "Trevoglyn.ini");
}

session::Folders pipelineFolders(const Folders &folders)
{
    session::Folders p;
    p.pictures = folders.pictures;
    p.temporary = folders.temporary;
    p.masks = folders.masks;
    p.sources = folders.sources;
    p.scripts = folders.scripts;
    p.patterns = folders.patterns;
    p.geometries = folders.geometries;
    p.projects = folders.projects;
    return p;
}

} // namespace tg::persistence
