#include "session/MessageLog.h"

#include <gtest/gtest.h>
#include <thread>

namespace tg::test {
namespace {

using session::LoggedKind;
using session::MessageLog;

QStringList texts(const MessageLog &log)
{
    QStringList t;
    for (const auto &m : log.newestFirst())
        t << m.text;
    return t;
}

TEST(MessageLog, KeepsTextsNewestFirstWithTheirTimeAndKind)
{
    MessageLog log;
    const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0, 0));
    // Blanks at the ends go (status texts carry a leading one); an empty text is not kept.
    EXPECT_TRUE(log.add(LoggedKind::Status, QStringLiteral(" Ready"), t0));
    EXPECT_FALSE(log.add(LoggedKind::Status, QStringLiteral("   "), t0.addSecs(1)));
    EXPECT_TRUE(log.add(LoggedKind::Error, QStringLiteral("x.jpg cannot be read"), t0.addSecs(2)));
    EXPECT_TRUE(log.add(LoggedKind::Status, QStringLiteral("Saved y.png"), t0.addSecs(3)));
    const auto all = log.newestFirst();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(texts(log), (QStringList{QStringLiteral("Saved y.png"), QStringLiteral("x.jpg cannot be read"),
                                       QStringLiteral("Ready")}));
    EXPECT_EQ(all[1].kind, LoggedKind::Error);
    EXPECT_EQ(all[1].time, t0.addSecs(2));
    EXPECT_EQ(session::kindName(all[1].kind), QStringLiteral("Error"));
}

TEST(MessageLog, AStatusTextShownAgainIsKeptOnceAMessageBoxEveryTime)
{
    MessageLog log;
    const struct
    {
        LoggedKind kind;
        const char *text;
        bool kept;
    } steps[] = {
        {LoggedKind::Status, "Ready", true},
        {LoggedKind::Status, " Ready", false}, // the same caption shown again after a refresh
        {LoggedKind::Information, "Ready", true},
        {LoggedKind::Warning, "Disk full", true},
        {LoggedKind::Warning, "Disk full", true}, // a box shown twice was seen twice
        {LoggedKind::Status, "Ready", true},      // back after something else
    };
    for (const auto &s : steps)
        EXPECT_EQ(log.add(s.kind, QString::fromLatin1(s.text)), s.kept) << s.text;
    EXPECT_EQ(log.size(), 5u);
}

TEST(MessageLog, HoldsAtMostItsCapacityDroppingTheOldest)
{
    MessageLog log(3);
    for (int k = 1; k <= 5; ++k)
        log.add(LoggedKind::Status, QStringLiteral("step %1").arg(k));
    EXPECT_EQ(texts(log),
              (QStringList{QStringLiteral("step 5"), QStringLiteral("step 4"), QStringLiteral("step 3")}));
}

// The run's thread adds status texts while the window's thread reads the list.
TEST(MessageLog, TextsFromSeveralThreadsAreAllCountedAndStayBounded)
{
    MessageLog log(100);
    auto writer = [&log](const QString &prefix) {
        for (int k = 0; k < 2000; ++k)
            log.add(LoggedKind::Information, prefix + QString::number(k));
    };
    std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
    size_t largest = 0;
    for (int k = 0; k < 200; ++k)
        largest = std::max(largest, log.newestFirst().size());
    a.join();
    b.join();
    EXPECT_LE(largest, 100u);
    ASSERT_EQ(log.size(), 100u);
    // The newest entry is the last one of one of the writers.
    const QString newest = log.newestFirst().front().text;
    EXPECT_TRUE(newest == QStringLiteral("a1999") || newest == QStringLiteral("b1999"))
        << newest.toStdString();
}

} // namespace
} // namespace tg::test
