/*
 * Checks the files a command will write before any work starts. checkOutputs first gives each
 * named output an Identity and stops with a usage error when two of them match. Only when every
 * output is distinct does it check each output's folder and open any device or pipe target, in the
 * order the outputs were given. Opened descriptors go into heldOpen, a file-level vector that
 * nothing here closes, so they stay open for the rest of the run.
 */
#include "cli/OutputTargets.h"

#include "cli/RenderCommand.h"
#include "raster/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

namespace tg::cli {

namespace {

// What tells two outputs apart: the device and inode of a file that exists (so a link, a hard
// link or another spelling of the path are the same file), else the path its links lead to.
struct Identity
{
    std::optional<std::pair<dev_t, ino_t>> inode;
    QString path;

    bool operator==(const Identity &other) const
    {
        // When either side has an inode, both must have the same one, so an existing file never
        // equals a path that does not exist yet. Only two absent files are compared by path.
        return inode || other.inode ? inode == other.inode : path == other.path;
    }
};

Identity identityOf(const QString &path)
{
    Identity id;
    struct stat info
    {
    };
    // stat follows links, so a symbolic link to an existing file gets the inode of the file it
    // leads to.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        id.inode = std::make_pair(info.st_dev, info.st_ino);
        return id;
    }
    const QFileInfo target(writeTarget(path));
    const QString folder = QDir(target.absolutePath()).canonicalPath();
    // The folder is made canonical but the file name is kept, so "out/../a.png" and "a.png" match
    // when their folder exists. If the folder cannot be resolved, the plain absolute path is used
    // instead.
    id.path = folder.isEmpty() ? target.absoluteFilePath() : QDir(folder).filePath(target.fileName());
    return id;
}

Status folderStatus(const QString &out)
{
    const QFileInfo target(writeTarget(out));
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir())
        return Status::error(QStringLiteral("%1: the folder %2 does not exist").arg(out, folder.filePath()));
    if (!folder.isWritable())
        return Status::error(
            QStringLiteral("%1: the folder %2 cannot be written").arg(out, folder.filePath()));
    if (target.exists() && target.isDir())
        return Status::error(QStringLiteral("%1: is a folder").arg(out));
    return Status::ok();
}

// Held open until the program ends; see checkOutputs.
std::vector<int> heldOpen;

Status openSpecialTarget(const QString &out)
{
    struct stat info
    {
    };
    // A missing file, a regular file or a folder needs nothing opened now. Anything else, such as
    // a device or named pipe, is opened.
    if (::stat(QFile::encodeName(out).constData(), &info) != 0 || S_ISREG(info.st_mode) ||
        S_ISDIR(info.st_mode))
        return Status::ok();
    Result<int> opened = openDeviceForWriting(out);
    if (!opened)
        return Status::error(QStringLiteral("%1: %2").arg(out, opened.message()));
    heldOpen.push_back(*opened);
    return Status::ok();
}

} // namespace

int checkOutputs(const char *command, const std::vector<OutputFile> &outputs)
{
    std::vector<std::pair<const OutputFile *, Identity>> seen;
    for (const OutputFile &output : outputs) {
        // An empty path means the option was not given, so it takes part in no comparison.
        if (output.path.isEmpty())
            continue;
        const Identity id = identityOf(output.path);
        for (const auto &[earlier, earlierId] : seen)
            if (earlierId == id) {
                printLine(stderr, QStringLiteral("trevoglyn-cli: %1 %2 and %3 %4 name the same file; "
                                                 "give each output a file of its own")
                                      .arg(QLatin1String(earlier->option), earlier->path,
                                           QLatin1String(output.option), output.path));
                printLine(stderr,
                          QStringLiteral("Try 'trevoglyn-cli %1 --help'.").arg(QLatin1String(command)));
                return kUsageError;
            }
        // The pointer refers into outputs, which outlives seen within this call.
        seen.emplace_back(&output, id);
    }
    // This pass runs only after duplicates are ruled out, so a usage error opens nothing. It stops
    // at the first failure, and descriptors opened before that stay in heldOpen.
    for (const auto &[output, id] : seen) {
        if (const Status folder = folderStatus(output->path); !folder)
            return fail(kInputError, folder.message());
        if (const Status opened = openSpecialTarget(output->path); !opened)
            return fail(kInputError, opened.message());
    }
    return kSuccess;
}

} // namespace tg::cli
