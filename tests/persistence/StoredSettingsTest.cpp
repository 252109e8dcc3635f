/*
 * Checks how stored settings are read from and written to a settings file. Reading turns each key
 * into a typed value and falls back to the StoredSettings defaults on missing, malformed or binary
 * text, without changing the file. Writing at shutdown changes only the keys it owns, in their set
 * forms, and leaves every other section and key as found, unknown ones included. Further cases
 * cover the Updated date, language names that could leave the languages folder, the limit on the
 * language count, and the two-digit geometry value text and the generator controls it is built
 * from.
 */
#include "persistence/StoredSettings.h"

#include "session/SettingsFile.h"
#include "session/ControlRegistry.h"

#include <gtest/gtest.h>

namespace tg::persistence {
namespace {

// Section name used to check the Updated key after addMissingUpdateDate.
const QString kSettings = QStringLiteral("Settings");

// Compares the settings field by field, so a failure names the field that differs.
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

// Loads raw text into a fresh SettingsFile and reads the settings from it; the file is then thrown
// away.
StoredSettings readFrom(const QByteArray &text)
{
    SettingsFile file;
    file.loadData(text);
    return readStoredSettings(file);
}

TEST(SettingsTableTest, FirstStartReadsTheDefaults)
{
    // An empty file gives every default: pen width 1, skin 2, both flags on, and 1 January 2014 as
    // the updated date.
    SettingsFile file;
    const StoredSettings s = readStoredSettings(file);
    expectSame(s, StoredSettings());
    EXPECT_EQ(s.penWidth, 1);
    EXPECT_EQ(s.skin, 2);
    EXPECT_TRUE(s.loadPictureAtStart);
    EXPECT_TRUE(s.showDir);
    EXPECT_EQ(s.updatedDate(), QDate(2014, 1, 1));
}

// A start used to replace an Updated text that was not a date; it is the user's and stays.
TEST(SettingsTableTest, UpdatedDateIsAddedOnlyWhenMissing)
{
    // Each case gives the file text, whether addMissingUpdateDate reports an addition, the Updated
    // text afterwards and the date read. Only a missing key is added; an empty value counts as
    // present and keeps its text, yet it still reads as the default date.
    const struct
    {
        const char *file;
        bool added;
        const char *textAfter;
        QDate date;
    } cases[] = {
        {"", true, "01-01-2014", QDate(2014, 1, 1)},
        {"[Settings]\nUpdated=17-03-2023\n", false, "17-03-2023", QDate(2023, 3, 17)},
        {"[Settings]\nUpdated=2014/01/01\n", false, "2014/01/01", QDate(2014, 1, 1)},
        {"[Settings]\nUpdated=\n", false, "", QDate(2014, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SettingsFile file;
        file.loadData(c.file);
        // The file is serialised first so the next checks can show that readStoredSettings changes
        // nothing.
        const QByteArray before = file.toData();
        EXPECT_EQ(readStoredSettings(file).updatedDate(), c.date);
        EXPECT_EQ(file.toData(), before); // reading writes nothing
        // Comes after the read: the default date from reading is not stored, and only this call
        // writes the key.
        EXPECT_EQ(addMissingUpdateDate(file), c.added);
        EXPECT_EQ(file.readText(kSettings, QStringLiteral("Updated")), QLatin1String(c.textAfter));
    }
}

TEST(SettingsTableTest, PenWidthIsAnIntegerOrTheDefault)
{
    // Only a whole integer is taken; 2.5, an empty value and words fall back to width 1.
    const std::pair<const char *, int> cases[] = {{"3", 3}, {"2.5", 1}, {"9", 9}, {"", 1}, {"wide", 1}};
    for (const auto &[text, width] : cases)
        EXPECT_EQ(readFrom(QByteArray("[Settings]\nPen width=") + text + '\n').penWidth, width) << text;
}

TEST(SettingsTableTest, BooleansAreTrueForEveryIntegerButZero)
{
    // Each row gives the text used for both LoadPictureAtStart and ShowDir and the values
    // expected. Only 0 gives false; a non-number such as no reads as the default, true.
    const std::tuple<const char *, bool, bool> cases[] = {
        {"0", false, false}, {"1", true, true}, {"2", true, true}, {"-1", true, true}, {"no", true, true},
    };
    for (const auto &[text, load, show] : cases) {
        // The two flags live in different sections, Settings and Project.
        const StoredSettings s = readFrom(QByteArray("[Settings]\nLoadPictureAtStart=") + text +
                                          "\n[Project]\nShowDir=" + text + '\n');
        EXPECT_EQ(s.loadPictureAtStart, load) << text;
        EXPECT_EQ(s.showDir, show) << text;
    }
}

TEST(SettingsTableTest, BadFilesReadAsTheDefaults)
{
    // A picture saved under the settings name: what follows its first zero byte is never read.
    static const char kBinary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\n[Settings]\nSkin=9\n";
    // Cut-off keys and section headers, out-of-range or non-numeric values, binary data and a
    // non-numeric language count each read as the full default set.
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
        expectSame(readFrom(text), StoredSettings());
    }
}

// Closing used to write every key it knew, so a start's normalised values, the language list and the
// last glass texture all ended in the file. It writes its own keys, in their forms, and nothing else.
TEST(SettingsTableTest, ShutdownWritesItsKeysInTheirFormsAndNothingElse)
{
    // The file mixes owned keys in odd forms (yes, -3, 2.5), keys the shutdown does not own
    // (UpdateInterval, Updated, SkinFile, UpdatePage, Mystery) and foreign sections.
    SettingsFile file;
    file.loadData("[Directories]\nGlassFX File=/home/u/glass.png\n"
                  "[Settings]\nLoadPictureAtStart=yes\nCodec=-3\nPen width=2.5\nUpdateInterval=abc\n"
                  "Updated=2014/01/01\nSkinFile=/s/a.skn\nUpdatePage=https://mirror.example/u.ini\nSkin=9\n"
                  "Mystery=42\n"
                  "[Languages]\nNumber of languages=12\n1=../evil\n2=Deutsch\nCurrent language=7\n"
                  "[Geometry]\nActive1=1\nValue1=5\n"
                  "[Elsewhere]\nKey=value\n");
    // A default ShutdownSettings with only showDir cleared. Its values replace the owned keys:
    // Codec becomes 0, Pen width 1, Skin 2 and Current language 1, while the Geometry section
    // stays as it was.
    ShutdownSettings closing;
    closing.showDir = false;
    writeShutdownSettings(file, closing);
    // Sections keep their order, and the missing Project section is added last. Blank lines
    // separate the sections. The language list, its count and the unknown Mystery key stay word
    // for word.
    EXPECT_EQ(file.toData(), QByteArray("[Directories]\nGlassFX File=/home/u/glass.png\n\n\n"
                                        "[Settings]\nLoadPictureAtStart=1\nCodec=0\nPen width=1\n"
                                        "UpdateInterval=abc\nUpdated=2014/01/01\nSkinFile=/s/a.skn\n"
                                        "UpdatePage=https://mirror.example/u.ini\nSkin=2\nMystery=42\n\n\n"
                                        "[Languages]\nNumber of languages=12\n1=../evil\n2=Deutsch\n"
                                        "Current language=1\n\n\n"
                                        "[Geometry]\nActive1=1\nValue1=5\n\n\n"
                                        "[Elsewhere]\nKey=value\n\n\n"
                                        "[Project]\nShowDir=0\n"))
        << file.toData().constData();
}

TEST(SettingsTableTest, ShutdownValuesReadBackAtTheNextStart)
{
    // Every owned value is moved off its default, a geometry choice included, so one round trip
    // shows that each is written and read back.
    ShutdownSettings closing;
    closing.loadPictureAtStart = false;
    closing.showDir = false;
    closing.currentLanguage = 3;
    closing.codec = 4;
    closing.skin = -1;
    closing.penWidth = 5;
    closing.geometry = GeometryChoice{};
    // Index 0 is stored under the key Value1, each number as two digits: 03, 10, 07.
    closing.geometry->values[0] = {3, 10, 7};
    closing.geometry->density = 55;

    SettingsFile file;
    file.loadData("[Languages]\nNumber of languages=3\n1=English\n2=Deutsch\n3=Nederlands\n"
                  "[Settings]\nSkinFile=/skins/night.skn\n");
    writeShutdownSettings(file, closing);
    const QByteArray text = file.toData();
    EXPECT_TRUE(text.contains("\nPen width=5\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nValue1=031007\n"));

    SettingsFile again;
    again.loadData(text);
    const StoredSettings read = readStoredSettings(again);
    EXPECT_FALSE(read.loadPictureAtStart);
    EXPECT_FALSE(read.showDir);
    EXPECT_EQ(read.currentLanguage, 3);
    EXPECT_EQ(read.codec, 4);
    EXPECT_EQ(read.skin, -1);
    EXPECT_EQ(read.skinFile, QStringLiteral("/skins/night.skn"));
    EXPECT_EQ(read.penWidth, 5);
    // Density is read straight from the Geometry section of the file.
    EXPECT_EQ(again.readInt(QStringLiteral("Geometry"), QStringLiteral("Density"), -1), 55);
}

TEST(SettingsTableTest, LanguageNamesThatCouldLeaveTheLanguagesFolderAreIgnored)
{
    // Names with .., a slash or a backslash become empty entries but keep their slots, so the
    // numbering and the current language (6 here) do not shift.
    const StoredSettings s = readFrom("[Languages]\nNumber of languages=6\n1=English\n2=../x\n3=a/b\n"
                                      "4=a\\b\n5=..\n6=Deutsch\nCurrent language=6\n");
    EXPECT_EQ(s.languages, (QStringList{QStringLiteral("English"), QString(), QString(), QString(), QString(),
                                        QStringLiteral("Deutsch")}));
    EXPECT_EQ(s.currentLanguage, 6);
    // languageFilePath joins the folder, the name and .lan; for an unsafe or empty name it returns
    // an empty path.
    EXPECT_EQ(languageFilePath(QStringLiteral("/opt/t/Languages"), s.languages[5]),
              QStringLiteral("/opt/t/Languages/Deutsch.lan"));
    for (const char *unsafe : {"../x", "a/b", "/etc/passwd", "..", ""})
        EXPECT_TRUE(languageFilePath(QStringLiteral("/opt/t/Languages"), QLatin1String(unsafe)).isEmpty())
            << unsafe;
}

TEST(SettingsTableTest, LanguageListIsLimitedAndTheCurrentLanguageStaysInIt)
{
    // The file claims 25 languages and gives 12. The list is cut at kMaxLanguages, whose last
    // entry is L10, so the current language 11 falls outside it and becomes 1.
    QByteArray many = "[Languages]\nNumber of languages=25\nCurrent language=11\n";
    for (int k = 1; k <= 12; ++k)
        many += QByteArray::number(k) + "=L" + QByteArray::number(k) + '\n';
    const StoredSettings limited = readFrom(many);
    ASSERT_EQ(limited.languages.size(), kMaxLanguages);
    EXPECT_EQ(limited.languages.last(), QStringLiteral("L10"));
    EXPECT_EQ(limited.currentLanguage, 1);

    // The count decides the list size: 2 keeps both names, and 0 keeps none, so current language 2
    // drops to 1. Both -3 and 1 give one entry, so current language 2 again drops to 1.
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
    // Each number is zero-padded to two digits but never cut, so 100 takes three and the text
    // grows to seven characters.
    EXPECT_EQ(geometryValueText({3, 10, 7}), QStringLiteral("031007"));
    EXPECT_EQ(geometryValueText({12, 100, 0}), QStringLiteral("1210000"));

    // Only index 5 is set; index 0 and the rest stay zero.
    GeometryChoice choice;
    choice.values[5] = {1, 2, 3};
    choice.fill = 4;
    choice.density = 55;
    SettingsFile file;
    // Value6 holds an old value to be overwritten, and Active1 is a key that writeGeometryChoice
    // does not own.
    file.loadData("[Geometry]\nActive1=1\nValue6=999999\n");
    writeGeometryChoice(file, choice);
    const QString g = QStringLiteral("Geometry");
    // Value1 is written from the all-zero entry even though the file had no such key.
    EXPECT_EQ(file.readText(g, QStringLiteral("Value1")), QStringLiteral("000000"));
    EXPECT_EQ(file.readText(g, QStringLiteral("Value6")), QStringLiteral("010203"));
    EXPECT_EQ(file.readInt(g, QStringLiteral("Fill"), -1), 4);
    EXPECT_EQ(file.readInt(g, QStringLiteral("Density"), -1), 55);
    EXPECT_EQ(file.readInt(g, QStringLiteral("Active1"), -1), 1);
}

TEST(SettingsTableTest, GeometryChoiceComesFromTheGeneratorControlsOnlyWhenAllAreThere)
{
    using K = session::ControlKind;
    // Option list shared by the combo boxes; the values set below use indices up to 3.
    static constexpr const char *kShapes = "none|circle|square|star";
    // clang-format off
    static const session::ControlSpec kGenerator[] = {
        {"PatBox1", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar1", K::TrackBar, "MathBox", 0, 100}, {"IntBar1", K::TrackBar, "MathBox", 0, 100},
        {"PatBox2", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar2", K::TrackBar, "MathBox", 0, 100}, {"IntBar2", K::TrackBar, "MathBox", 0, 100},
        {"PatBox3", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar3", K::TrackBar, "MathBox", 0, 100}, {"IntBar3", K::TrackBar, "MathBox", 0, 100},
        {"PatBox4", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar4", K::TrackBar, "MathBox", 0, 100}, {"IntBar4", K::TrackBar, "MathBox", 0, 100},
        {"PatBox5", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar5", K::TrackBar, "MathBox", 0, 100}, {"IntBar5", K::TrackBar, "MathBox", 0, 100},
        {"PatBox6", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"LenBar6", K::TrackBar, "MathBox", 0, 100}, {"IntBar6", K::TrackBar, "MathBox", 0, 100},
        {"GeomBox", K::ComboBox, "MathBox", 0, 0, 1, 0, "", true, true, kShapes},
        {"DensBar", K::TrackBar, "MathBox", 0, 100},
    };
    // clang-format on
    session::ControlRegistry withGenerator;
    // Registers all 20 generator controls: six PatBox, LenBar and IntBar triples, then GeomBox and
    // DensBar.
    withGenerator.addTable(kGenerator);
    session::ControlModel ui(withGenerator);
    // Sets only the sixth triple, GeomBox and DensBar; every other control keeps its value of 0.
    ui.setValueSilently(QStringLiteral("PatBox6"), 3);
    ui.setValueSilently(QStringLiteral("LenBar6"), 10);
    ui.setValueSilently(QStringLiteral("IntBar6"), 7);
    ui.setValueSilently(QStringLiteral("GeomBox"), 2);
    ui.setValueSilently(QStringLiteral("DensBar"), 40);
    // Triple n goes to values[n-1], GeomBox to fill and DensBar to density, so PatBox6 3, LenBar6
    // 10 and IntBar6 7 become 031007.
    const std::optional<GeometryChoice> choice = geometryChoiceOf(ui);
    ASSERT_TRUE(choice);
    EXPECT_EQ(geometryValueText(choice->values[5]), QStringLiteral("031007"));
    EXPECT_EQ(geometryValueText(choice->values[0]), QStringLiteral("000000"));
    EXPECT_EQ(choice->fill, 2);
    EXPECT_EQ(choice->density, 40);

    // Without the generator (or with part of it) there is nothing to write over the file's values.
    session::ControlRegistry partly;
    // The first 18 controls are the six triples without GeomBox and DensBar; this partial set is
    // enough to give no choice.
    partly.addTable(std::span(kGenerator).first(18));
    EXPECT_FALSE(geometryChoiceOf(session::ControlModel(partly)));
    // A model built without a registry has no generator controls at all.
    EXPECT_FALSE(geometryChoiceOf(session::ControlModel()));
}

} // namespace
} // namespace tg::persistence
