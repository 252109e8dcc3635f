#include "persistence/Folders.h"

#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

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

    const QString temp = environment("TEMP");
    f.temporary = below(temp.isEmpty() ? QDir::tempPath() : temp, "Trevoglyn");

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
    return p;
}

} // namespace tg::persistence
