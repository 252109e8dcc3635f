/*
 * Tests the settings file reader and writer on in-memory data and on disk. Reads must give the
 * caller's fallback for any value that does not parse, and keys and sections must match in any
 * case. Writes must refuse any text that could not be read back as written, and a load followed by
 * a save must reach a fixed point, even for damaged files. The on-disk tests check that a save
 * replaces the file whole, that a failed save leaves the old file and no temporary file behind,
 * and that missing or oversized files are handled as described in each test.
 */
#include "session/SettingsFile.h"

#include "PersistenceTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace tg::persistence {

using session::SettingsFile;
using session::shortestDecimal;
namespace {

const QString S = QStringLiteral("S");
const QString K = QStringLiteral("K");

// Loads a single key into memory so the readers can be tested without disk. The value is pasted in
// raw, so an empty value gives the line "K=".
SettingsFile withValue(const char *value)
{
    SettingsFile file;
    file.loadData(QByteArray("[S]\nK=") + value + '\n');
    return file;
}

struct NumberCase
{
    const char *text;
    // A nullopt field means that reader must return whatever fallback it is given.
    std::optional<int> asInt; // nullopt: the fallback
    std::optional<bool> asBool;
    std::optional<double> asFloat;
};

TEST(SettingsFileTest, ReadersGiveTheFallbackForEveryTextThatDoesNotParse)
{
    // The cases set the rules. Bool follows int: non-zero is true, 0 is false. Anything with a
    // fraction or exponent, or too large for an int, reads only as a float. Hex, a decimal comma,
    // nan and inf parse as nothing.
    const NumberCase cases[] = {
        {"3", 3, true, 3.0},
        {"2.5", std::nullopt, std::nullopt, 2.5},
        {"0", 0, false, 0.0},
        {"-1", -1, true, -1.0},
        {"+4", 4, true, 4.0},
        {"  7  ", 7, true, 7.0}, // blanks around a value are not part of it
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"3x", std::nullopt, std::nullopt, std::nullopt},
        {"yes", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt, 99999999999.0},
        {"1e2", std::nullopt, std::nullopt, 100.0},
        {"2,5", std::nullopt, std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.text);
        const SettingsFile file = withValue(c.text);
        // Each reader is tried with two different fallbacks, so a fallback that happens to equal
        // the parsed value cannot hide a failure.
        EXPECT_EQ(file.readInt(S, K, 1), c.asInt.value_or(1));
        EXPECT_EQ(file.readInt(S, K, -77), c.asInt.value_or(-77));
        EXPECT_EQ(file.readBool(S, K, true), c.asBool.value_or(true));
        EXPECT_EQ(file.readBool(S, K, false), c.asBool.value_or(false));
        EXPECT_EQ(file.readFloat(S, K, 0.25), c.asFloat.value_or(0.25));
    }
    // A file never loaded has no keys, so every reader returns its fallback.
    const SettingsFile empty;
    EXPECT_EQ(empty.readInt(S, K, 5), 5);
    EXPECT_EQ(empty.readText(S, K, QStringLiteral("none")), QStringLiteral("none"));
    // An empty value is a value for a text.
    EXPECT_EQ(withValue("").readText(S, K, QStringLiteral("none")), QString());
}

TEST(SettingsFileTest, KeysAndSectionsMatchInAnyCaseAndCrLfIsRead)
{
    SettingsFile file;
    // The comment line before the first section, the CRLF endings and the mixed-case names must
    // all be read.
    file.loadData("; written on another system\r\n[SETTINGS]\r\npen WIDTH=4\r\nSkinFile=C:\\skins\\a.skn\r\n"
                  "\r\n[files]\r\nPICTURE1=/home/u/\xc3\xa9t\xc3\xa9.jpg\r\n");
    EXPECT_EQ(file.readInt(QStringLiteral("Settings"), QStringLiteral("Pen width"), 1), 4);
    EXPECT_EQ(file.readText(QStringLiteral("settings"), QStringLiteral("skinfile")),
              QStringLiteral("C:\\skins\\a.skn"));
    EXPECT_EQ(file.readText(QStringLiteral("Files"), QStringLiteral("Picture1")),
              QString::fromUtf8("/home/u/\xc3\xa9t\xc3\xa9.jpg"));
    EXPECT_TRUE(file.hasSection(QStringLiteral("Files")));

    // Writing a key under another spelling replaces the entry instead of adding a second one.
    file.writeInt(QStringLiteral("Settings"), QStringLiteral("Pen width"), 6);
    // The saved text uses line feeds only, even though the input used CRLF.
    const QByteArray text = file.toData();
    EXPECT_EQ(text.count("=6"), 1) << text.constData();
    EXPECT_FALSE(text.contains("=4"));
    EXPECT_FALSE(text.contains('\r'));
}

TEST(SettingsFileTest, WrittenLinesAreKeyEqualsValueAndUnknownEntriesStay)
{
    SettingsFile file;
    // The spaced key and value must be saved as "Odd key=spaced value", with no blanks around the
    // equals sign.
    file.loadData("[Pendulum]\nDamping=0.002\nOdd key = spaced value\n[Geometry]\nActive1=1\n");
    file.writeText(QStringLiteral("Settings"), QStringLiteral("SkinFile"), QStringLiteral("/a b/c.skn"));
    file.writeFloat(QStringLiteral("Settings"), QStringLiteral("Pen width"), 3.0);
    file.writeBool(QStringLiteral("Project"), QStringLiteral("ShowDir"), false);
    // Deleting the only key leaves the Geometry section header in place with no entries.
    file.deleteKey(QStringLiteral("Geometry"), QStringLiteral("Active1"));

    // SimpleIni parts the sections with two blank lines.
    EXPECT_EQ(file.toData(), QByteArray("[Pendulum]\nDamping=0.002\nOdd key=spaced value\n\n\n"
                                        "[Geometry]\n\n\n"
                                        "[Settings]\nSkinFile=/a b/c.skn\nPen width=3\n\n\n"
                                        "[Project]\nShowDir=0\n"))
        << file.toData().constData();
}

// What cannot be kept in a line would read back as something else; the file stays as it was.
TEST(SettingsFileTest, WhatCannotBeKeptInALineIsRefused)
{
    const struct
    {
        const char *what;
        QString section, key, value;
    } cases[] = {
        {"line feed in the value", S, K, QStringLiteral("a\nB=injected")},
        {"carriage return in the value", S, K, QStringLiteral("a\rb")},
        {"NUL in the value", S, K, QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"NUL in the key", S, QStringLiteral("Ke") + QChar(0) + QStringLiteral("y"), QStringLiteral("v")},
        {"'=' in the key", S, QStringLiteral("a=b"), QStringLiteral("v")},
        {"key that starts a section", S, QStringLiteral("[x]"), QStringLiteral("v")},
        {"key that starts a comment", S, QStringLiteral(";x"), QStringLiteral("v")},
        {"empty key", S, QString(), QStringLiteral("v")},
        {"']' in the section", QStringLiteral("a]b"), K, QStringLiteral("v")},
        {"line feed in the section", QStringLiteral("a\nb"), K, QStringLiteral("v")},
    };
    // Each refused write must return false and leave the data byte for byte as it was.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFile file;
        file.loadData("[Settings]\nKept=1\n");
        const QByteArray before = file.toData();
        EXPECT_FALSE(file.writeText(c.section, c.key, c.value));
        EXPECT_EQ(file.toData(), before);
    }

    SettingsFile file;
    EXPECT_TRUE(file.writeText(S, K, QStringLiteral("<<<END")));
    // Found by fuzzing: QString::fromUtf8 dropped a byte-order mark at the start of a value.
    EXPECT_TRUE(file.writeText(S, QStringLiteral("Mark"), QChar(0xFEFF) + QStringLiteral("x")));
    // Both values must come back unchanged after a save and load: the one starting with <<< and
    // the one starting with U+FEFF.
    file.loadData(file.toData());
    EXPECT_EQ(file.readText(S, K), QStringLiteral("<<<END"));
    EXPECT_EQ(file.readText(S, QStringLiteral("Mark")), QChar(0xFEFF) + QStringLiteral("x"));
}

// Found by fuzzing: SimpleIni took a few entries from damaged files that it could not write back
// as they were (a key behind a second byte-order mark, a section name over a line break), so the
// file changed, and grew, at every save.
TEST(SettingsFileTest, DamagedFileDoesNotChangeAtEverySave)
{
    // Each damaged text still yields Settings/Kept=1. Its first save must be a fixed point of load
    // and save, with no byte-order mark and no Page entry left.
    const QByteArray damaged[] = {
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Se]*La=Engl\n[Settings]\nKept=1\n"),
        QByteArray("[Settings]\nKept=1\n[History\nFile0=<<<END\nPage]\nPage=https://exa\n"),
        // Lines before the first section that hold no key were written as blank lines.
        QByteArray("==\n=x\n[\n]\n[Settings]\nKept=1\n"),
    };
    for (const QByteArray &text : damaged) {
        SCOPED_TRACE(text.constData());
        SettingsFile file;
        file.loadData(text);
        EXPECT_EQ(file.readText(QStringLiteral("Settings"), QStringLiteral("Kept")), QStringLiteral("1"));
        const QByteArray once = file.toData();
        file.loadData(once);
        EXPECT_EQ(file.toData(), once);
        EXPECT_FALSE(once.contains("\xEF\xBB\xBF"));
        EXPECT_FALSE(once.contains("Page"));
    }
}

// Found by fuzzing: a written value kept its blanks in memory but lost them in the file, so the
// next save wrote a different file.
TEST(SettingsFileTest, WrittenValuesKeepNoBlanksAtTheirEnds)
{
    SettingsFile file;
    // Blanks and tabs at both ends are trimmed when the value is written, so memory and file hold
    // the same value.
    ASSERT_TRUE(file.writeText(S, K, QStringLiteral(" \tvalue with spaces \t ")));
    EXPECT_EQ(file.readText(S, K), QStringLiteral("value with spaces"));
    ASSERT_TRUE(file.writeText(S, K, QStringLiteral("   ")));
    // An all-blank value becomes an empty value, not a missing key, so the fallback is not used.
    EXPECT_EQ(file.readText(S, K, QStringLiteral("fallback")), QString());
    const QByteArray once = file.toData();
    file.loadData(once);
    EXPECT_EQ(file.toData(), once);
}

TEST(SettingsFileTest, FloatsAreWrittenAsTheirShortestDecimal)
{
    const std::pair<double, const char *> cases[] = {
        {3.0, "3"},     {2.5, "2.5"}, {0.1, "0.1"}, {-1.0, "-1"}, {1.0 / 3.0, "0.3333333333333333"},
        {100.0, "100"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(shortestDecimal(value), QLatin1String(text));
        // Each text must read back to exactly the same double. For example, 1/3 is written with
        // sixteen threes and reads back as the same value.
        EXPECT_EQ(withValue(text).readFloat(S, K, -5), value);
    }
}

class SettingsFileOnDiskTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("Trevoglyn.ini")); }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
};

TEST_F(SettingsFileOnDiskTest, SaveReplacesTheFileAndLeavesNothingElse)
{
    ASSERT_TRUE(test::writeBytes(path(), "[Old]\nKey=1\n"));
    SettingsFile file;
    ASSERT_TRUE(file.load(path()).isOk());
    file.writeInt(QStringLiteral("New"), QStringLiteral("Key"), 2);
    ASSERT_TRUE(file.save().isOk());

    // The new section is added after the old one, separated by two blank lines, and the old
    // entries stay as they were.
    EXPECT_EQ(test::readBytes(path()), QByteArray("[Old]\nKey=1\n\n\n[New]\nKey=2\n"));
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Trevoglyn.ini")});
}

TEST_F(SettingsFileOnDiskTest, MissingFileReadsAsEmptyAndAMissingFolderFailsTheSave)
{
    SettingsFile file;
    const QString inMissingFolder = dir.filePath(QStringLiteral("missing/Trevoglyn.ini"));
    // A missing file loads as an empty file without error; only the save reports the missing
    // folder.
    EXPECT_TRUE(file.load(inMissingFolder).isOk());
    EXPECT_FALSE(file.hasSection(QStringLiteral("Settings")));
    file.writeInt(S, K, 1);
    const Status saved = file.save();
    EXPECT_FALSE(saved.isOk());
    EXPECT_TRUE(saved.message().contains(inMissingFolder)) << saved.message().toStdString();
    // The failed save must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(SettingsFileOnDiskTest, FileTooLargeReadsAsEmptyWithAMessage)
{
    QByteArray huge = "[Settings]\nSkin=5\n";
    // The file is the short head plus kMaxFileBytes more bytes, so it is larger than the limit. It
    // is refused whole: even the Skin key at the top is not read.
    huge.append(QByteArray(SettingsFile::kMaxFileBytes, ';'));
    ASSERT_TRUE(test::writeBytes(path(), huge));
    SettingsFile file;
    const Status loaded = file.load(path());
    EXPECT_FALSE(loaded.isOk());
    EXPECT_TRUE(loaded.message().contains(path()));
    EXPECT_EQ(file.readInt(QStringLiteral("Settings"), QStringLiteral("Skin"), 2), 2);
}

TEST_F(SettingsFileOnDiskTest, FailedSaveKeepsTheOldFileWholeAndLeavesNoTemporaryFile)
{
    const QByteArray old = "[Settings]\nSkin=3\n";
    // Larger and smaller than Qt's write buffer: a buffered short write would surface only in commit().
    const std::pair<rlim_t, int> cases[] = {{4096, 20000}, {1024, 3000}};
    for (const auto &[limitBytes, valueLength] : cases) {
        SCOPED_TRACE(valueLength);
        ASSERT_TRUE(test::writeBytes(path(), old));
        SettingsFile file;
        ASSERT_TRUE(file.load(path()).isOk());
        file.writeText(QStringLiteral("Settings"), QStringLiteral("SkinFile"),
                       QString(valueLength, QLatin1Char('x')));

        Status saved = Status::ok();
        {
            test::FileSizeLimit limit(limitBytes);
            // The limit may not be lowerable in some environments; the test is skipped rather than
            // reporting a false pass.
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file-size limit here";
            saved = file.save();
        }
        EXPECT_FALSE(saved.isOk());
        EXPECT_TRUE(saved.message().contains(path())) << saved.message().toStdString();
        // The old file must be whole, and it must be the only file left in the folder.
        EXPECT_EQ(test::readBytes(path()), old);
        EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Trevoglyn.ini")});
    }
}

} // namespace
} // namespace tg::persistence
