#include "persistence/StoredSettings.h"

#include "persistence/SettingsFile.h"

#include <gtest/gtest.h>

namespace tg::persistence {
namespace {

const QString kSettings = QStringLiteral("Settings");

// Every key the window stores, as section and key.
const std::pair<const char *, const char *> kStoredKeys[] = {
    {"Directories", "GlassFX File"},
    {"Settings", "Codec"},
    {"Settings", "UpdateInterval"},
    {"Settings", "Pen width"},
    {"Settings", "Updated"},
    {"Settings", "Skin"},
    {"Settings", "SkinFile"},
    {"Settings", "LoadPictureAtStart"},
    {"Project", "ShowDir"},
    {"Languages", "Number of languages"},
    {"Languages", "1"},
    {"Languages", "Current language"},
};

void expectSame(const StoredSettings &a, const StoredSettings &b)
{
    EXPECT_EQ(a.glassFxFile, b.glassFxFile);
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.updateInterval, b.updateInterval);
    EXPECT_EQ(a.penWidth, b.penWidth);
    EXPECT_EQ(a.updated, b.updated);
    EXPECT_EQ(a.skin, b.skin);
    EXPECT_EQ(a.skinFile, b.skinFile);
    EXPECT_EQ(a.loadPictureAtStart, b.loadPictureAtStart);
    EXPECT_EQ(a.showDir, b.showDir);
    EXPECT_EQ(a.languages, b.languages);
    EXPECT_EQ(a.currentLanguage, b.currentLanguage);
}

StoredSettings readFrom(const QByteArray &text)
{
    SettingsFile file;
    file.loadData(text);
    return readStoredSettings(file);
}

TEST(SettingsTableTest, FirstStartReadsTheDefaultsAndWritesTheUpdatedDate)
{
    SettingsFile file;
    const StoredSettings s = readStoredSettings(file);
    expectSame(s, StoredSettings());
    EXPECT_EQ(s.penWidth, 1);
    EXPECT_EQ(s.skin, 2);
    EXPECT_TRUE(s.loadPictureAtStart);
    EXPECT_TRUE(s.showDir);
    EXPECT_EQ(s.updated, QStringLiteral("01-01-2014"));
    EXPECT_EQ(s.updatedDate(), QDate(2014, 1, 1));
    EXPECT_EQ(file.readText(kSettings, QStringLiteral("Updated")), QStringLiteral("01-01-2014"));

    // A date that is there is used and not rewritten.
    SettingsFile dated;
    dated.loadData("[Settings]\nUpdated=17-03-2023\n");
    EXPECT_EQ(readStoredSettings(dated).updatedDate(), QDate(2023, 3, 17));
    EXPECT_EQ(dated.readText(kSettings, QStringLiteral("Updated")), QStringLiteral("17-03-2023"));
}

TEST(SettingsTableTest, PenWidthIsAnIntegerOrTheDefault)
{
    const std::pair<const char *, int> cases[] = {{"3", 3}, {"2.5", 1}, {"9", 9}, {"", 1}, {"wide", 1}};
    for (const auto &[text, width] : cases)
        EXPECT_EQ(readFrom(QByteArray("[Settings]\nPen width=") + text + '\n').penWidth, width) << text;
}

TEST(SettingsTableTest, BooleansAreTrueForEveryIntegerButZero)
{
    const std::tuple<const char *, bool, bool> cases[] = {
        {"0", false, false}, {"1", true, true}, {"2", true, true}, {"-1", true, true}, {"no", true, true},
    };
    for (const auto &[text, load, show] : cases) {
        const StoredSettings s = readFrom(QByteArray("[Settings]\nLoadPictureAtStart=") + text +
                                          "\n[Project]\nShowDir=" + text + '\n');
        EXPECT_EQ(s.loadPictureAtStart, load) << text;
        EXPECT_EQ(s.showDir, show) << text;
    }
}

TEST(SettingsTableTest, BadFilesReadAsTheDefaultsAndAreWrittenBackWhole)
{
    // A picture saved under the settings name: what follows its first zero byte is never read.
    static const char kBinary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\n[Settings]\nSkin=9\n";
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("[Settings]\nPen wid"),
        QByteArray("[Sett"),
        QByteArray("[Settings]\nCodec=-4\nUpdateInterval=7\nSkin=two\nUpdated=yesterday\nPen width=\n"),
        QByteArray(kBinary, sizeof kBinary - 1),
        QByteArray("[Languages]\nNumber of languages=many\n"),
    };
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        SettingsFile file;
        file.loadData(text);
        const StoredSettings s = readStoredSettings(file);
        expectSame(s, StoredSettings());

        writeStoredSettings(file, s);
        SettingsFile again;
        again.loadData(file.toData());
        for (const auto &[section, key] : kStoredKeys)
            EXPECT_TRUE(again.hasKey(QLatin1String(section), QLatin1String(key))) << section << '/' << key;
        expectSame(readStoredSettings(again), StoredSettings());
    }
}

TEST(SettingsTableTest, EveryValueSurvivesAWriteAndOtherKeysStay)
{
    StoredSettings s;
    s.glassFxFile = QString::fromUtf8("/home/u/Gl\xc3\xa4ser/glass.png");
    s.codec = 3;
    s.updateInterval = 2;
    s.penWidth = 5;
    s.updated = QStringLiteral("05-11-2024");
    s.skin = -1;
    s.skinFile = QStringLiteral("/skins/night.skn");
    s.loadPictureAtStart = false;
    s.showDir = false;
    s.languages = {QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Nederlands")};
    s.currentLanguage = 3;

    SettingsFile file;
    file.loadData("[Geometry]\nActive1=1\n[Pendulum]\nSpeed=4\n");
    writeStoredSettings(file, s);
    const QByteArray text = file.toData();
    EXPECT_TRUE(text.contains("\nPen width=5\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nLoadPictureAtStart=0\n"));
    EXPECT_TRUE(text.contains("[Geometry]\nActive1=1\n"));
    EXPECT_TRUE(text.contains("[Pendulum]\nSpeed=4\n"));

    SettingsFile again;
    again.loadData(text);
    const StoredSettings read = readStoredSettings(again);
    expectSame(read, s);
    EXPECT_EQ(read.updateIntervalDays(), 30);
}

TEST(SettingsTableTest, LanguageNamesThatCouldLeaveTheLanguagesFolderAreIgnored)
{
    const StoredSettings s = readFrom("[Languages]\nNumber of languages=6\n1=English\n2=../x\n3=a/b\n"
                                      "4=a\\b\n5=..\n6=Deutsch\nCurrent language=6\n");
    EXPECT_EQ(s.languages, (QStringList{QStringLiteral("English"), QString(), QString(), QString(), QString(),
                                        QStringLiteral("Deutsch")}));
    EXPECT_EQ(s.currentLanguage, 6);
    EXPECT_EQ(languageFilePath(QStringLiteral("/opt/t/Languages"), s.languages[5]),
              QStringLiteral("/opt/t/Languages/Deutsch.lan"));
    for (const char *unsafe : {"../x", "a/b", "/etc/passwd", "..", ""})
        EXPECT_TRUE(languageFilePath(QStringLiteral("/opt/t/Languages"), QLatin1String(unsafe)).isEmpty())
            << unsafe;
}

TEST(SettingsTableTest, LanguageListIsLimitedAndTheCurrentLanguageStaysInIt)
{
    QByteArray many = "[Languages]\nNumber of languages=25\nCurrent language=11\n";
    for (int k = 1; k <= 12; ++k)
        many += QByteArray::number(k) + "=L" + QByteArray::number(k) + '\n';
    const StoredSettings limited = readFrom(many);
    ASSERT_EQ(limited.languages.size(), kMaxLanguages);
    EXPECT_EQ(limited.languages.last(), QStringLiteral("L10"));
    EXPECT_EQ(limited.currentLanguage, 1);

    const std::tuple<const char *, qsizetype, int> cases[] = {
        // count text, list size, current language read from "Current language=2"
        {"2", 2, 2},
        {"0", 0, 1},
        {"-3", 1, 1},
        {"1", 1, 1},
    };
    for (const auto &[count, size, current] : cases) {
        const StoredSettings s = readFrom(QByteArray("[Languages]\nNumber of languages=") + count +
                                          "\n1=English\n2=Deutsch\n"
                                          "Current language=2\n");
        EXPECT_EQ(s.languages.size(), size) << count;
        EXPECT_EQ(s.currentLanguage, current) << count;
    }
}

TEST(SettingsTableTest, GeometryValuesHaveTwoDigitsPerNumberAndActiveKeysStay)
{
    EXPECT_EQ(geometryValueText({3, 10, 7}), QStringLiteral("031007"));
    EXPECT_EQ(geometryValueText({12, 100, 0}), QStringLiteral("1210000"));

    GeometryChoice choice;
    choice.values[5] = {1, 2, 3};
    choice.fill = 4;
    choice.density = 55;
    SettingsFile file;
    file.loadData("[Geometry]\nActive1=1\nValue6=999999\n");
    writeGeometryChoice(file, choice);
    const QString g = QStringLiteral("Geometry");
    EXPECT_EQ(file.readText(g, QStringLiteral("Value1")), QStringLiteral("000000"));
    EXPECT_EQ(file.readText(g, QStringLiteral("Value6")), QStringLiteral("010203"));
    EXPECT_EQ(file.readInt(g, QStringLiteral("Fill"), -1), 4);
    EXPECT_EQ(file.readInt(g, QStringLiteral("Density"), -1), 55);
    EXPECT_EQ(file.readInt(g, QStringLiteral("Active1"), -1), 1);
}

} // namespace
} // namespace tg::persistence
