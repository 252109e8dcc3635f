#include "persistence/Folders.h"

#include "PersistenceTestSupport.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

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

} // namespace
} // namespace tg::persistence
