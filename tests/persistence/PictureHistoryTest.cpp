#include "persistence/PictureHistory.h"

#include "PersistenceTestSupport.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::persistence {
namespace {

const QString kFiles = QStringLiteral("Files");

class PictureHistoryTest : public ::testing::Test
{
protected:
    /// The path of a picture in the test folder; the file exists unless told otherwise.
    QString picture(const char *name, bool exists = true)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        if (exists) {
            EXPECT_TRUE(test::writeBytes(path, "picture"));
        }
        return path;
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("Trevoglyn.ini")); }

    /// Writes the settings file with these [Files] keys and loads history from it.
    void start(const std::vector<std::pair<int, QString>> &keys)
    {
        SettingsFile initial;
        ASSERT_TRUE(initial.load(iniPath()).isOk());
        for (const auto &[n, path] : keys)
            initial.writeText(kFiles, QStringLiteral("Picture%1").arg(n), path);
        ASSERT_TRUE(initial.save().isOk());
        ASSERT_TRUE(settings.load(iniPath()).isOk());
        ASSERT_TRUE(history.load(settings).isOk());
    }

    /// The [Files] keys as they are on disk now.
    std::map<int, QString> keysOnDisk() const
    {
        SettingsFile disk;
        EXPECT_TRUE(disk.load(iniPath()).isOk());
        std::map<int, QString> keys;
        for (int n = 1; n <= 12; ++n)
            if (disk.hasKey(kFiles, QStringLiteral("Picture%1").arg(n)))
                keys[n] = disk.readText(kFiles, QStringLiteral("Picture%1").arg(n));
        return keys;
    }

    /// "New source picture" followed by a load that succeeds.
    void openAndLoad(const QString &path)
    {
        ASSERT_TRUE(history.openNew(path).isOk());
        const int n = history.find(path);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(history.choose(n).isOk());
    }

    QTemporaryDir dir;
    SettingsFile settings;
    PictureHistory history;
};

TEST_F(PictureHistoryTest, MissingPictureIsDroppedAndOnlyItsKeyDeleted)
{
    const QString a = picture("a.jpg"), b = picture("b.jpg", false), c = picture("c.jpg");
    start({{1, a}, {2, b}, {3, c}});

    EXPECT_EQ(history.entries(), (QStringList{a, c}));
    EXPECT_EQ(history.menuCaptions(),
              (QStringList{QStringLiteral("1.  a.jpg"), QStringLiteral("2.  c.jpg")}));
    EXPECT_EQ(history.current(), 1);
    // Picture3 keeps its number in the file until the entries are written again.
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, a}, {3, c}}));

    // Choosing c writes the keys up to its entry number; the old Picture3 stays.
    ASSERT_TRUE(history.choose(2).isOk());
    EXPECT_EQ(history.entries(), (QStringList{c, a}));
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, c}, {2, a}, {3, c}}));

    // Regression: the stale Picture3 made the next start list c twice.
    SettingsFile again;
    ASSERT_TRUE(again.load(iniPath()).isOk());
    PictureHistory reloaded;
    ASSERT_TRUE(reloaded.load(again).isOk());
    EXPECT_EQ(reloaded.entries(), (QStringList{c, a}));
}

TEST_F(PictureHistoryTest, ChosenEntryMovesToTheTopAndTheEntriesAfterItStay)
{
    const QString a = picture("a.jpg"), b = picture("b.jpg"), c = picture("c.jpg"), d = picture("d.jpg");
    start({{1, a}, {2, b}, {3, c}, {4, d}});
    // A key the history does not write must survive its saves.
    settings.writeText(kFiles, QStringLiteral("Picture4"), QStringLiteral("kept as it was"));

    ASSERT_TRUE(history.choose(3).isOk());
    EXPECT_EQ(history.entries(), (QStringList{c, a, b, d}));
    EXPECT_EQ(history.current(), 1);
    EXPECT_EQ(keysOnDisk(),
              (std::map<int, QString>{{1, c}, {2, a}, {3, b}, {4, QStringLiteral("kept as it was")}}));
    EXPECT_EQ(history.menuCaptions().first(), QStringLiteral("1.  c.jpg"));
}

TEST_F(PictureHistoryTest, OpeningAnEntryAgainMovesItInsteadOfAddingIt)
{
    const QString a = picture("a.jpg"), b = picture("b.jpg"), c = picture("c.jpg");
    start({{1, a}, {2, b}, {3, c}});

    openAndLoad(c);
    EXPECT_EQ(history.entries(), (QStringList{c, a, b}));
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, c}, {2, a}, {3, b}}));
}

TEST_F(PictureHistoryTest, PathDifferingOnlyInLetterCaseIsANewEntry)
{
    const QString a = picture("a.jpg");
    start({{1, a}});
    const QString upper = dir.filePath(QStringLiteral("A.jpg"));

    openAndLoad(upper);
    EXPECT_EQ(history.entries(), (QStringList{upper, a}));
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, upper}, {2, a}}));
}

TEST_F(PictureHistoryTest, NoFilesSectionGivesAnEmptyHistoryAndWritesNothing)
{
    ASSERT_TRUE(test::writeBytes(iniPath(), "[Settings]\nSkin=1\n"));
    ASSERT_TRUE(settings.load(iniPath()).isOk());
    ASSERT_TRUE(history.load(settings).isOk());

    EXPECT_TRUE(history.isEmpty());
    EXPECT_EQ(history.current(), 0);
    EXPECT_TRUE(history.menuCaptions().isEmpty());
    EXPECT_EQ(history.path(1), QString());
    EXPECT_EQ(test::readBytes(iniPath()), QByteArray("[Settings]\nSkin=1\n"));
}

TEST_F(PictureHistoryTest, EleventhPictureDropsTheOldest)
{
    start({});
    QStringList opened;
    for (int k = 1; k <= 11; ++k) {
        opened.prepend(picture(QStringLiteral("p%1.jpg").arg(k).toLatin1().constData()));
        openAndLoad(opened.first());
    }
    ASSERT_EQ(history.count(), PictureHistory::kMaxEntries);
    EXPECT_EQ(history.entries(), opened.mid(0, 10));
    EXPECT_EQ(history.find(opened.last()), 0);

    const std::map<int, QString> keys = keysOnDisk();
    ASSERT_EQ(keys.size(), 10u);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(keys.at(n), opened[n - 1]);

    // The next start reads the same list.
    SettingsFile restarted;
    PictureHistory again;
    ASSERT_TRUE(restarted.load(iniPath()).isOk());
    ASSERT_TRUE(again.load(restarted).isOk());
    EXPECT_EQ(again.entries(), history.entries());
}

TEST_F(PictureHistoryTest, NewEntryReachesTheFileBeforeThePictureIsLoaded)
{
    const QString a = picture("a.jpg"), b = picture("b.jpg");
    start({{1, a}, {2, b}});
    const QString unreadable = picture("\xc3\xa9t\xc3\xa9 photo.jpg");

    ASSERT_TRUE(history.openNew(unreadable).isOk());
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, unreadable}, {2, a}, {3, b}}));
    // The load failed, so choose() is not called: the check stays on the picture still shown.
    EXPECT_EQ(history.current(), 2);
    EXPECT_EQ(history.menuCaptions()[0], QString::fromUtf8("1.  \xc3\xa9t\xc3\xa9 photo.jpg"));
}

TEST_F(PictureHistoryTest, PathsThatCannotBeKeptAreRefused)
{
    const QString a = picture("a.jpg");
    start({{1, a}});

    EXPECT_TRUE(history.openNew(QString()).isOk());
    EXPECT_FALSE(history.openNew(dir.filePath(QStringLiteral("two\nlines.jpg"))).isOk());
    EXPECT_FALSE(history.choose(2).isOk());
    EXPECT_FALSE(history.choose(0).isOk());
    EXPECT_EQ(history.entries(), QStringList{a});
    EXPECT_EQ(keysOnDisk(), (std::map<int, QString>{{1, a}}));
}

TEST_F(PictureHistoryTest, FailedSaveIsReported)
{
    // A data folder that does not exist: the history works in memory, the writes fail.
    ASSERT_TRUE(settings.load(dir.filePath(QStringLiteral("gone/Trevoglyn.ini"))).isOk());
    ASSERT_TRUE(history.load(settings).isOk());
    const QString a = picture("a.jpg");

    const Status added = history.openNew(a);
    EXPECT_FALSE(added.isOk());
    EXPECT_TRUE(added.message().contains(QStringLiteral("gone"))) << added.message().toStdString();
    EXPECT_EQ(history.find(a), 1);
}

} // namespace
} // namespace tg::persistence
