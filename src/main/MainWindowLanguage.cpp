// The Language submenu of Tools, and the texts of the window's own menus and widgets.

#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "persistence/Languages.h"
#include "session/LanguageTexts.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>

namespace tg::ui {

namespace {

// Marks an action whose caption ends in "..." as the window built it: it opens a dialog, and keeps
// saying so in every language.
const char *const kOpensDialog = "opensDialog";
// The text a label shows while nothing of its own replaced it (the project panel's "no project").
const char *const kLanguageDefault = "languageDefault";

QChar mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// The text without its mnemonic mark ("&&", an ampersand, stays).
QString withoutMnemonic(const QString &text)
{
    QString plain = text;
    for (qsizetype i = 0; i + 1 < plain.size(); ++i) {
        if (plain[i] != QLatin1Char('&'))
            continue;
        if (plain[i + 1] != QLatin1Char('&')) {
            plain.remove(i, 1);
            break;
        }
        ++i;
    }
    return plain;
}

// The window's own items keep their letters, then the items captioned from the tables keep the letters
// their texts give, first come first served; an item whose letter is taken, or whose text gives none,
// gets the first letter of its text that no other item of the menu uses.
void addMnemonics(const QList<QAction *> &siblings, const QSet<QAction *> &captioned)
{
    QSet<QChar> used;
    for (QAction *a : siblings)
        if (!captioned.contains(a))
            if (const QChar m = mnemonicOf(a->text()); !m.isNull())
                used.insert(m);
    QList<QAction *> unmarked;
    for (QAction *a : siblings) {
        if (!captioned.contains(a) || a->isSeparator())
            continue;
        const QChar given = mnemonicOf(a->text());
        if (!given.isNull() && !used.contains(given))
            used.insert(given);
        else
            unmarked.append(a);
    }
    for (QAction *a : unmarked) {
        const QString text = withoutMnemonic(a->text());
        QString marked = text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!text[i].isLetterOrNumber() || used.contains(text[i].toLower()))
                continue;
            used.insert(text[i].toLower());
            marked = text.left(i) + QLatin1Char('&') + text.mid(i);
            break;
        }
        a->setText(marked);
    }
}

void captionAction(QAction *action, const QString &text)
{
    if (!action->property(kOpensDialog).isValid())
        action->setProperty(kOpensDialog, action->text().endsWith(QLatin1String("...")));
    QString shown = text;
    if (action->property(kOpensDialog).toBool() && !shown.isEmpty() &&
        !shown.endsWith(QLatin1String("...")) && !shown.endsWith(QChar(0x2026)))
        shown += QStringLiteral("...");
    action->setText(shown);
}

void captionWidget(QWidget *w, const QString &text)
{
    if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) {
            tabs->setTabText(tabs->indexOf(w), text);
            return;
        }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        group->setTitle(text);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        // A label that shows something of its own (the name of an open project) keeps it.
        if (!label->property(kLanguageDefault).isValid())
            label->setProperty(kLanguageDefault, label->text());
        if (label->text() == label->property(kLanguageDefault).toString()) {
            label->setText(text);
            label->setProperty(kLanguageDefault, text);
        }
    }
}

} // namespace

void MainWindow::buildLanguageMenu(QMenu *tools)
{
    tools->addSeparator();
    m_languageMenu = tools->addMenu(QStringLiteral("Language"));
    m_languageMenu->setObjectName(QStringLiteral("Language1"));
    m_languageGroup = new QActionGroup(m_languageMenu);
    QAction *other = tools->addAction(QStringLiteral("Other languages?"));
    other->setObjectName(QStringLiteral("Otherlanguages1"));
    connect(other, &QAction::triggered, this,
            [this] { withSession([this] { persistence::MakeOwnLanguage(m_session); }); });
}

void MainWindow::rebuildLanguageMenu()
{
    if (!m_languageMenu)
        return;
    m_languageMenu->clear();
    for (QAction *a : m_languageGroup->actions())
        m_languageGroup->removeAction(a);
    const persistence::LanguageList &list = persistence::languageList(m_session);
    for (int k = 1; k <= list.names.size(); ++k) {
        QAction *item = m_languageMenu->addAction(persistence::languageMenuCaption(k, list.names[k - 1]));
        item->setObjectName(QStringLiteral("LanguageItem%1").arg(k));
        item->setCheckable(true);
        item->setChecked(k == m_languageInUse);
        m_languageGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, k] { selectLanguage(k); });
    }
}

void MainWindow::selectLanguage(int item)
{
    withSession([this, item] {
        const bool switched = persistence::SelectLanguage(m_session, item);
        const int current = persistence::languageList(m_session).current;
        const localisation::TextTables texts = m_session.texts;
        if (switched && m_windowState.open) {
            // The control window's title is a text of the mode or panel it shows.
            m_windowState.caption = pipeline::controlWindowCaption(m_session, m_windowState);
            if (m_windowState.onShow)
                m_windowState.onShow(m_windowState);
        }
        // The menus belong to the window's thread; the session may be the run's just now.
        QMetaObject::invokeMethod(
            this,
            [this, switched, current, texts] {
                m_languageInUse = current;
                // The item clicked was ticked by the menu; without a switch the language in force is.
                const QList<QAction *> items = m_languageGroup->actions();
                if (current >= 1 && current <= items.size())
                    items[current - 1]->setChecked(true);
                if (switched)
                    applyWindowTexts(texts);
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
}

void MainWindow::applyWindowTexts(const localisation::TextTables &texts)
{
    QSet<QAction *> captioned;
    for (const session::CaptionBinding &b : session::captionBindings()) {
        const QString name = QString::fromLatin1(b.name);
        const QString &text = texts.caption(b.caption);
        if (auto *menu = findChild<QMenu *>(name)) {
            captionAction(menu->menuAction(), text);
            captioned.insert(menu->menuAction());
        } else if (auto *action = findChild<QAction *>(name)) {
            captionAction(action, text);
            captioned.insert(action);
        } else if (m_session.controls.find(name)) {
            // The binder shows the model's captions; only the pages beside the viewer are the window's.
            if (QWidget *page = m_pages ? m_pages->findChild<QWidget *>(name) : nullptr)
                captionWidget(page, text);
        } else {
            QWidget *w = findChild<QWidget *>(name);
            if (!w && m_controlWindow)
                w = m_controlWindow->findChild<QWidget *>(name);
            if (w)
                captionWidget(w, text);
        }
    }
    // "Other languages?" has no entry of its own in the tables; it takes a free letter too.
    if (auto *other = findChild<QAction *>(QStringLiteral("Otherlanguages1")))
        captioned.insert(other);
    addMnemonics(menuBar()->actions(), captioned);
    for (const QMenu *menu : menuBar()->findChildren<QMenu *>())
        addMnemonics(menu->actions(), captioned);
}

} // namespace tg::ui
