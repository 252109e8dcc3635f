#include "persistence/Folders.h"

#include "PersistenceTestSupport.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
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

    const Folders f = computeFolders();
    EXPECT_EQ(f.temporary, QDir::cleanPath(QDir::tempPath() + QStringLiteral("/Trevoglyn")));
    EXPECT_TRUE(f.data.endsWith(QStringLiteral("/Orvane/Trevoglyn"))) << f.data.toStdString();
    EXPECT_EQ(f.masks, f.data + QStringLiteral("/Masks"));
}

} // namespace
} // namespace tg::persistence
