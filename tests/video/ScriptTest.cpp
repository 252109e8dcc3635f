/*
 * Checks ReadScript, which reads a script file (a pattern line, a dataset count and dataset lines
 * holding a frame and six values) into the session's ScriptState. Values are interpolated frame by
 * frame between datasets and truncated toward zero; LastFrame is the last dataset's frame, and a
 * list is filled for display. Doubtful input is read as far as it goes with a warning shown
 * through the session host, a refused pattern is returned in ScriptReading, and an unreadable file
 * changes nothing. The last test runs the command-line "script" command, which prints the same
 * table as CSV.
 */
#include "video/Script.h"

#include "core/CoreSession.h"
#include "session/Session.h"
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::video {
namespace {

// Keeps only the text of each message; its type is not recorded.
class RecordingHost : public session::Host
{
public:
    void showMessage(session::MessageType, const QString &text) override { messages << text; }
    QStringList messages;
};

class ScriptTest : public ::testing::Test
{
protected:
    // With the host attached, ReadScript's warnings end up in host.messages.
    ScriptTest() { session.host = &host; }

    QString write(const char *name, const QByteArray &text)
    {
        return test::writeTestFile(QDir(dir.path()), QString::fromLatin1(name), text);
    }
    ScriptReading read(const QByteArray &text)
    {
        // Clearing first means every check sees only the messages of this reading.
        host.messages.clear();
        auto r = ReadScript(session, write("script.txt", text));
        EXPECT_TRUE(r.isOk()) << r.message().toStdString();
        // On failure an empty ScriptReading is returned, so the test goes on after the failure is
        // recorded.
        return r.isOk() ? *r : ScriptReading{};
    }
    // index is 1-based: p(1) is FrameValues[0], the first value's number at each frame from 0 to
    // LastFrame.
    std::vector<int32_t> p(int index) { return scriptState(session).FrameValues[size_t(index - 1)]; }

    QTemporaryDir dir;
    // Declared before session, so it is destroyed after the session that points to it.
    RecordingHost host;
    core::CoreSession session;
};

TEST_F(ScriptTest, ParametersAreInterpolatedAndTruncatedTowardZero)
{
    // The names before '=' are not checked. D1 at frame 10 gives P1 steps of 100 / 10 = 10 and P6
    // steps of -50 / 10 = -5.
    ScriptReading r = read("Pattern=1\nDatasets=2\nD0=0,0,0,0,0,0,0\nD1=10,100,0,0,0,0,-50\n");
    EXPECT_FALSE(r.invalidData);
    EXPECT_FALSE(r.notFromFrameZero);
    EXPECT_EQ(scriptState(session).LastFrame, 10);
    EXPECT_EQ(p(1), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(p(6), (std::vector<int32_t>{0, -5, -10, -15, -20, -25, -30, -35, -40, -45, -50}));

    // 10 -> 0 over three frames gives 6 and 3 between; 0 -> 10 gives 3 and 6. CR LF lines, a blank and
    // hexadecimal values are read as well.
    read("a=2\r\nb=2\r\nc=0, $a,0,0,0,0,0\r\nd=3,0,x0A,0,0,0,0\r\n");
    // 10 - 10 * 1/3 = 6.67 is truncated to 6, and 10 - 10 * 2/3 = 3.33 to 3; both "$a" and "x0A"
    // read as 10, even after a space.
    EXPECT_EQ(p(1), (std::vector<int32_t>{10, 6, 3, 0}));
    EXPECT_EQ(p(2), (std::vector<int32_t>{0, 3, 6, 10}));
    // The file's pattern 2 is stored as 1, one less than the number in the file.
    EXPECT_EQ(scriptState(session).ScriptPattern, 1);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ScriptTest, WarningsAndWhatTheyLeave)
{
    // One dataset at frame 0: one frame, every value 0, no warning.
    ScriptReading r = read("P=3\nN=1\nA=0,5,5,5,5,5,5\n");
    // A single dataset at frame 0 gives one frame, and its values are not used.
    EXPECT_FALSE(r.invalidData || r.notFromFrameZero);
    EXPECT_EQ(scriptState(session).LastFrame, 0);
    EXPECT_EQ(p(1), (std::vector<int32_t>{0}));

    // One dataset at frame 5: the frame-0 warning, six frames of zeros.
    r = read("P=3\nN=1\nA=5,5,5,5,5,5,5\n");
    // A first dataset that starts after frame 0 warns but is still read: frames 0 to 5 come out as
    // zeros.
    EXPECT_TRUE(r.notFromFrameZero);
    EXPECT_FALSE(r.invalidData);
    EXPECT_EQ(host.messages, QStringList{frameZeroWarning() +
                                         QStringLiteral(" line 3 (\"A=5,5,5,5,5,5,5\") starts at frame 5.")});
    EXPECT_EQ(p(1), std::vector<int32_t>(6, 0));

    // "12x" in dataset 1 of 3: the data warning, the cell holds 12; the list shows the values of
    // dataset 0 only.
    r = read("P=2\nN=3\nA=0,0,0,0,0,0,0\nB=10,12x,0,0,0,0,0\nC=20,0,0,0,0,0,0\n");
    // "12x" keeps its leading 12 and raises the warning; between 12 at frame 10 and 0 at frame 20,
    // frame 15 gets 6.
    EXPECT_TRUE(r.invalidData);
    EXPECT_EQ(
        host.messages,
        QStringList{invalidDataWarning() +
                    QStringLiteral(" line 4 (\"B=10,12x,0,0,0,0,0\"): \"12x\" is not a whole number.")});
    const ScriptState &st = scriptState(session);
    EXPECT_EQ(st.Keyframes[1][1], 12);
    // There is one entry per dataset, each with its frame text, but values only for datasets
    // before the faulty one.
    ASSERT_EQ(st.list.size(), 3u);
    EXPECT_EQ(st.list[0].values.size(), 6);
    EXPECT_TRUE(st.list[1].values.isEmpty());
    EXPECT_TRUE(st.list[2].values.isEmpty());
    EXPECT_EQ(st.list[2].frame, QStringLiteral("20"));
    EXPECT_EQ(p(1)[10], 12);
    EXPECT_EQ(p(1)[15], 6);

    // Pattern 9, or a pattern number that is not a whole number (read as 0): nothing is read, the script
    // in use stays, and the refusal names the line.
    for (const QByteArray &text :
         {QByteArray("P=9\nN=1\nA=0,1,1,1,1,1,1\n"), QByteArray("P=3x\nN=1\nA=0,1,1,1,1,1,1\n")}) {
        SCOPED_TRACE(text.toStdString());
        // "3x" reads as pattern 0, which is out of range like 9; both refusals come back in
        // r.refusal, not as a host message.
        r = read(text);
        EXPECT_FALSE(r.read);
        EXPECT_TRUE(r.refusal.startsWith(QStringLiteral("line 1 (\"") +
                                         QString::fromLatin1(text.left(text.indexOf('\n')))))
            << r.refusal.toStdString();
        EXPECT_TRUE(host.messages.isEmpty());
        // The previous reading (pattern 2, stored as 1, ending at frame 20) stays in place.
        EXPECT_EQ(scriptState(session).ScriptPattern, 1);
        EXPECT_EQ(scriptState(session).LastFrame, 20);
    }
}

// What the format leaves open is invalid data: never a division by zero, a frame outside the table or
// more than 100 datasets.
TEST_F(ScriptTest, OpenCasesAreInvalidDataAndStayInBounds)
{
    // Each warning names the first line at fault.
    const struct
    {
        const char *name;
        QByteArray text;
        int lastFrame;
        int datasets;
        const char *names;
    } cases[] = {
        {"line without =", "P=1\nN=2\n0,0,0,0,0,0,0\nB=4,8,8,8,8,8,8\n", 4, 2,
         "line 3 (\"0,0,0,0,0,0,0\"): there is no"},
        {"short dataset line", "P=1\nN=2\nA=0,1,2\nB=4,8,8,8,8,8,8\n", 4, 2,
         "line 3 (\"A=0,1,2\"): fewer than seven"},
        {"fewer lines than announced", "P=1\nN=5\nA=0,1,1,1,1,1,1\nB=4,8,8,8,8,8,8\n", 4, 2,
         "line 5: the file ends before dataset 3 of 5"},
        {"repeated frame", "P=1\nN=3\nA=0,1,1,1,1,1,1\nB=4,8,8,8,8,8,8\nC=4,9,9,9,9,9,9\n", 4, 3,
         "line 5 (\"C=4,9,9,9,9,9,9\"): frame 4 does not come after frame 4"},
        {"frames going back", "P=1\nN=3\nA=0,1,1,1,1,1,1\nB=50,8,8,8,8,8,8\nC=20,9,9,9,9,9,9\n", 20, 3,
         "line 5 (\"C=20,9,9,9,9,9,9\"): frame 20 does not come after frame 50"},
        {"negative frame", "P=1\nN=2\nA=0,1,1,1,1,1,1\nB=-7,8,8,8,8,8,8\n", 0, 2,
         "line 4 (\"B=-7,8,8,8,8,8,8\"): frame -7"},
        {"huge frame", "P=1\nN=2\nA=0,1,1,1,1,1,1\nB=2000000000,8,8,8,8,8,8\n", kMaxFrame, 2, "line 4"},
        {"negative count", "P=1\nN=-3\nA=0,1,1,1,1,1,1\n", 0, 0,
         "line 2 (\"N=-3\"): a number of datasets below 0"},
        {"count not a number", "P=1\nN=two\nA=0,1,1,1,1,1,1\n", 0, 0,
         "line 2 (\"N=two\"): \"two\" is not a whole"},
        // Not "2": a count with anything after its digits reads as 0.
        {"count with a letter", "P=1\nN=2x\nA=0,1,1,1,1,1,1\nB=4,8,8,8,8,8,8\n", 0, 0,
         "line 2 (\"N=2x\"): \"2x\" is not a whole number, so no datasets are read"},
        {"control character", "P=1\nN=1\nA=0,1,1,1,1,1,\x1b[2J\n", 0, 1,
         "line 3 (\"A=0,1,1,1,1,1,\\x1b[2J\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the cases, counts and frames that cannot be used are cut back: a count below 0 or
        // with a letter reads no datasets, a negative frame leaves LastFrame 0, a huge frame is
        // clamped to kMaxFrame, and frames that go back still end at the last dataset's frame.
        const ScriptReading r = read(c.text);
        EXPECT_TRUE(r.invalidData);
        ASSERT_FALSE(host.messages.isEmpty());
        // The first message must start with the warning and the first line at fault.
        EXPECT_TRUE(host.messages[0].startsWith(invalidDataWarning() + QStringLiteral(" ") +
                                                QString::fromUtf8(c.names)))
            << host.messages[0].toStdString();
        const ScriptState &st = scriptState(session);
        EXPECT_EQ(st.LastFrame, c.lastFrame);
        EXPECT_EQ(st.DatasetCount, c.datasets);
        // Every parameter's row has LastFrame + 1 entries, so each frame from 0 to LastFrame can
        // be indexed.
        for (const auto &values : st.FrameValues)
            EXPECT_EQ(values.size(), size_t(c.lastFrame) + 1);
    }

    // 120 datasets announced: the first 100 are read.
    QByteArray many = "P=1\nN=120\n";
    // Dataset j sits at frame j, so when the reading stops at the 100th dataset, LastFrame is 99.
    for (int j = 0; j < 120; ++j)
        many += "D=" + QByteArray::number(j) + ",1,2,3,4,5,6\n";
    const ScriptReading r = read(many);
    EXPECT_TRUE(r.invalidData);
    EXPECT_EQ(scriptState(session).DatasetCount, kMaxDatasets);
    EXPECT_EQ(scriptState(session).LastFrame, 99);
}

TEST_F(ScriptTest, UnreadableFileChangesNothing)
{
    // Pattern 4 is stored as 3 with LastFrame 8; the failed reading below must leave both
    // unchanged.
    read("P=4\nN=2\nA=0,1,1,1,1,1,1\nB=8,8,8,8,8,8,8\n");
    const auto missing = ReadScript(session, dir.filePath(QStringLiteral("missing.txt")));
    ASSERT_FALSE(missing.isOk());
    EXPECT_TRUE(missing.message().contains(QStringLiteral("missing.txt")));
    EXPECT_EQ(scriptState(session).ScriptPattern, 3);
    EXPECT_EQ(scriptState(session).LastFrame, 8);
    // The loading flag is cleared even when the file cannot be read.
    EXPECT_FALSE(session.ScriptLoading);
}

// The batch renderer prints the pattern, the table as CSV and the warnings.
TEST_F(ScriptTest, BatchRendererPrintsTheTable)
{
    const QString path = write("fall.txt", "Pattern=5\nDatasets=2\nA=0,10,0,0,0,0,0\nB=3,0,0,0,0,0,0\n");
    // Runs the "script" command on the file, with the temporary folder as working folder.
    test::CliResult r = test::runCli(QStringLiteral("script"), {path}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One comment line with the pattern's number and name, then a header, then one row per frame;
    // P1 falls 10, 6, 3, 0, as in the first test.
    EXPECT_EQ(r.out, QStringLiteral("# pattern 5: Tube (horizontal)\nframe,P1,P2,P3,P4,P5,P6\n"
                                    "0,10,0,0,0,0,0\n1,6,0,0,0,0,0\n2,3,0,0,0,0,0\n3,0,0,0,0,0,0\n"));
    EXPECT_TRUE(r.err.isEmpty());

    r = test::runCli(QStringLiteral("script"), {write("late.txt", "P=1\nN=1\nA=5,1,1,1,1,1,1\n")}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(frameZeroWarning())) << r.err.toStdString();
    // 2 header lines plus frames 0 to 5; the warning goes to the error output.
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 2 + 6);

    r = test::runCli(QStringLiteral("script"), {write("nine.txt", "P=9\nN=0\n")}, dir.path());
    // A refused pattern and a folder given as the file both exit with 3, and a call without a path
    // exits with 2.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 1 (\"P=9\") names no pattern"))) << r.err.toStdString();
    r = test::runCli(QStringLiteral("script"), {dir.path()}, dir.path());
    EXPECT_EQ(r.exitCode, 3);
    r = test::runCli(QStringLiteral("script"), {}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
}

} // namespace
} // namespace tg::video
