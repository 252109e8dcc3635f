/*
 * Tests the update check in three layers: parsing an update page, deciding which redirect targets
 * may be followed, and a full check with a download against a loopback server. Parsing cases call
 * parseUpdatePage directly with our version fixed at 0.1.0. Network cases build a fresh
 * UpdateCheck per case and hand it to runCheck, which waits on its signals and collects what was
 * reported. The download test first needs a check that reported an update, then calls download and
 * watches the three download signals.
 */
#include "main/UpdateCheck.h"

#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::UpdateCheck;
using ui::UpdateInfo;

// A relative Download value is resolved against this address, so "T-1.0.tgz" becomes a file in the
// same folder as update.ini.
const QUrl kPage(QStringLiteral("http://updates.trevoglyn.example/check/update.ini"));

TEST(UpdatePage, VersionsDownloadsAndBrokenPages)
{
    const struct
    {
        const char *page;
        bool ok;
        bool newer;
        // Compared as a string with the resolved QUrl, so the expected text must be the fully
        // resolved form.
        const char *download; // resolved; empty when none
    } cases[] = {
        {"[Update]\nVersion=0.2.0\nDownload=https://cdn.example/T-0.2.0.tgz\n", true, true,
         "https://cdn.example/T-0.2.0.tgz"},
        {"[update]\r\nversion = 1.0\r\ndownload=T-1.0.tgz\r\n", true, true,
         "http://updates.trevoglyn.example/check/T-1.0.tgz"},
        {"[Update]\nVersion=0.1.0\n", true, false, ""},   // ours: nothing to download
        {"[Update]\nVersion=0.0.9\n", true, false, ""},   // older
        {"[Update]\nVersion=0.1.0.0\n", true, false, ""}, // the same, written longer
        {"[Update]\nVersion=0.1.1\n", false, true, ""},   // newer but nowhere to get it
        {"[Update]\nVersion=0.2\nDownload=http://elsewhere.example/T.tgz\n", false, true, ""},
        {"[Update]\nVersion=0.2\nDownload=file:///etc/passwd\n", false, true, ""},
        {"[Update]\nVersion=0.2-beta\nDownload=T.tgz\n", false, true, ""},
        {"<html><body>Not found</body></html>", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto &c : cases) {
        Result<UpdateInfo> info = ui::parseUpdatePage(c.page, kPage, QStringLiteral("0.1.0"));
        ASSERT_EQ(info.isOk(), c.ok) << c.page << " " << info.message().toStdString();
        // A rejected page has no information, so only isOk is compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(info->newer, c.newer) << c.page;
        EXPECT_EQ(info->download.toString(), QString::fromLatin1(c.download)) << c.page;
    }
}

TEST(UpdatePage, RedirectsGoToHttpsOrStayOnTheHost)
{
    // Plain http page on a.example: a redirect may go to https on any host, or to http on the same
    // host, where host case and port do not matter. Other schemes are refused, and so is an https
    // address with an empty host.
    const QUrl http(QStringLiteral("http://a.example/u.ini"));
    const struct
    {
        const char *to;
        bool allowed;
    } cases[] = {
        {"https://b.example/u.ini", true},
        {"http://a.example/other/u.ini", true},
        {"http://A.EXAMPLE:8080/u.ini", true},
        {"http://b.example/u.ini", false},
        {"ftp://a.example/u.ini", false},
        {"file:///tmp/u.ini", false},
        {"https:///u.ini", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::isAllowedUpdateAddress(http, QUrl(QString::fromLatin1(c.to))), c.allowed) << c.to;
}

// What one check reported.
struct Outcome
{
    // Set by informationReceived, whether or not the version is newer.
    bool received = false;
    bool available = false;
    // Reason passed by checkFailed; stays empty when the check did not fail.
    QString failure;
};

// Finishes on the first of three events: information saying nothing is newer, updateAvailable, or
// checkFailed. The connected lambdas capture locals by reference. qWaitFor keeps the event loop
// running for up to 15000 ms, so replies and redirects can arrive.
Outcome runCheck(UpdateCheck &check)
{
    Outcome out;
    bool done = false;
    QObject::connect(&check, &UpdateCheck::informationReceived, [&](const UpdateInfo &info) {
        out.received = true;
        // Information about a newer version is followed by updateAvailable, so the wait goes on.
        done = !info.newer;
    });
    QObject::connect(&check, &UpdateCheck::updateAvailable, [&] {
        EXPECT_TRUE(out.received); // the information always comes first
        out.available = done = true;
    });
    QObject::connect(&check, &UpdateCheck::checkFailed, [&](const QString &why) {
        out.failure = why;
        done = true;
    });
    check.check();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    return out;
}

TEST(UpdateCheck, AnswersOfTheServer)
{
    LoopbackServer server;
    server.page(QStringLiteral("/newer.ini"), "[Update]\nVersion=99.0\nDownload=/T-99.tgz\n");
    // Adjacent string literals join, so the page states exactly the version the check is built
    // with.
    server.page(QStringLiteral("/same.ini"), "[Update]\nVersion=" TREVOGLYN_VERSION "\n");
    server.redirect(QStringLiteral("/moved.ini"), "/newer.ini");
    // Absolute address naming localhost over http. The check refuses it as another host, and the
    // reason names that host.
    server.redirect(QStringLiteral("/away.ini"),
                    QStringLiteral("http://localhost:%1/newer.ini").arg(server.port()).toLatin1());
    // About 70 KiB of notes make the page too large, so the check fails before any parsing.
    server.page(QStringLiteral("/huge.ini"),
                "[Update]\nVersion=99.0\nNotes=" + QByteArray(70 * 1024, 'x') + "\n");
    server.page(QStringLiteral("/html.ini"), "<html>Welcome</html>");
    const struct
    {
        const char *path;
        bool available;
        const char *failure; // part of the reason; empty for a check that worked
    } cases[] = {
        {"/newer.ini", true, ""},
        {"/same.ini", false, ""},
        {"/moved.ini", true, ""},          // same host: followed
        {"/away.ini", false, "localhost"}, // another host over http: not followed
        {"/huge.ini", false, "too large"},
        {"/html.ini", false, "no version"},
        {"/missing.ini", false, "not found"},
    };
    for (const auto &c : cases) {
        UpdateCheck check(server.url(QString::fromLatin1(c.path)), QStringLiteral(TREVOGLYN_VERSION));
        const Outcome out = runCheck(check);
        EXPECT_EQ(out.available, c.available) << c.path;
        // A non-empty fragment means the case expects a failure. Then no information may have
        // arrived, and the reason must contain the fragment, ignoring case.
        if (*c.failure) {
            EXPECT_FALSE(out.received) << c.path;
            EXPECT_TRUE(out.failure.contains(QString::fromLatin1(c.failure), Qt::CaseInsensitive))
                << c.path << ": " << out.failure.toStdString();
        } else {
            EXPECT_TRUE(out.received) << c.path << ": " << out.failure.toStdString();
        }
    }
    // The /away.ini redirect is refused and never reaches /newer.ini, so it adds no request here.
    EXPECT_EQ(server.requests.count(QStringLiteral("/newer.ini")), 2); // direct and through /moved.ini
}

TEST(UpdateCheck, NoServerNoAnswerNoWebAddress)
{
    quint16 closedPort = 0;
    {
        LoopbackServer gone;
        // The server is destroyed when this block ends, so connecting to its port is refused.
        closedPort = gone.port();
    }
    LoopbackServer hanging;
    // Accepts the connection but never answers, so only the timeout can end the check.
    hanging.silent = true;
    const struct
    {
        QUrl page;
        const char *failure;
    } cases[] = {
        {QUrl(QStringLiteral("http://127.0.0.1:%1/update.ini").arg(closedPort)), "refused"},
        {hanging.url(QStringLiteral("/update.ini")), "in time"},
        {QUrl(QStringLiteral("file:///etc/hostname")), "not a web address"},
        {QUrl(QStringLiteral("not an address")), "not a web address"},
    };
    for (const auto &c : cases) {
        UpdateCheck check(c.page, QStringLiteral("0.1.0"));
        // Far shorter than runCheck's 15000 wait, so the silent server ends in a timeout failure
        // rather than a failed wait.
        check.setTimeout(300);
        const Outcome out = runCheck(check);
        EXPECT_FALSE(out.received) << c.page.toString().toStdString();
        EXPECT_TRUE(out.failure.contains(QString::fromLatin1(c.failure)))
            << c.page.toString().toStdString() << ": " << out.failure.toStdString();
    }
}

TEST(UpdateCheck, DownloadIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    LoopbackServer server;
    // 300 KiB of varying bytes, so a shortened or mixed-up file would compare unequal.
    QByteArray file(300 * 1024, '\0');
    for (int k = 0; k < file.size(); ++k)
        file[k] = char(k * 7 + k / 1000);
    server.page(QStringLiteral("/update.ini"), "[Update]\nVersion=99.0\nDownload=T-99.tgz\n");
    server.page(QStringLiteral("/T-99.tgz"), file);
    // The server has no gone.tgz, so this download fails after the check itself has succeeded.
    server.page(QStringLiteral("/gone.ini"), "[Update]\nVersion=99.0\nDownload=gone.tgz\n");

    for (const bool good : {true, false}) {
        const QString target = dir.filePath(good ? QStringLiteral("good.tgz") : QStringLiteral("bad.tgz"));
        {
            // Earlier contents: a good download must replace them, and a failed one must leave
            // them unchanged.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the file that was there");
        }
        UpdateCheck check(server.url(good ? QStringLiteral("/update.ini") : QStringLiteral("/gone.ini")),
                          QStringLiteral("0.1.0"));
        ASSERT_TRUE(runCheck(check).available);
        QSignalSpy started(&check, &UpdateCheck::downloadStarted);
        QSignalSpy finished(&check, &UpdateCheck::downloadFinished);
        QSignalSpy failed(&check, &UpdateCheck::downloadFailed);
        check.download(target);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() + failed.count() > 0; }, 15000));
        ASSERT_EQ(started.count(), 1);
        // The first argument of downloadStarted is the target's file name without its folder.
        EXPECT_EQ(started.at(0).at(0).toString(), QFileInfo(target).fileName());
        QFile result(target);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        if (good) {
            EXPECT_EQ(finished.count(), 1);
            EXPECT_TRUE(result.readAll() == file);
            EXPECT_FALSE(result.permissions() & QFileDevice::ExeUser); // never made runnable
        } else {
            EXPECT_EQ(failed.count(), 1);
            EXPECT_EQ(result.readAll(), QByteArray("the file that was there"));
        }
    }
    // Only good.tgz and bad.tgz may remain, so any partial or temporary file must have been
    // removed or renamed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary files left
}

} // namespace
} // namespace tg::test
