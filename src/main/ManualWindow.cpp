/*
 * Shows the manual in a window of its own: a contents list beside a text browser that reads pages
 * and pictures only from the program's resources. The constructor builds the back, forward and
 * contents buttons, lays list and browser side by side, and opens the current folder's index page.
 * loadContents fills the list from the links on that index page, and showCurrentInList moves the
 * list's current row to whatever page the browser shows. setLanguage changes m_folder, which the
 * browser reads through a pointer, so every later load follows the new language.
 */
#include "main/ManualWindow.h"

#include "pipeline/CarriedData.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tg::ui {

namespace {

const QString kEnglish = QStringLiteral("en");

// The manual's pages of a language: ":/manual/de/index.html" is reached as "qrc:/manual/de/index.html".
QUrl pageUrl(const QString &folder, const QString &file)
{
    return QUrl(QStringLiteral("qrc:/manual/%1/%2").arg(folder, file));
}

QString resourcePath(const QUrl &url)
{
    // Turns "qrc:/manual/de/intro.html" into ":/manual/de/intro.html"; any other scheme gives an
    // empty string, which loadResource takes as a refusal.
    return url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : QString();
}

/// Reads the manual's pages and pictures from the resources; a page the language's manual lacks is read
/// from the English one, so a translation can be made a page at a time.
class ManualBrowser : public QTextBrowser
{
public:
    // The folder is the window's, which changes with its language while the browser lives.
    ManualBrowser(const QString *folder, QWidget *parent) : QTextBrowser(parent), m_folder(folder) {}

    QVariant loadResource(int type, const QUrl &name) override
    {
        QString path = resourcePath(name);
        if (path.isEmpty())
            return {}; // nothing outside the manual: no browser, no network
        const QString own = QStringLiteral(":/manual/%1/").arg(*m_folder);
        // Only paths inside the current language's folder fall back: with folder "de", a missing
        // ":/manual/de/intro.png" is read as ":/manual/en/intro.png".
        if (!QFile::exists(path) && path.startsWith(own))
            path = QStringLiteral(":/manual/%1/").arg(kEnglish) + path.mid(own.size());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        // Pages and style sheets go back as UTF-8 text; pictures and anything else go back as raw
        // bytes for the document to decode.
        if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
            return QString::fromUtf8(bytes);
        return bytes;
    }

private:
    // Points at the window's folder string and is read again on each load, so no copy goes stale
    // after a language change.
    const QString *m_folder;
};

} // namespace

ManualWindow::ManualWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ManualWindow"));
    setWindowTitle(QStringLiteral("Trevoglyn manual"));
    pipeline::registerCarriedData();

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, QStyle::StandardPixmap icon,
                      const QKeySequence &keys) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setShortcut(keys);
        // With a shortcut, the tooltip also shows the keys in the platform's own notation, e.g.
        // "Back (Alt+Left)".
        b->setToolTip(keys.isEmpty()
                          ? text
                          : QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText)));
        bar->addWidget(b);
        return b;
    };
    m_back = button("ManualBack", QStringLiteral("Back"), QStyle::SP_ArrowBack, QKeySequence::Back);
    m_forward =
        button("ManualForward", QStringLiteral("Forward"), QStyle::SP_ArrowForward, QKeySequence::Forward);
    QToolButton *home = button("ManualHome", QStringLiteral("Contents"), QStyle::SP_DirHomeIcon,
                               QKeySequence(Qt::ALT | Qt::Key_Home));
    bar->addStretch(1);
    layout->addLayout(bar);

    auto *split = new QSplitter(this);
    m_list = new QListWidget(split);
    m_list->setObjectName(QStringLiteral("ManualContents"));
    auto *browser = new ManualBrowser(&m_folder, split);
    m_browser = browser;
    m_browser->setObjectName(QStringLiteral("ManualBrowser"));
    m_browser->setOpenExternalLinks(false);
    split->addWidget(m_list);
    split->addWidget(m_browser);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // The buttons stay off until the browser reports history it can move through.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, this,
            [this] { openPage(pageUrl(m_folder, QStringLiteral("index.html"))); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    // Keeps the list in step however the page changed: a link, back, forward or contents.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &ManualWindow::showCurrentInList);
    // Moving through the contents, by mouse or keys, shows each page in turn.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            openPage(item->data(Qt::UserRole).toUrl());
    });
    // A click on the row that is already current raises no currentItemChanged, so this reopens its
    // page if the browser has moved to a page that is not listed.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (m_browser->source() != item->data(Qt::UserRole).toUrl())
            openPage(item->data(Qt::UserRole).toUrl());
    });

    // Room for a page of text and the contents beside it, never more than the screen has.
    QSize size(900, 640);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
    // The list gets at most 220 pixels, or a quarter of the width; a 720-pixel window gives it
    // 180.
    split->setSizes({std::min(220, size.width() / 4), size.width()});

    loadContents();
    openPage(pageUrl(m_folder, QStringLiteral("index.html")));
}

QString ManualWindow::folderFor(const QString &language)
{
    // Language files are named after the language in English; the manual's folders by its code.
    static const std::pair<const char *, const char *> kCodes[] = {
        {"German", "de"},  {"Dutch", "nl"},      {"French", "fr"},  {"Spanish", "es"},
        {"Italian", "it"}, {"Portuguese", "pt"}, {"Polish", "pl"},  {"Danish", "da"},
        {"Swedish", "sv"}, {"Norwegian", "nb"},  {"Finnish", "fi"}, {"Czech", "cs"},
    };
    // The match ignores case; an unknown language gives an empty string, which setLanguage turns
    // into English.
    for (const auto &[name, code] : kCodes)
        if (language.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(code);
    return {};
}

void ManualWindow::setLanguage(const QString &language)
{
    QString folder = folderFor(language);
    // English is also chosen when the language's folder has no index page of its own.
    if (folder.isEmpty() || !QFile::exists(resourcePath(pageUrl(folder, QStringLiteral("index.html")))))
        folder = kEnglish;
    // Choosing the same folder again keeps the history and the page being read.
    if (folder == m_folder)
        return;
    m_folder = folder;
    // The old history points into the other language's folder, so it is dropped.
    m_browser->clearHistory();
    loadContents();
    openPage(pageUrl(m_folder, QStringLiteral("index.html")));
}

void ManualWindow::openPage(const QUrl &page)
{
    m_browser->setSource(page);
}

void ManualWindow::loadContents()
{
    // The contents are the links of the contents page, in its order: one list to keep up to date.
    m_contents.clear();
    m_list->clear();
    const QUrl index = pageUrl(m_folder, QStringLiteral("index.html"));
    // Read through the browser so that the index falls back to English just as the shown pages do.
    const QString html = m_browser->loadResource(QTextDocument::HtmlResource, index).toString();
    const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    const QString indexTitle = title.match(html).captured(1).trimmed();
    // The index comes first, titled by its <title> or else "Contents".
    m_contents.push_back({indexTitle.isEmpty() ? QStringLiteral("Contents") : indexTitle, index});
    // Only links with plain file names and untagged text count; anchors, subfolders and other
    // attribute forms are left out of the list.
    static const QRegularExpression link(QStringLiteral("<a href=\"([A-Za-z0-9_-]+\\.html)\">([^<]+)</a>"));
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A link "intro.html" becomes "qrc:/manual/de/intro.html", so a second link to a page
        // already listed, the index included, is skipped.
        const QUrl page = index.resolved(QUrl(m.captured(1)));
        const bool listed = std::any_of(m_contents.cbegin(), m_contents.cend(),
                                        [&](const Entry &e) { return e.page == page; });
        if (!listed)
            m_contents.push_back({m.captured(2).trimmed(), page});
    }
    for (const Entry &e : m_contents) {
        auto *item = new QListWidgetItem(e.title, m_list);
        item->setData(Qt::UserRole, e.page);
    }
}

void ManualWindow::showCurrentInList()
{
    // Without the fragment, "intro.html#colors" still selects the intro entry.
    const QUrl shown = m_browser->source().adjusted(QUrl::RemoveFragment);
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toUrl() == shown) {
            // Blocking signals keeps currentItemChanged from opening the page again, which would
            // lose the fragment.
            const QSignalBlocker quiet(m_list);
            m_list->setCurrentRow(i);
            return;
        }
    // A page that is not listed leaves no row selected.
    m_list->clearSelection();
}

} // namespace tg::ui
