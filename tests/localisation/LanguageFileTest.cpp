/*
 * Tests the language-file code end to end. Raw bytes are decoded with a detected encoding.
 * [Interface] captions and [Variables] messages are parsed into numbered maps, and keys out of
 * range are recorded as strays. The parsed entries are merged over the built-in English tables,
 * and captions and messages are decorated idempotently with blanks and trailing dots. Problems are
 * listed one per line, and files are read from disk with a size limit. completeFile builds a file
 * with every key; other tests edit it by replacing whole lines, each matched as "\nkey=value\n".
 */
#include "localisation/LanguageFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::localisation {
namespace {

// A complete file: every caption "Cn" and every message "Mn", undecorated.
QByteArray completeFile()
{
    // Each entry line ends in a newline and follows one. A pattern such as "\n7=C7\n" therefore
    // matches exactly one entry, and "\n1=M1\n" matches only the first message, after
    // "[Variables]\n".
    QByteArray text = "[Interface]\n";
    for (int n = 1; n <= kCaptionCount; ++n)
        text += QByteArray::number(n) + "=C" + QByteArray::number(n) + "\n";
    text += "[Variables]\n";
    for (int n = 1; n <= kMessageCount; ++n)
        text += QByteArray::number(n) + "=M" + QByteArray::number(n) + "\n";
    return text;
}

TEST(LanguageFileDecoding, Utf8IsReadAsSuchAndAnythingElseAsWindows1252)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
        // This is the encoding that decodeLanguageText reports through its out parameter.
        TextEncoding encoding;
    } cases[] = {
        {"plain UTF-8",
         "Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC",
         QStringLiteral("Größe €"), TextEncoding::Utf8},
        {"UTF-8 after a byte-order mark",
         "\xEF\xBB\xBF"
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         QStringLiteral("Größe"), TextEncoding::Utf8WithBom},
        {"an old editor's code page",
         "Gr\xF6\xDF"
         "e \x80 \x93q\x94 \x85",
         QStringLiteral("Größe € “q” …"), TextEncoding::Windows1252},
        // One stray byte is enough: the file was not written as UTF-8, so its other bytes were not either.
        {"UTF-8 with one Windows byte", "\xC3\xB6 \xE9", QStringLiteral("Ã¶ é"), TextEncoding::Windows1252},
        {"a truncated UTF-8 sequence", "caf\xC3", QStringLiteral("cafÃ"), TextEncoding::Windows1252},
        {"an overlong UTF-8 slash", "a\xC0\xAF", QStringLiteral("aÀ¯"), TextEncoding::Windows1252},
        {"UTF-16 little-endian", QByteArray("\xFF\xFEG\0r\0\xF6\0", 8), QStringLiteral("Grö"),
         TextEncoding::Utf16},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF\0G\0r\0\xF6", 8), QStringLiteral("Grö"),
         TextEncoding::Utf16},
        {"plain ASCII", "[Interface]", QStringLiteral("[Interface]"), TextEncoding::Utf8},
    };
    for (const auto &c : cases) {
        // found is preset, and the decoder must overwrite it.
        TextEncoding found = TextEncoding::Utf8;
        EXPECT_EQ(decodeLanguageText(c.bytes, &found), c.text) << c.name;
        EXPECT_EQ(found, c.encoding) << c.name;
    }
}

TEST(LanguageFileParsing, SectionsKeysAndValuesAsTranslatorsWriteThem)
{
    // Section names match in any case and keys are reported with the canonical "[Interface]"
    // spelling. Blanks around keys and values are trimmed, and a quoted value keeps its inner
    // blanks. A lone quote is kept as text and an empty value stays an empty entry. Keys 0, 262,
    // "07" and "x" are rejected as strays. Entries under an unknown section such as [Other] are
    // dropped without a stray entry. CRLF line ends and ';' comments are accepted.
    const LanguageFile file = parseLanguageFile("; a translator's note\r\n"
                                                "[interface]\r\n"
                                                "1=Schrift\r\n"
                                                "2 = Maske laden \r\n"
                                                "3=\"  Ergebnis  \"\r\n"
                                                "4=\r\n"
                                                "5=\"\r\n"
                                                "0=null\r\n"
                                                "262=too far\r\n"
                                                "07=padded\r\n"
                                                "x=word\r\n"
                                                "[Other]\r\n"
                                                "6=not a caption\r\n"
                                                "[VARIABLES]\r\n"
                                                "10=Bereit\r\n"
                                                "101=too far\r\n");
    EXPECT_TRUE(file.hasInterface);
    EXPECT_TRUE(file.hasVariables);
    const std::map<int, QString> captions = {{1, QStringLiteral("Schrift")},
                                             {2, QStringLiteral("Maske laden")},
                                             {3, QStringLiteral("  Ergebnis  ")},
                                             {4, QString()},
                                             {5, QStringLiteral("\"")}};
    EXPECT_EQ(file.captions, captions);
    EXPECT_EQ(file.messages, (std::map<int, QString>{{10, QStringLiteral("Bereit")}}));
    // Stray keys are listed in file order.
    EXPECT_EQ(file.strayKeys, (QStringList{QStringLiteral("[Interface] 0"), QStringLiteral("[Interface] 262"),
                                           QStringLiteral("[Interface] 07"), QStringLiteral("[Interface] x"),
                                           QStringLiteral("[Variables] 101")}));
}

TEST(LanguageFileParsing, AnAccentedFileFromAnOldEditorKeepsItsAccents)
{
    // The literal is split so that the 'e' after "\xDF" is not read as another hex digit of the
    // escape.
    const LanguageFile file = parseLanguageFile("[Interface]\n9=L\xF6schen\n[Variables]\n9=Gr\xF6\xDF"
                                                "e\n");
    // The lone 0xF6 byte is not valid UTF-8, so the whole file is taken as Windows-1252.
    EXPECT_EQ(file.encoding, TextEncoding::Windows1252);
    EXPECT_EQ(file.captions.at(9), QStringLiteral("Löschen"));
    EXPECT_EQ(file.messages.at(9), QStringLiteral("Größe"));
}

TEST(LanguageTables, MissingEntriesKeepTheBuiltInEnglishAndEmptyOnesStayEmpty)
{
    const TextTables english = TextTables::builtInEnglish();
    LanguageFile file;
    file.captions = {
        {4, QStringLiteral("Mosaik aktualisieren")}, {10, QString()}, {33, QStringLiteral("Gitter")}};
    file.messages = {{1, QString()}, {2, QStringLiteral("Farben")}};
    // Entries present in the file override the English text, and absent numbers keep it.
    const TextTables t = languageTables(file);

    EXPECT_EQ(t.caption(4), QStringLiteral("Mosaik aktualisieren"));
    // Caption 33 gets a blank on each side and message 2 gets "...". Caption 4 is shown exactly as
    // written.
    EXPECT_EQ(t.caption(33), QStringLiteral(" Gitter "));
    EXPECT_EQ(t.message(2), QStringLiteral("Farben..."));
    // Present and empty: no lone blank on a check box, no message that is only "...".
    EXPECT_EQ(t.caption(10), QString());
    EXPECT_EQ(t.message(1), QString());
    // Absent: the program's own English, so no button or status goes blank.
    for (int n : {1, 9, 57, 97, 98, 99, 105, 247})
        EXPECT_EQ(t.caption(n), english.caption(n)) << n;
    for (int n : {3, 5, 10, 26})
        EXPECT_EQ(t.message(n), english.message(n)) << n;
    EXPECT_FALSE(t.caption(4).isEmpty());
    EXPECT_FALSE(english.message(5).isEmpty());
}

TEST(LanguageTables, AFileFromBeforeTheNewMenusLeavesThemTheirEnglishTitles)
{
    // Entries 254..260 were unused once and files of that time hold them empty; the menus they title now
    // must not lose their titles (a menu without one cannot be opened).
    const TextTables english = TextTables::builtInEnglish();
    LanguageFile file;
    // Every entry from 254 to 260 is present but empty, as in the files described above. Only 255
    // is then given a title.
    for (int n = 254; n <= 260; ++n)
        file.captions[n] = QString();
    file.captions[255] = QStringLiteral("&Bearbeiten");
    const TextTables t = languageTables(file);
    EXPECT_EQ(t.caption(255), QStringLiteral("&Bearbeiten"));
    for (int n : {254, 256, 257, 258, 259, 260}) {
        EXPECT_EQ(t.caption(n), english.caption(n)) << n;
        EXPECT_FALSE(t.caption(n).isEmpty()) << n;
    }
}

TEST(LanguageDecoration, DecoratingTwiceChangesNothing)
{
    const struct
    {
        int n;
        QString file, shown;
    } captions[] = {
        {10, QStringLiteral("Apply mask"), QStringLiteral(" Apply mask")},
        {10, QStringLiteral(" Apply mask"), QStringLiteral(" Apply mask")},
        {33, QStringLiteral("Wire frame settings"), QStringLiteral(" Wire frame settings ")},
        {33, QStringLiteral(" Wire frame settings"), QStringLiteral(" Wire frame settings ")},
        {33, QStringLiteral("Wire frame settings "), QStringLiteral(" Wire frame settings ")},
        {117, QStringLiteral("Load picture at start"), QStringLiteral(" Load picture at start")},
        {4, QStringLiteral(" Update "), QStringLiteral(" Update ")}, // no decoration of its own
        {10, QString(), QString()},
    };
    for (const auto &c : captions) {
        // Caption 10 and caption 117 get one leading blank and caption 33 a blank on each side;
        // caption 4 gets none. A blank that is already there is not doubled, and an empty caption
        // stays empty.
        EXPECT_EQ(decorateCaption(c.n, c.file), c.shown) << c.n << " " << c.file.toStdString();
        // Feeding the decorated text back must give the same string, so decoration only adds what
        // is missing.
        EXPECT_EQ(decorateCaption(c.n, decorateCaption(c.n, c.file)), c.shown) << c.n;
    }
    const struct
    {
        int n;
        QString file, shown;
    } messages[] = {
        {1, QStringLiteral("Building the grid"), QStringLiteral("Building the grid...")},
        {1, QStringLiteral("Building the grid..."), QStringLiteral("Building the grid...")},
        {1, QStringLiteral("Building the grid…"), QStringLiteral("Building the grid…")},
        {20, QStringLiteral("Cropping"), QStringLiteral("Cropping...")},
        {10, QStringLiteral("Ready"), QStringLiteral("Ready")},
        {1, QString(), QString()},
    };
    for (const auto &m : messages) {
        // Messages 1 and 20 get "..." unless they already end in "..." or in a single ellipsis
        // character. Message 10 is left alone.
        EXPECT_EQ(decorateMessage(m.n, m.file), m.shown) << m.n << " " << m.file.toStdString();
        EXPECT_EQ(decorateMessage(m.n, decorateMessage(m.n, m.file)), m.shown) << m.n;
    }
}

// The built-in table is decorated by TextTables; a language file by the loader. Both must decorate the
// same entries the same way, or a switch to English would move blanks and dots about.
TEST(LanguageDecoration, TheLoaderDecoratesTheEntriesTheBuiltInTableDecorates)
{
    // Every entry is set to the same plain text, so any number where the two decorations differ
    // shows up.
    TextTables plain;
    for (int n = 1; n <= kCaptionCount; ++n)
        plain.setCaption(n, QStringLiteral("c"));
    for (int n = 1; n <= kMessageCount; ++n)
        plain.setMessage(n, QStringLiteral("m"));
    TextTables decorated = plain;
    decorated.applyDecoration();
    for (int n = 1; n <= kCaptionCount; ++n)
        EXPECT_EQ(decorateCaption(n, QStringLiteral("c")), decorated.caption(n)) << "caption " << n;
    for (int n = 1; n <= kMessageCount; ++n)
        EXPECT_EQ(decorateMessage(n, QStringLiteral("m")), decorated.message(n)) << "message " << n;
}

TEST(LanguageFileProblems, ACompleteFileHasNone)
{
    const LanguageFile file = parseLanguageFile(completeFile());
    EXPECT_EQ(file.captions.size(), size_t(kCaptionCount));
    EXPECT_EQ(file.messages.size(), size_t(kMessageCount));
    EXPECT_TRUE(languageFileProblems(file).isEmpty())
        << languageFileProblems(file).join(QLatin1Char('\n')).toStdString();
    // Present and empty is present: a translator may leave an unused entry blank.
    QByteArray blanks = completeFile();
    // Entry 7 stays present with an empty value.
    blanks.replace("\n7=C7\n", "\n7=\n");
    EXPECT_TRUE(languageFileProblems(parseLanguageFile(blanks)).isEmpty());
}

TEST(LanguageFileProblems, EachFaultIsNamedOnItsOwnLine)
{
    QByteArray text = completeFile();
    // Removing whole lines deletes captions 7, 8, 9 and 260 and message 50.
    for (const char *gone : {"\n7=C7\n", "\n8=C8\n", "\n9=C9\n", "\n260=C260\n", "\n50=M50\n"})
        text.replace(gone, "\n");
    text.replace("\n10=C10\n", "\n10=\" Apply mask\"\n");
    text.replace("\n33=C33\n", "\n33=\" Wire frame \"\n");
    text.replace("\n1=M1\n", "\n1=Building...\n");
    // Key 261 is appended after the [Variables] section, where messages only go up to 100. It is
    // therefore a stray, even though 261 is a valid caption number.
    text += "261=extra\n";
    text.replace("C1\n", "C1 \xE9\n"); // one Windows-1252 byte

    const QStringList problems = languageFileProblems(parseLanguageFile(text));
    // The expected order is: encoding first, then the missing keys of each section with runs
    // collapsed (7-9, then 260), then stray keys, then values that already carry the program's
    // blanks or dots.
    const QStringList expected = {
        QStringLiteral("encoding: Windows-1252, not UTF-8; save the file as UTF-8"),
        QStringLiteral("[Interface]: 4 keys are missing: 7-9, 260"),
        QStringLiteral("[Variables]: 1 key is missing: 50"),
        QStringLiteral("[Variables] 261: not an entry number (captions are 1-261, messages 1-100)"),
        QStringLiteral(
            "[Interface] 10: \" Apply mask\" already has the blank the program adds; leave it out"),
        QStringLiteral(
            "[Interface] 33: \" Wire frame \" already has the blanks the program adds; leave them out"),
        QStringLiteral(
            "[Variables] 1: \"Building...\" already ends with the \"...\" the program adds; leave it out"),
    };
    EXPECT_EQ(problems, expected) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(LanguageFileProblems, AFileWithoutItsSectionsSaysSo)
{
    // A key before any section and one under [Texts] fill neither section, so both sections are
    // reported missing together with their key ranges.
    const QStringList problems = languageFileProblems(parseLanguageFile("1=Schrift\n[Texts]\n2=Maske\n"));
    EXPECT_EQ(problems, (QStringList{QStringLiteral("[Interface]: the section is missing (keys 1-261)"),
                                     QStringLiteral("[Variables]: the section is missing (keys 1-100)")}));
}

TEST(LanguageFileReading, UnreadableAndOversizedFilesAreRefusedByName)
{
    QTemporaryDir dir;
    QString error;
    // The error for a missing file begins with its path.
    EXPECT_FALSE(readLanguageFile(dir.filePath(QStringLiteral("Missing.lan")), &error));
    EXPECT_TRUE(error.startsWith(dir.filePath(QStringLiteral("Missing.lan")))) << error.toStdString();

    const QString big = dir.filePath(QStringLiteral("Big.lan"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Interface]\n1=");
    // The header bytes plus kMaxLanguageFileBytes 'x' bytes push the file just past the limit.
    f.write(QByteArray(kMaxLanguageFileBytes, 'x'));
    f.close();
    error.clear();
    EXPECT_FALSE(readLanguageFile(big, &error));
    EXPECT_TRUE(error.startsWith(big) && error.contains(QStringLiteral("too large"))) << error.toStdString();

    const QString good = dir.filePath(QStringLiteral("Good.lan"));
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(completeFile());
    g.close();
    // The same error string is passed again, after a successful read of a complete file.
    const std::optional<LanguageFile> read = readLanguageFile(good, &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->captions.at(260), QStringLiteral("C260"));
}

} // namespace
} // namespace tg::localisation
