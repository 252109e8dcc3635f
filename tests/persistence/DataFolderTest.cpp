/*
 * Checks prepareDataFolder, which readies the per-user data tree at a start: it makes the
 * temporary folder and each data subfolder, fills newly made mask and pattern folders with sample
 * pictures, copies the carried language files, and writes a settings file that lists the languages
 * and picks one from the locale. The fixture points the data and temporary locations at a scratch
 * folder through environment variables before computeFolders runs, so each test works on a
 * throwaway tree. Folders and a settings file that already exist are left untouched, and a blocked
 * data path is reported while the temporary folder is still made.
 */
#include "persistence/DataFolder.h"

#include "PersistenceTestSupport.h"
#include "persistence/Folders.h"
#include "persistence/Languages.h"
#include "session/SettingsFile.h"
#include "persistence/StoredSettings.h"
#include "raster/PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::persistence {
namespace {

using test::ScopedEnvironment;

class DataFolderTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, not initializer order: dir first, so its paths
    // exist, then the two variables, so computeFolders already sees them when folders is built.
    DataFolderTest()
        : m_data("TREVOGLYN_DATA", dir.filePath(QStringLiteral("Documents/Orvane/Trevoglyn"))),
          m_temp("TEMP", dir.filePath(QStringLiteral("tmp"))), folders(computeFolders())
    {
    }

    // Lists plain files only, sorted by name, so comparisons with fixed lists do not depend on the
    // order the file system returns.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;

private:
    ScopedEnvironment m_data;
    ScopedEnvironment m_temp;

protected:
    Folders folders;
};

struct Levels
{
    // Darkest starts at 255 and lightest at 0, so the first pixel sets both; an empty picture
    // keeps these values and still counts as grey.
    int darkest = 255;
    int lightest = 0;
    bool grey = true;
};

Levels levelsOf(const raster::Picture &p)
{
    Levels l;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const raster::Rgb c = p.pixel(x, y);
            // Only red is tracked, which stands for every channel when the picture is grey.
            l.grey = l.grey && c.r == c.g && c.g == c.b;
            l.darkest = std::min<int>(l.darkest, c.r);
            l.lightest = std::max<int>(l.lightest, c.r);
        }
    return l;
}

TEST_F(DataFolderTest, FirstStartMakesTheFoldersTheSamplesAndTheLanguageEntry)
{
    // A fresh account may have no pictures folder: it is made by the first save into it, never at a start.
    folders.pictures = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_FALSE(QFileInfo::exists(folders.data));
    // The C locale maps to no carried language file, so English, entry 1, becomes current.
    const Status prepared = prepareDataFolder(folders, QLocale::c());
    ASSERT_TRUE(prepared.isOk()) << prepared.message().toStdString();

    for (const QString &folder :
         {folders.temporary, folders.data, folders.video, folders.masks, folders.sources, folders.projects,
          folders.patterns, folders.geometries, folders.scripts, folders.pendulums, folders.skins,
          folders.languages})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folders.pictures));

    // Masks are grey pictures that reach from black (hidden) to white (shown).
    const QStringList masks = filesIn(folders.masks);
    // Each mask must be 400×300, grey, and reach below 5 and above 250.
    EXPECT_GE(masks.size(), 3);
    for (const QString &name : masks) {
        auto mask = raster::readPictureFile(QDir(folders.masks).filePath(name));
        ASSERT_TRUE(mask.isOk()) << mask.message().toStdString();
        EXPECT_EQ(mask->width(), 400);
        EXPECT_EQ(mask->height(), 300);
        const Levels l = levelsOf(*mask);
        EXPECT_TRUE(l.grey) << name.toStdString();
        EXPECT_LE(l.darkest, 5) << name.toStdString();
        EXPECT_GE(l.lightest, 250) << name.toStdString();
    }

    // Patterns are dark lines on a white page: the corners are white, some pixels black.
    const QStringList patterns = filesIn(folders.patterns);
    EXPECT_GE(patterns.size(), 3);
    for (const QString &name : patterns) {
        auto pattern = raster::readPictureFile(QDir(folders.patterns).filePath(name));
        ASSERT_TRUE(pattern.isOk()) << pattern.message().toStdString();
        // The bottom-left corner must be near white, and the darkest pixel near black.
        EXPECT_GE(pattern->pixel(0, pattern->height() - 1).r, 240) << name.toStdString();
        EXPECT_LE(levelsOf(*pattern).darkest, 40) << name.toStdString();
    }

    // The carried language files, byte for byte, and a list that names them.
    EXPECT_EQ(filesIn(folders.languages),
              (QStringList{QStringLiteral("Dutch.lan"), QStringLiteral("English.lan"),
                           QStringLiteral("German.lan")}));
    // Each carried file must be more than 1000 bytes and land on disk unchanged.
    for (const QString &name : carriedLanguages()) {
        const QByteArray carried = carriedLanguageFile(name);
        EXPECT_GT(carried.size(), 1000) << name.toStdString();
        EXPECT_EQ(test::readBytes(QDir(folders.languages).filePath(name + QStringLiteral(".lan"))), carried)
            << name.toStdString();
    }
    const QByteArray ini = test::readBytes(settingsPath(folders));
    // The settings file is compared byte for byte: three languages in the carried order, English
    // current.
    EXPECT_EQ(ini, QByteArray("[Languages]\nNumber of languages=3\n1=English\n2=German\n3=Dutch\n"
                              "Current language=1\n"));
    SettingsFile settings;
    ASSERT_TRUE(settings.load(settingsPath(folders)).isOk());
    const StoredSettings stored = readStoredSettings(settings);
    EXPECT_EQ(stored.languages, carriedLanguages());
    EXPECT_EQ(stored.currentLanguage, 1);
}

TEST_F(DataFolderTest, FirstStartChoosesTheLanguageOfTheLocaleWhenThereIsAFileForIt)
{
    // Only the locale's language decides; the country does not, so German in Switzerland still
    // gives 2, and French with no file gives English.
    const struct
    {
        QLocale locale;
        int current;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), 2},
        {QLocale(QLocale::German, QLocale::Switzerland), 2},
        {QLocale(QLocale::Dutch, QLocale::Belgium), 3},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), 1},
        {QLocale(QLocale::French, QLocale::France), 1}, // no file: English
        {QLocale::c(), 1},
    };
    for (const auto &c : cases) {
        // The data folder is removed each round, so every prepareDataFolder call is a first start.
        QDir(folders.data).removeRecursively();
        ASSERT_TRUE(prepareDataFolder(folders, c.locale).isOk());
        SettingsFile settings;
        ASSERT_TRUE(settings.load(settingsPath(folders)).isOk());
        const StoredSettings stored = readStoredSettings(settings);
        EXPECT_EQ(stored.languages, carriedLanguages()) << c.locale.name().toStdString();
        EXPECT_EQ(stored.currentLanguage, c.current) << c.locale.name().toStdString();
    }

    // A languages folder that already holds the locale's own file (a translator's) adds it to the list.
    QDir(folders.data).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folders.languages));
    ASSERT_TRUE(test::writeBytes(QDir(folders.languages).filePath(QStringLiteral("French.lan")),
                                 "[Interface]\n1=Police\n"));
    ASSERT_TRUE(prepareDataFolder(folders, QLocale(QLocale::French, QLocale::Canada)).isOk());
    SettingsFile settings;
    ASSERT_TRUE(settings.load(settingsPath(folders)).isOk());
    const StoredSettings stored = readStoredSettings(settings);
    EXPECT_EQ(stored.languages, carriedLanguages() + QStringList{QStringLiteral("French")});
    // The French file already on disk is added as the fourth language and becomes current.
    EXPECT_EQ(stored.currentLanguage, 4);
    // The folder existed, so the carried files were not put into it.
    EXPECT_EQ(filesIn(folders.languages), QStringList{QStringLiteral("French.lan")});
}

TEST_F(DataFolderTest, ExistingFilesAndFoldersAreLeftAsTheyAre)
{
    ASSERT_TRUE(QDir().mkpath(folders.masks));
    const QString ownMask = QDir(folders.masks).filePath(QStringLiteral("Heart.png"));
    ASSERT_TRUE(test::writeBytes(ownMask, "the user's own heart"));
    const QByteArray ownSettings = "[Settings]\nSkin=4\n";
    ASSERT_TRUE(test::writeBytes(settingsPath(folders), ownSettings));

    // The user's own mask and settings must survive byte for byte.
    ASSERT_TRUE(prepareDataFolder(folders).isOk());
    EXPECT_EQ(test::readBytes(ownMask), QByteArray("the user's own heart"));
    // The masks folder existed: a user who cleared it does not get the samples back.
    EXPECT_EQ(filesIn(folders.masks), QStringList{QStringLiteral("Heart.png")});
    EXPECT_EQ(test::readBytes(settingsPath(folders)), ownSettings);
    // The patterns folder was missing and comes with its samples.
    EXPECT_FALSE(filesIn(folders.patterns).isEmpty());

    // A second start changes nothing.
    const QStringList patterns = filesIn(folders.patterns);
    // A second run adds nothing to the patterns folder it filled the first time.
    ASSERT_TRUE(prepareDataFolder(folders).isOk());
    EXPECT_EQ(filesIn(folders.patterns), patterns);
}

TEST_F(DataFolderTest, TemporaryFolderIsMadeEvenWhenTheDataFolderCannotBe)
{
    // A file where a folder of the data path should be stops mkpath, for root too.
    const QString blocker = dir.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(test::writeBytes(blocker, "not a folder"));

    // The failure must name the data path it could not make.
    const Status prepared = prepareDataFolder(folders);
    EXPECT_FALSE(prepared.isOk());
    EXPECT_TRUE(prepared.message().contains(folders.data)) << prepared.message().toStdString();
    // The temporary folder lies under TEMP, away from the blocked path, and is still made.
    EXPECT_TRUE(QFileInfo(folders.temporary).isDir());
}

} // namespace
} // namespace tg::persistence
