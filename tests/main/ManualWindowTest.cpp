// The manual of Help > Help: read inside the program, every page and picture there, and the English
// pages for a language that has no manual of its own.

#include "main/ManualWindow.h"

#include "MainWindowFixture.h"
#include "main/WindowHost.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>
#include <set>

namespace tg::test {
namespace {

using ui::ManualWindow;

class ManualWindowTest : public MainWindowTest
{
protected:
    /// F1 as the user presses it; fails the test when a browser or any other program is asked for.
    ManualWindow *pressF1(MainWindow &w)
    {
        w.host().launch = [](const QUrl &url) {
            ADD_FAILURE() << "launched " << url.toString().toStdString();
            return false;
        };
        QApplication::setActiveWindow(&w);
        QTest::keyClick(&w, Qt::Key_F1);
        QTest::qWait(20);
        return w.findChild<ManualWindow *>(QStringLiteral("ManualWindow"));
    }

    /// The links and pictures a page's HTML names.
    static QStringList attributes(const QString &html, const char *attribute)
    {
        QStringList found;
        const QRegularExpression re(QStringLiteral("%1=\"([^\"]+)\"").arg(QLatin1String(attribute)));
        for (auto it = re.globalMatch(html); it.hasNext();)
            found << it.next().captured(1);
        return found;
    }
};

TEST_F(ManualWindowTest, F1OpensTheManualInsideTheProgramWithoutABrowser)
{
    auto w = start();
    ManualWindow *manual = pressF1(*w);
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_TRUE(w->host().messages().isEmpty());
    EXPECT_EQ(manual->languageFolder(), QStringLiteral("en"));
    EXPECT_EQ(manual->browser()->source().toString(), QStringLiteral("qrc:/manual/en/index.html"));
    EXPECT_TRUE(manual->browser()->toPlainText().contains(QStringLiteral("Contents")));

    // A second F1 shows the same window again, not a second one.
    manual->close();
    EXPECT_EQ(pressF1(*w), manual);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(w->findChildren<ManualWindow *>().size(), 1);
}

// Every page the contents list (and every page links to) is there, and so is every picture it shows: a
// misspelt file name in a page or in the resources shows up here rather than as an empty page.
TEST_F(ManualWindowTest, EveryPageOfTheContentsExistsAndEveryPictureLoads)
{
    ManualWindow manual;
    ASSERT_GE(manual.contents().size(), 10);
    std::set<QString> pages;
    for (const ManualWindow::Entry &e : manual.contents()) {
        EXPECT_FALSE(e.title.isEmpty()) << e.page.toString().toStdString();
        pages.insert(e.page.toString());
    }
    // The modes, the exports, the videos and the batch renderer each have a page.
    for (const char *page : {"geometries", "boards", "generator", "smart-glass", "pendulum", "bricks",
                             "settings", "projects", "exports", "videos", "batch"})
        EXPECT_TRUE(pages.count(QStringLiteral("qrc:/manual/en/%1.html").arg(QLatin1String(page)))) << page;

    int pictures = 0;
    for (const ManualWindow::Entry &e : manual.contents()) {
        SCOPED_TRACE(e.page.toString().toStdString());
        manual.openPage(e.page);
        EXPECT_EQ(manual.browser()->source(), e.page);
        const QString html = manual.browser()->loadResource(QTextDocument::HtmlResource, e.page).toString();
        ASSERT_FALSE(html.isEmpty());
        EXPECT_FALSE(manual.browser()->toPlainText().trimmed().isEmpty());
        for (const QString &link : attributes(html, "href")) {
            const QUrl target = e.page.resolved(QUrl(link));
            EXPECT_EQ(target.scheme(), QStringLiteral("qrc"))
                << link.toStdString(); // nothing needs a browser
            EXPECT_FALSE(
                manual.browser()->loadResource(QTextDocument::HtmlResource, target).toString().isEmpty())
                << link.toStdString();
        }
        for (const QString &src : attributes(html, "src")) {
            const QVariant bytes =
                manual.browser()->loadResource(QTextDocument::ImageResource, e.page.resolved(QUrl(src)));
            const QImage picture = QImage::fromData(bytes.toByteArray());
            EXPECT_FALSE(picture.isNull()) << src.toStdString();
            EXPECT_LE(picture.width(), 320) << src.toStdString(); // kept small: the program carries them
            ++pictures;
        }
    }
    EXPECT_GE(pictures, 10);
}

TEST_F(ManualWindowTest, ContentsLinksBackAndForwardMoveBetweenPages)
{
    ManualWindow manual;
    manual.show();
    auto *list = manual.findChild<QListWidget *>(QStringLiteral("ManualContents"));
    auto *back = manual.findChild<QToolButton *>(QStringLiteral("ManualBack"));
    auto *forward = manual.findChild<QToolButton *>(QStringLiteral("ManualForward"));
    ASSERT_TRUE(list && back && forward);
    EXPECT_FALSE(back->isEnabled());

    const QUrl exports(QStringLiteral("qrc:/manual/en/exports.html"));
    int row = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toUrl() == exports)
            row = i;
    ASSERT_GE(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    EXPECT_EQ(manual.browser()->source(), exports);
    EXPECT_TRUE(back->isEnabled());

    // A link of the page, clicked where it is shown; then back twice and forward once.
    const QTextCursor link = manual.browser()->document()->find(QStringLiteral("LEGO and Ministeck bricks"));
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(manual.browser()->document());
    inside.setPosition(link.selectionStart() + 2);
    manual.browser()->ensureCursorVisible();
    manual.browser()->setTextCursor(inside);
    manual.browser()->ensureCursorVisible();
    QTest::mouseClick(manual.browser()->viewport(), Qt::LeftButton, {},
                      manual.browser()->cursorRect(inside).center());
    EXPECT_EQ(manual.browser()->source().toString(), QStringLiteral("qrc:/manual/en/bricks.html"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(manual.browser()->source(), exports);
    EXPECT_EQ(list->currentRow(), row); // the contents follow the page shown
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(manual.browser()->source().toString(), QStringLiteral("qrc:/manual/en/index.html"));
    EXPECT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(manual.browser()->source(), exports);

    // The arrow keys move through the contents, each page shown in turn.
    ASSERT_LT(row + 1, list->count());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(manual.browser()->source(), manual.contents()[row + 1].page);
}

TEST_F(ManualWindowTest, ALanguageWithoutAManualShowsTheEnglishPages)
{
    // The folder a translation goes to, by the language's name; none for English or an unknown language.
    EXPECT_EQ(ManualWindow::folderFor(QStringLiteral("German")), QStringLiteral("de"));
    EXPECT_EQ(ManualWindow::folderFor(QStringLiteral("Dutch")), QStringLiteral("nl"));
    EXPECT_EQ(ManualWindow::folderFor(QStringLiteral("English")), QString());
    EXPECT_EQ(ManualWindow::folderFor(QStringLiteral("Klingon")), QString());

    writeSettings("[Settings]\nLoadPictureAtStart=0\n"
                  "[Languages]\nNumber of languages=2\n1=English\n2=German\nCurrent language=2\n");
    auto w = start();
    ManualWindow *manual = pressF1(*w);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->languageFolder(), QStringLiteral("en"));
    EXPECT_EQ(manual->browser()->source().toString(), QStringLiteral("qrc:/manual/en/index.html"));
    EXPECT_GE(manual->contents().size(), 10);
    EXPECT_TRUE(manual->browser()->toPlainText().contains(QStringLiteral("Trevoglyn manual")));
}

} // namespace
} // namespace tg::test
