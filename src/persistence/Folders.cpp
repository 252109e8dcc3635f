/*
 * Works out every folder the program uses from the environment and the system's standard
 * locations, then prepares the scratch area in three steps that prepareWorkingFolder runs in
 * order. First preparePrivateFolder makes sure the user's temporary folder is a private folder of
 * their own, swapping in a fresh mkdtemp folder when it is not. Then removeAbandonedWorkingFolders
 * clears the per-process folders of processes that have ended. Last, WorkingFolder::make creates
 * this process's own "<pid>-XXXXXX" folder, which removeFolderTree deletes, by descriptors and
 * without following links, when the WorkingFolder is destroyed. computeFolders must run first,
 * because prepareWorkingFolder rewrites folders.temporary.
 */
#include "persistence/Folders.h"

#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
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
    // Cleaning also collapses doubled separators, e.g. "/home/u/Documents/" with
    // "Orvane/Trevoglyn" first gives "/home/u/Documents//Orvane/Trevoglyn" and then
    // "/home/u/Documents/Orvane/Trevoglyn".
    return clean(folder + QLatin1Char('/') + QLatin1String(name));
}

// An unset variable and one set to an empty text both come back empty, so callers treat the two
// alike.
QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

// Must run after folders.data is final; with an empty data folder every subfolder becomes a bare
// relative name such as "Masks".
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
    // applicationDirPath needs a live QCoreApplication, hence the precondition in the header.
    f.program = clean(QCoreApplication::applicationDirPath());

    // The scratch files are the user's alone: a folder of the session's runtime folder, else one named
    // after the user under the system's temporary folder (preparePrivateFolder checks it is ours).
    const QString temp = environment("TEMP");
    const QString runtime = environment("XDG_RUNTIME_DIR");
    // TEMP wins over XDG_RUNTIME_DIR, which counts only when absolute; otherwise the user id makes
    // the name unique per user, e.g. euid 1000 under "/tmp" gives "/tmp/trevoglyn-1000".
    if (!temp.isEmpty())
        f.temporary = below(temp, "Trevoglyn");
    else if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        f.temporary = below(runtime, "trevoglyn");
    else
        f.temporary = clean(QDir::tempPath() + QStringLiteral("/trevoglyn-%1").arg(geteuid()));

    f.pictures = clean(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // The override replaces the whole documents-based path and is only cleaned, not made absolute.
    const QString override = environment("TREVOGLYN_DATA");
    if (!override.isEmpty()) {
        f.data = clean(override);
    } else {
        f.data = below(clean(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
                       "Orvane/Trevoglyn");
    }
    // The subfolders are derived only once data holds its final value, so the override reaches all
    // of them.
    deriveDataSubfolders(f);
    return f;
}

Status preparePrivateFolder(QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The parent is made first so that mkdir below does not fail merely because a level above is
    // missing; a mkpath failure is not checked here and surfaces as mkdir's error.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QFileInfo(parent).isDir())
        QDir().mkpath(parent);
    QString refused;
    // EEXIST falls through to the checks below, so an existing folder is examined rather than
    // taken as it is; the umask can only narrow the 0700 mode.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        refused = QStringLiteral("it cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        struct stat st = {};
        // lstat rather than stat, so a link in the folder's place is seen as a link and not as its
        // target; for this reason the link test comes before the folder test.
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
    // An empty reason means the folder is usable as it is.
    if (refused.isEmpty())
        return Status::ok();
    // Somebody else's folder, or a link, is never written into; a fresh folder of our own takes its place.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/trevoglyn-XXXXXX"));
    // mkdtemp fills in the six X characters and makes the folder with mode 0700. The caller's path
    // is replaced in place, yet an error is still returned, so that the message reaches the user.
    if (char *made = ::mkdtemp(pattern.data())) {
        const QString old = folder;
        folder = QFile::decodeName(made);
        return Status::error(QStringLiteral("The temporary folder %1 is not used: %2. Working files go to %3.")
                                 .arg(QDir::toNativeSeparators(old), refused, QDir::toNativeSeparators(folder)));
    }
    // Here `folder` is left unchanged and still names the refused folder.
    return Status::error(QStringLiteral("The temporary folder %1 is not used: %2, and no other can be made.")
                             .arg(QDir::toNativeSeparators(folder), refused));
}

namespace {

// Deeper than this is no tree of ours; it also bounds the descriptors held open at once.
constexpr int kMaxTreeDepth = 64;

// Removes everything in the folder open as `fd`, never following a link. True when all of it went.
bool emptyFolder(int fd, int depth)
{
    // fdopendir takes ownership of the descriptor it is given, and closedir closes it. A duplicate
    // is listed, so `fd` stays open for fstatat, openat and unlinkat and is closed by the caller.
    const int listing = ::dup(fd);
    if (listing < 0)
        return false;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool emptied = true;
    // Entries are removed while the listing is read.
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st = {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // ENOENT means the entry vanished meanwhile, which counts as removed; any other
            // failure marks the folder as not emptied, but the loop goes on with the rest.
            emptied = emptied && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
            const int sub = depth < kMaxTreeDepth
                                ? ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                : -1;
            // At depth kMaxTreeDepth, or when the open fails, the subfolder stays and the result
            // is false.
            if (sub < 0) {
                emptied = false;
                continue;
            }
            // The recursive call comes first in the && so it runs even when `emptied` is already
            // false; the other order would short-circuit and skip the subtree.
            emptied = emptyFolder(sub, depth + 1) && emptied;
            ::close(sub);
            // rmdir of the subfolder fails when anything stayed inside it, which also makes the
            // result false.
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                emptied = false;
        } else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT) {
            emptied = false;
        }
    }
    ::closedir(dir);
    return emptied;
}

} // namespace

bool removeFolderTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // A path that does not exist counts as removed.
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(name.constData()) == 0; // a link in the folder's place goes, what it names stays
    // O_NOFOLLOW refuses a folder swapped for a link between the lstat and this open.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool emptied = emptyFolder(fd, 0);
    ::close(fd);
    // rmdir is always tried; true only when it succeeds and every entry went.
    return ::rmdir(name.constData()) == 0 && emptied;
}

pid_t workingFolderOwner(const QString &name)
{
    // The pid has no leading zero and the suffix is mkdtemp's six characters: "4321-a8Zk2Q" gives
    // 4321, while "0123-abcdef" and "4321-abc" give 0.
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong pid = match.captured(1).toLongLong(&ok);
    // Ten digits can exceed pid_t, e.g. "9999999999" is above 2147483647 and gives 0.
    return ok && pid <= qlonglong(std::numeric_limits<pid_t>::max()) ? pid_t(pid) : 0;
}

int removeAbandonedWorkingFolders(const QString &parent)
{
    int removed = 0;
    // Hidden and System also list dot-named entries and links, so every candidate is checked with
    // lstat below.
    const QStringList names =
        QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const pid_t owner = workingFolderOwner(name);
        // 0 marks a name not made by WorkingFolder::make; this process's own folder is never
        // touched.
        if (owner == 0 || owner == ::getpid())
            continue;
        const QString path = QDir(parent).filePath(name);
        struct stat st = {};
        // A link, a non-folder or a folder of another user is skipped before any signal is sent.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // Only a process that is gone for certain: one of another user (EPERM) still runs.
        if (::kill(owner, 0) == -1 && errno == ESRCH && removeFolderTree(path))
            ++removed;
    }
    return removed;
}

Result<std::unique_ptr<WorkingFolder>> WorkingFolder::make(const QString &parent)
{
    // The name "<pid>-XXXXXX" is what workingFolderOwner parses later to tell whether the owner
    // still runs.
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/%1-XXXXXX").arg(::getpid()));
    if (const char *made = ::mkdtemp(pattern.data()))
        return std::unique_ptr<WorkingFolder>(new WorkingFolder(QFile::decodeName(made)));
    // errno still holds mkdtemp's failure here.
    return Status::error(
        QStringLiteral("No working folder can be made in %1: %2")
            .arg(QDir::toNativeSeparators(parent), QString::fromLocal8Bit(std::strerror(errno))));
}

WorkingFolder::~WorkingFolder()
{
    // Failures are ignored. The extra rmdir only succeeds when the replacement private folder is
    // empty, so another process's working folder inside it keeps it.
    removeFolderTree(m_path);
    // A private folder made on the spot for this process alone (another's was in the way) goes too.
    if (!m_alsoRemoveWhenEmpty.isEmpty())
        ::rmdir(QFile::encodeName(m_alsoRemoveWhenEmpty).constData());
}

Status prepareWorkingFolder(Folders &folders, std::unique_ptr<WorkingFolder> &owner)
{
    // The wanted path is kept before preparePrivateFolder may replace it, to see later whether it
    // did.
    const QString wanted = folders.temporary;
    const Status ours = preparePrivateFolder(folders.temporary);
    // Runs even after a refusal, in whichever private folder `folders.temporary` now names.
    removeAbandonedWorkingFolders(folders.temporary);
    Result<std::unique_ptr<WorkingFolder>> made = WorkingFolder::make(folders.temporary);
    if (!made)
        return Status::error(ours ? made.message() : ours.message() + QLatin1Char(' ') + made.message());
    owner = made.take();
    // A replacement private folder belongs to this process alone, so the destructor tries to
    // remove it as well.
    if (folders.temporary != wanted)
        owner->m_alsoRemoveWhenEmpty = folders.temporary;
    folders.temporary = owner->path();
    // Can be an error even though a working folder exists, when the private folder had to be
    // replaced.
    return ours;
}

QString settingsPath(const Folders &folders)
{
    // With an empty data folder this is the relative name "Trevoglyn.ini".
    return below(folders.data, "Trevoglyn.ini");
}

session::Folders pipelineFolders(const Folders &folders)
{
    // Only a subset is passed on; temporary is whatever it holds at the call, the working folder
    // once prepareWorkingFolder has run.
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
