/*
 * Runs the command-line tool in a fresh temporary folder for each test and checks its language
 * commands. "language-check" prints one summary line with the file's encoding and its counts of
 * captions and messages, then one line per problem. It exits 0 for a complete file, 1 when there
 * are problems, 2 on wrong arguments and 3 when the file cannot be read. "languages" lists each
 * language file of data/Languages with its state. completeFile builds the complete reference file
 * that the first test then damages. The other tests expect any command's first run to create the
 * data folder beneath the temporary folder.
 */
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg {
namespace {

using test::CliResult;

class LanguageCliTest : public ::testing::Test
{
protected:
    // Every call goes through test::runCli with the same temporary folder, so whatever one call
    // leaves there is seen by the next, as the second "languages" call sees Frisian.lan.
    CliResult run(const char *command, const QStringList &args = {})
    {
        return test::runCli(QString::fromLatin1(command), args, dir.path());
    }
    QString languages() const { return dir.filePath(QStringLiteral("data/Languages")); }

    // A new folder for each test, removed with the fixture, so no test sees another's data folder.
    QTemporaryDir dir;
};

// Every caption "Cn" and message "Mn": what a translator hands in when done.
QByteArray completeFile()
{
    // 261 lines "n=Cn" under [Interface] and 100 lines "n=Mn" under [Variables]: the counts the
    // check reports as "261 of 261" and "100 of 100".
    QByteArray text = "[Interface]\n";
    for (int n = 1; n <= 261; ++n)
        text += QByteArray::number(n) + "=C" + QByteArray::number(n) + "\n";
    text += "[Variables]\n";
    for (int n = 1; n <= 100; ++n)
        text += QByteArray::number(n) + "=M" + QByteArray::number(n) + "\n";
    return text;
}

TEST_F(LanguageCliTest, ACompleteFilePassesAndAnIncompleteOneGetsItsList)
{
    // Written as UTF-8 by construction, since every byte is ASCII, which is why the summary names
    // UTF-8.
    const QString good = test::writeTestFile(dir.path(), QStringLiteral("Good.lan"), completeFile());
    const CliResult passed = run("language-check", {good});
    EXPECT_EQ(passed.exitCode, 0) << passed.err.toStdString();
    EXPECT_EQ(passed.out,
              good + QStringLiteral(": UTF-8, 261 of 261 captions, 100 of 100 messages\ncomplete\n"));

    // An old editor's file: Windows-1252, keys forgotten, one too many, a decoration written in.
    QByteArray text = completeFile();
    // Replacing "\n12=C12\n" with "\n" keeps the line before and the line after intact, so exactly
    // key 12 vanishes; keys 13 and 99 go the same way.
    text.replace("\n12=C12\n", "\n");
    text.replace("\n13=C13\n", "\n");
    text.replace("\n99=M99\n", "\n");
    // The leading newline makes the match exact: it hits "2=M2" in [Variables] and not a key such
    // as "12=C12" or the caption "2=C2".
    text.replace("\n2=M2\n", "\n2=Farben werden abgeglichen...\n");
    // A lone high byte followed by a plain letter cannot stand in UTF-8, which is what makes the
    // summary report Windows-1252.
    text.replace("\n9=C9\n", "\n9=L\xF6schen\n");
    // Appended after the last section, so 101 lands in [Variables], one past its 100 messages.
    text += "101=Zuviel\n";
    const QString bad = test::writeTestFile(dir.path(), QStringLiteral("Bad.lan"), text);
    const CliResult failed = run("language-check", {bad});
    EXPECT_EQ(failed.exitCode, 1) << failed.err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline, so the list holds only the
    // printed lines.
    const QStringList lines = failed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 259 is 261 minus keys 12 and 13, and 99 is 100 minus key 99. The "5 problems" count lines,
    // not keys: the encoding, one missing-keys line per section (12 and 13 share "12-13"), the
    // surplus key 101 and the trailing dots.
    const QStringList expected = {
        bad + QStringLiteral(": Windows-1252, 259 of 261 captions, 99 of 100 messages"),
        QStringLiteral("encoding: Windows-1252, not UTF-8; save the file as UTF-8"),
        QStringLiteral("[Interface]: 2 keys are missing: 12-13"),
        QStringLiteral("[Variables]: 1 key is missing: 99"),
        QStringLiteral("[Variables] 101: not an entry number (captions are 1-261, messages 1-100)"),
        QStringLiteral(
            "[Variables] 2: \"Farben werden abgeglichen...\" already ends with the \"...\" the program adds; "
            "leave it out"),
        QStringLiteral("5 problems"),
    };
    EXPECT_EQ(lines, expected) << failed.out.toStdString();
}

// A file that cannot be read exits 3, and any other argument count, or an option with no file,
// exits 2.
TEST_F(LanguageCliTest, UnreadableFilesAndWrongArgumentsEndWithTheirStatus)
{
    const CliResult missing = run("language-check", {dir.filePath(QStringLiteral("Nowhere.lan"))});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.err.contains(dir.filePath(QStringLiteral("Nowhere.lan"))))
        << missing.err.toStdString();
    // Exactly one newline means the whole complaint is a single line.
    EXPECT_EQ(missing.err.count(QLatin1Char('\n')), 1);
    for (const QStringList &args :
         {QStringList{}, QStringList{QStringLiteral("a.lan"), QStringLiteral("b.lan")},
          QStringList{QStringLiteral("--out")}})
        EXPECT_EQ(run("language-check", args).exitCode, 2) << args.join(' ').toStdString();
    // "languages" takes no arguments, yet "--help" is still accepted with status 0.
    EXPECT_EQ(run("languages", {QStringLiteral("extra")}).exitCode, 2);
    EXPECT_EQ(run("languages", {QStringLiteral("--help")}).exitCode, 0);
}

TEST_F(LanguageCliTest, TheFirstUseMakesTheDataFolderAndListsTheCarriedLanguages)
{
    // The folder must be absent beforehand, or the test would not show that the first run made it.
    ASSERT_FALSE(QFileInfo::exists(languages()));
    const CliResult first = run("languages");
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Lines are name, tab, path, tab, state; the expected paths join the folder and the file name
    // with "/".
    const QString folder = QDir::toNativeSeparators(languages());
    EXPECT_EQ(first.out, QStringLiteral("Dutch\t%1/Dutch.lan\tcomplete\n"
                                        "English\t%1/English.lan\tcomplete\n"
                                        "German\t%1/German.lan\tcomplete\n")
                             .arg(folder));
    // The settings of that first start list them too.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("data/Trevoglyn.ini"))));

    // A translator's file in the making is listed with its count of problems.
    test::writeTestFile(languages(), QStringLiteral("Frisian.lan"),
                        "[Interface]\n1=Lettertype\n[Variables]\n");
    // Frisian.lan holds only caption 1 and no messages: one missing-keys problem for [Interface]
    // (2-261) and one for [Variables] (1-100), hence "2 problems".
    const CliResult second = run("languages");
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains(QStringLiteral("Frisian\t%1/Frisian.lan\t2 problems\n").arg(folder)))
        << second.out.toStdString();
}

TEST_F(LanguageCliTest, EveryCommandMakesTheDataFolderOnFirstUse)
{
    // The script file does not exist, so the command fails with status 3. Yet German.lan and
    // data/Scripts are still expected, so the data folder is made before the command's own work
    // fails.
    const CliResult script = run("script", {dir.filePath(QStringLiteral("none.txt"))});
    EXPECT_EQ(script.exitCode, 3);
    EXPECT_TRUE(QFileInfo(languages() + QStringLiteral("/German.lan")).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("data/Scripts"))).isDir());
}

} // namespace
} // namespace tg
