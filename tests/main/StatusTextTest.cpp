#include "MainWindowFixture.h"
#include "main/MessageLogView.h"
#include "main/StatusLabel.h"
#include "main/WindowHost.h"

#include <QAction>
#include <QDialog>
#include <QMessageBox>
#include <QTreeWidget>

namespace tg::test {
namespace {

class StatusTextTest : public MainWindowTest
{
protected:
    void showStatus(MainWindow &w, const QString &text)
    {
        w.withSession([&w, text] { w.session().showStatusText(text); });
        QTest::qWait(20); // the text reaches the status bar as a queued call
    }
    ui::StatusLabel *statusPanel(MainWindow &w) { return child<ui::StatusLabel>(w, "StatusPanel"); }
};

// At 1366 pixels (and 1920 at scale 1.5) a long status text was cut off in the middle of a word.
TEST_F(StatusTextTest, ATextTooLongForThePanelEndsInAnEllipsisWithTheWholeTextInTheTooltip)
{
    auto w = start();
    const int width = w->width();
    ui::StatusLabel *panel = statusPanel(*w);
    ASSERT_NE(panel, nullptr);
    QString longText = QStringLiteral("Saved ");
    while (longText.size() < 600)
        longText += QStringLiteral("/a/folder/deep/down");
    showStatus(*w, longText);
    EXPECT_EQ(panel->toolTip(), longText);
    const QString shown = panel->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" Saved /a/folder"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
    // The text does not widen the window.
    EXPECT_EQ(w->width(), width);
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));

    showStatus(*w, QStringLiteral("Ready"));
    EXPECT_EQ(panel->shownText(), QStringLiteral(" Ready"));
    EXPECT_EQ(panel->toolTip(), QStringLiteral("Ready"));
}

// Our own texts put what happened first and fit the status panel of a window at its first size.
TEST_F(StatusTextTest, TheGeneratorWithoutAShapeSaysSoInFullAtTheFirstWindowSize)
{
    auto w = start();
    chooseMode(*w, 14);
    runAndWait(*w);
    ui::StatusLabel *panel = statusPanel(*w);
    ASSERT_TRUE(panel->text().contains(QStringLiteral("No shape slot"))) << panel->text().toStdString();
    EXPECT_EQ(panel->shownText(), panel->text());
}

TEST_F(StatusTextTest, MessagesListsStatusTextsAndMessageBoxesNewestFirstWithTheTime)
{
    auto w = start();
    showStatus(*w, QStringLiteral("First status"));
    w->host().showMessage(session::MessageType::Error, QStringLiteral("broken.jpg cannot be read"));
    QTest::qWait(20);
    // A box that asks, shown straight over the window, not through the host.
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Trevoglyn"), QStringLiteral("Replace it?"),
                        QMessageBox::Yes | QMessageBox::No, w.get());
        box.show();
        QTest::qWait(20);
    }
    showStatus(*w, QStringLiteral("Last status"));

    QAction *open = w->findChild<QAction *>(QStringLiteral("Messages1"));
    ASSERT_NE(open, nullptr);
    open->trigger();
    QDialog *list = w->messageLog()->listWindow();
    ASSERT_TRUE(list && list->isVisible());
    auto *rows = list->findChild<QTreeWidget *>(QStringLiteral("MessageList"));
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->topLevelItemCount(), 4);
    const struct
    {
        const char *kind, *text;
    } newest[] = {{"Status", "Last status"},
                  {"Question", "Replace it?"},
                  {"Error", "broken.jpg cannot be read"},
                  {"Status", "First status"}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const QTreeWidgetItem *row = rows->topLevelItem(k);
        EXPECT_EQ(row->text(1).toStdString(), newest[k].kind);
        EXPECT_EQ(row->text(2).toStdString(), newest[k].text);
        EXPECT_TRUE(QTime::fromString(row->text(0), QStringLiteral("HH:mm:ss")).isValid())
            << row->text(0).toStdString();
    }

    // The open list takes what comes next, on top.
    showStatus(*w, QStringLiteral("While the list is open"));
    QTest::qWait(20);
    EXPECT_EQ(rows->topLevelItem(0)->text(2).toStdString(), "While the list is open");
}

} // namespace
} // namespace tg::test
