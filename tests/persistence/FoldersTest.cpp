#include "persistence/Folders.h"

#include "PersistenceTestSupport.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tg::persistence {
namespace {

using test::ScopedEnvironment;

TEST(FoldersTest, DataAndTemporaryFoldersFollowTheEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Trailing separators are dropped, as every folder is kept without one.
    const ScopedEnvironment data("TREVOGLYN_DATA", dir.filePath(QStringLiteral("data/")));
    const ScopedEnvironment temp("TEMP", dir.filePath(QStringLiteral("tmp/")));

    const Folders f = computeFolders();
    const QString d = dir.filePath(QStringLiteral("data"));
    EXPECT_EQ(f.data, d);
    EXPECT_EQ(f.temporary, dir.filePath(QStringLiteral("tmp/Trevoglyn")));
    EXPECT_EQ(f.program, QCoreApplication::applicationDirPath());
    EXPECT_EQ(settingsPath(f), d + QStringLiteral("/Trevoglyn.ini"));

    const std::pair<QString, const char *> subfolders[] = {
        {f.video, "Video"},         {f.masks, "Masks"},         {f.sources, "Sources"},
        {f.projects, "Projects"},   {f.patterns, "Patterns"},   {f.geometries, "Geometries"},
        {f.scripts, "Scripts"},     {f.pendulums, "Pendulums"}, {f.skins, "Skins"},
        {f.languages, "Languages"},
    };
    for (const auto &[path, name] : subfolders)
        EXPECT_EQ(path, d + QLatin1Char('/') + QLatin1String(name));

    const session::Folders p = pipelineFolders(f);
    EXPECT_EQ(p.pictures, f.pictures);
    EXPECT_EQ(p.temporary, f.temporary);
    EXPECT_EQ(p.masks, f.masks);
    EXPECT_EQ(p.sources, f.sources);
}

TEST(FoldersTest, WithoutTheVariablesTheSystemFoldersAreUsed)
{
    const ScopedEnvironment data("TREVOGLYN_DATA", std::nullopt);
    const ScopedEnvironment temp("TEMP", std::nullopt);
    {
        // The session's runtime folder is the user's own.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", QStringLiteral("/run/user/4711"));
        EXPECT_EQ(computeFolders().temporary, QStringLiteral("/run/user/4711/trevoglyn"));
    }
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    const Folders f = computeFolders();
    // Never one fixed name that every user of the machine shares.
    EXPECT_EQ(f.temporary, QDir::cleanPath(QDir::tempPath() + QStringLiteral("/trevoglyn-%1").arg(geteuid())));
    EXPECT_TRUE(f.data.endsWith(QStringLiteral("/Orvane/Trevoglyn"))) << f.data.toStdString();
    EXPECT_EQ(f.masks, f.data + QStringLiteral("/Masks"));
}

int modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(FoldersTest, ThePrivateFolderIsTheUsersOwnAndNeverAnotherUsersOrALink)
{
    QTemporaryDir dir;
    // New: made for the user alone. Ours but open to others: closed.
    QString fresh = dir.filePath(QStringLiteral("a/Trevoglyn"));
    EXPECT_TRUE(preparePrivateFolder(fresh).isOk());
    EXPECT_EQ(fresh, dir.filePath(QStringLiteral("a/Trevoglyn")));
    EXPECT_EQ(modeOf(fresh), 0700);
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0777), 0);
    EXPECT_TRUE(preparePrivateFolder(fresh).isOk());
    EXPECT_EQ(modeOf(fresh), 0700);

    // A link prepared in its place (by another user, say) is not followed: a fresh folder of ours instead.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    QString linked = dir.filePath(QStringLiteral("b"));
    ASSERT_TRUE(QFile::link(target, linked));
    const Status refused = preparePrivateFolder(linked);
    EXPECT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.message().contains(QStringLiteral("link")));
    EXPECT_NE(linked, dir.filePath(QStringLiteral("b")));
    EXPECT_EQ(modeOf(linked), 0700);
    EXPECT_TRUE(QDir(target).isEmpty());
    QDir(linked).removeRecursively();

    // Another user's folder: only root can make one here to try it.
    if (geteuid() == 0) {
        QString theirs = dir.filePath(QStringLiteral("c"));
        QDir().mkpath(theirs);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        const Status other = preparePrivateFolder(theirs);
        EXPECT_FALSE(other.isOk());
        EXPECT_TRUE(other.message().contains(QStringLiteral("another user")));
        EXPECT_NE(theirs, dir.filePath(QStringLiteral("c")));
        QDir(theirs).removeRecursively();
    }
}

// A process id nobody has: a child that has ended and been reaped.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

bool makeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(WorkingFolderTest, TheOwnerIsReadFromTheNameAlone)
{
    const std::pair<const char *, pid_t> names[] = {
        {"4711-aB3xZ9", 4711}, {"1-000000", 1},     {"4711-aB3xZ", 0},         {"4711-aB3xZ99", 0},
        {"0-aB3xZ9", 0},       {"04711-aB3xZ9", 0}, {"x4711-aB3xZ9", 0},       {"4711_aB3xZ9", 0},
        {"4711-aB3.Z9", 0},    {"Trevoglyn", 0},    {"99999999999-aB3xZ9", 0},
    };
    for (const auto &[name, owner] : names)
        EXPECT_EQ(workingFolderOwner(QString::fromLatin1(name)), owner) << name;
}

// Two windows of one process each get a folder of their own in the user's private folder, named after the
// process; each goes with everything in it when its window goes, and the other's stays.
TEST(WorkingFolderTest, EachWindowWorksInAFolderOfItsOwnThatGoesWithIt)
{
    QTemporaryDir dir;
    Folders first;
    first.temporary = dir.filePath(QStringLiteral("Trevoglyn"));
    Folders second = first;
    std::unique_ptr<WorkingFolder> firstOwner, secondOwner;
    ASSERT_TRUE(prepareWorkingFolder(first, firstOwner).isOk());
    ASSERT_TRUE(prepareWorkingFolder(second, secondOwner).isOk());
    ASSERT_TRUE(firstOwner && secondOwner);

    EXPECT_NE(first.temporary, second.temporary);
    for (const Folders *f : {&first, &second}) {
        const QFileInfo made(f->temporary);
        EXPECT_EQ(made.absolutePath(), dir.filePath(QStringLiteral("Trevoglyn")));
        EXPECT_EQ(workingFolderOwner(made.fileName()), ::getpid());
        EXPECT_EQ(modeOf(f->temporary), 0700);
    }
    EXPECT_EQ(pipelineFolders(first).temporary, first.temporary);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("Trevoglyn"))), 0700);

    // What a window leaves: files, a folder of them, a link to a folder that is not ours to empty.
    const QString outside = dir.filePath(QStringLiteral("outside/keep.txt"));
    ASSERT_TRUE(makeFile(outside));
    ASSERT_TRUE(makeFile(first.temporary + QStringLiteral("/movie~.avi")));
    ASSERT_TRUE(makeFile(first.temporary + QStringLiteral("/a/b/studs~.bmp")));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("outside")), first.temporary + QStringLiteral("/a/link")));
    ASSERT_TRUE(makeFile(second.temporary + QStringLiteral("/movie~.avi")));

    firstOwner.reset();
    EXPECT_FALSE(QFileInfo::exists(first.temporary));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(second.temporary + QStringLiteral("/movie~.avi")));
    secondOwner.reset();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Trevoglyn"))).isEmpty());
}

// At a start, the folders of processes that ended without taking theirs away (a crash, a kill) go; a
// folder of a process that still runs, anything that is not a working folder and links stay.
TEST(WorkingFolderTest, FoldersOfEndedProcessesGoAtTheNextStartAndNothingElse)
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("Trevoglyn"));
    QString prepared = parent;
    ASSERT_TRUE(preparePrivateFolder(prepared).isOk());
    const pid_t ended = endedProcess();
    const QString endedName = QStringLiteral("%1-abc123").arg(ended);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(makeFile(outside + QStringLiteral("/keep.txt")));

    struct Entry
    {
        QString name;
        enum Kind { Folder, File, Link } kind;
        bool stays;
    };
    const Entry entries[] = {
        {endedName, Entry::Folder, false},
        {QStringLiteral("%1-def456").arg(ended), Entry::Folder, false},
        {QStringLiteral("%1-abc123").arg(::getppid()), Entry::Folder, true}, // runs: the test's parent
        {QStringLiteral("1-abc123"), Entry::Folder, true},                   // runs (ours or not: EPERM)
        {QStringLiteral("%1-lnk123").arg(ended), Entry::Link, true},         // not ours to follow
        {QStringLiteral("%1-fil123").arg(ended), Entry::File, true},
        {QStringLiteral("%1-abc12").arg(ended), Entry::Folder, true}, // no working folder's name
        {QStringLiteral("notes"), Entry::Folder, true},
    };
    for (const Entry &e : entries) {
        const QString path = parent + QLatin1Char('/') + e.name;
        if (e.kind == Entry::Folder)
            ASSERT_TRUE(makeFile(path + QStringLiteral("/sub/VideoSource.bmp")));
        else if (e.kind == Entry::File)
            ASSERT_TRUE(makeFile(path));
        else
            ASSERT_TRUE(QFile::link(outside, path));
    }
    // An ended process's folder holding a link to a folder outside: the link goes, not what it names.
    ASSERT_TRUE(QFile::link(outside, parent + QLatin1Char('/') + endedName + QStringLiteral("/sub/link")));

    Folders folders;
    folders.temporary = parent;
    std::unique_ptr<WorkingFolder> owner;
    ASSERT_TRUE(prepareWorkingFolder(folders, owner).isOk());
    for (const Entry &e : entries)
        EXPECT_EQ(QFileInfo(parent + QLatin1Char('/') + e.name).exists() ||
                      QFileInfo(parent + QLatin1Char('/') + e.name).isSymLink(),
                  e.stays)
            << e.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(folders.temporary).isDir());
    // Our own folder is alive too: a second look leaves it.
    EXPECT_EQ(removeAbandonedWorkingFolders(parent), 0);
    EXPECT_TRUE(QFileInfo(folders.temporary).isDir());
}

// When a link stands where the private folder belongs, the working folder lies in a fresh folder made
// for this process alone, and both go when it ends.
TEST(WorkingFolderTest, AFreshPrivateFolderMadeInsteadOfALinkGoesWithTheWorkingFolder)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    Folders folders;
    folders.temporary = dir.filePath(QStringLiteral("Trevoglyn"));
    ASSERT_TRUE(QFile::link(target, folders.temporary));
    std::unique_ptr<WorkingFolder> owner;
    const Status prepared = prepareWorkingFolder(folders, owner);
    EXPECT_FALSE(prepared.isOk());
    EXPECT_TRUE(prepared.message().contains(QStringLiteral("link")));
    ASSERT_TRUE(owner);
    const QString fresh = QFileInfo(folders.temporary).absolutePath();
    EXPECT_NE(fresh, dir.filePath(QStringLiteral("Trevoglyn")));
    EXPECT_TRUE(QDir(target).isEmpty());
    ASSERT_TRUE(makeFile(folders.temporary + QStringLiteral("/movie~.avi")));
    owner.reset();
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

} // namespace
} // namespace tg::persistence
