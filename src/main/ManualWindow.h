#pragma once

#include <QString>
#include <QUrl>
#include <QVector>
#include <QWidget>

class QListWidget;
class QTextBrowser;
class QToolButton;

namespace tg::ui {

/**
 * The manual, read inside the program: a contents list beside the page, links
 * between pages, back and forward. The pages are HTML carried in the
 * resources (`:/manual/LANG/`, pictures in `:/manual/images/`); a language
 * without a manual of its own, or a page its manual lacks, shows the English
 * page. No browser is involved.
 */
class ManualWindow : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        QString title;
        QUrl page;
    };

    explicit ManualWindow(QWidget *parent = nullptr);

    /// Shows the manual of a language, by the language's English name ("German"); English when the program
    /// carries no manual in it. Opens the contents page when the language changes.
    void setLanguage(const QString &language);
    /// The folder of the manual shown ("en", "de", ...).
    QString languageFolder() const { return m_folder; }
    /// The folder a language's manual would have; empty for English and for languages we know no code of.
    static QString folderFor(const QString &language);

    /// The pages listed under Contents, in order (the links of the contents page).
    const QVector<Entry> &contents() const { return m_contents; }
    void openPage(const QUrl &page);
    QTextBrowser *browser() const { return m_browser; }

private:
    void loadContents();
    void showCurrentInList();

    QString m_folder = QStringLiteral("en");
    QVector<Entry> m_contents;
    QListWidget *m_list = nullptr;
    QTextBrowser *m_browser = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
};

} // namespace tg::ui
