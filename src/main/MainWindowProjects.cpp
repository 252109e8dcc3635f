/*
 * Keeps a list of up to six recently used project files, newest first, and mirrors it into the
 * Recent projects submenu and the settings file. Saving and opening a project both pass through
 * rememberProject, which moves the file to the front and rebuilds the submenu on the window's
 * thread. readRecentProjects loads the list from keys 1 to 6 of the settings section, and
 * writeRecentProjects writes it back. Opening a project is refused while a mosaic is being made.
 */
#include "main/MainWindow.h"
#include "main/WindowHost.h"
#include "persistence/ProjectFile.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace tg::ui {

namespace {

constexpr int kRecentProjects = 6;
const QString kRecentSection = QStringLiteral("Recent projects");

} // namespace

void MainWindow::buildProjectMenu()
{
    QMenu *projects = menuBar()->addMenu(QStringLiteral("&Projects"));
    projects->setObjectName(QStringLiteral("Projects1"));
    QAction *save = projects->addAction(QStringLiteral("&Save project..."));
    save->setObjectName(QStringLiteral("Saveproject1"));
    // rememberProject runs only when SaveProject returns a path; a cancelled or failed save leaves
    // the list as it is.
    connect(save, &QAction::triggered, this, [this] {
        withSession([this] {
            // A project saved is one the user works with: it goes into "Recent projects" too.
            if (const auto saved = persistence::SaveProject(m_session))
                rememberProject(*saved);
        });
    });
    QAction *open = projects->addAction(QStringLiteral("&Open project..."));
    open->setObjectName(QStringLiteral("Openproject1"));
    connect(open, &QAction::triggered, this, [this] {
        // The check comes before the file dialog, so the user is not asked for a file that would
        // then be refused.
        if (m_running) {
            m_host->showMessage(session::MessageType::Information,
                                QStringLiteral("A mosaic is being made; open the project when it is done."));
            return;
        }
        const auto path = m_host->openPictureFile(m_session.texts.caption(99), m_session.folders.projects,
                                                  persistence::projectFilters());
        if (path && !path->isEmpty())
            openProject(*path);
    });
    QAction *remove = projects->addAction(QStringLiteral("&Delete project..."));
    remove->setObjectName(QStringLiteral("Deleteproject1"));
    connect(remove, &QAction::triggered, this,
            [this] { withSession([this] { persistence::DeleteProject(m_session); }); });
    projects->addSeparator();
    m_recentMenu = projects->addMenu(QStringLiteral("&Recent projects"));
    m_recentMenu->setObjectName(QStringLiteral("Recentprojects1"));
    rebuildRecentProjects();
}

// The Recent projects items call this directly, so the running check is repeated here rather than
// left to the Open project item.
void MainWindow::openProject(const QString &path)
{
    if (m_running) {
        m_host->showMessage(session::MessageType::Information,
                            QStringLiteral("A mosaic is being made; open %1 again when it is done.")
                                .arg(QFileInfo(path).fileName()));
        return;
    }
    withSession([this, path] {
        // beforeRun is handed to ReadProject, which decides when in the reading it is called.
        const auto beforeRun = [this] {
            // The whole project is one step of the undo history, recorded before its run takes the session.
            recordUndoStep({QStringLiteral("PatternBox"), ControlAction::Click, 0, {}});
            // The project's mode is shown as choosing it would show it: the pendulum panel (and its update
            // button) for a figure, the pattern panel of the mode otherwise; the title names its picture.
            showModePanel();
            showPictureName();
        };
        // The path goes into the recent list only when ReadProject reports success.
        if (persistence::ReadProject(m_session, path, beforeRun))
            rememberProject(path);
    });
    // This runs after withSession whether or not the read succeeded.
    markResultUnsaved();
}

void MainWindow::rememberProject(const QString &path)
{
    // Storing the absolute path makes the same file reached by different relative paths a single
    // entry. With the list [a,b,c,d,e,f], reopening d gives [d,a,b,c,e,f]; a new g gives
    // [g,a,b,c,d,e], with f trimmed.
    const QString file = QFileInfo(path).absoluteFilePath();
    m_recentProjects.removeAll(file);
    m_recentProjects.prepend(file);
    while (m_recentProjects.size() > kRecentProjects)
        m_recentProjects.removeLast();
    // With the default connection the rebuild runs directly on the window's thread and is queued
    // when rememberProject is called from another thread, so the menu is only touched on the
    // window's thread.
    QMetaObject::invokeMethod(this, [this] { rebuildRecentProjects(); });
}

void MainWindow::rebuildRecentProjects()
{
    if (!m_recentMenu)
        return;
    m_recentMenu->clear();
    for (int i = 0; i < m_recentProjects.size(); ++i) {
        const QString path = m_recentProjects[i];
        // The number makes digits 1 to 6 the items' mnemonics. Ampersands in project names are
        // doubled so they show as text instead of marking a letter.
        QAction *a = m_recentMenu->addAction(QStringLiteral("&%1  %2").arg(i + 1).arg(
            persistence::projectName(path).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        a->setObjectName(QStringLiteral("RecentProject%1").arg(i + 1));
        a->setToolTip(QDir::toNativeSeparators(path));
        a->setStatusTip(QDir::toNativeSeparators(path));
        // The path is captured by value, so each item keeps its own file even after
        // m_recentProjects changes.
        connect(a, &QAction::triggered, this, [this, path] { openProject(path); });
    }
    // An empty list leaves the submenu disabled instead of showing it with no items.
    m_recentMenu->setEnabled(!m_recentProjects.isEmpty());
}

void MainWindow::readRecentProjects()
{
    m_recentProjects.clear();
    for (int i = 1; i <= kRecentProjects; ++i) {
        // Empty and repeated entries are skipped: keys 1 = "a", 2 = "" and 3 = "a" give the list
        // [a].
        const QString path = m_settings->readText(kRecentSection, QString::number(i));
        if (!path.isEmpty() && !m_recentProjects.contains(path))
            m_recentProjects << path;
    }
    rebuildRecentProjects();
}

void MainWindow::writeRecentProjects()
{
    // Only once a project was opened: the settings file stays the user's otherwise.
    if (m_recentProjects.isEmpty() && !m_settings->hasSection(kRecentSection))
        return;
    // Keys past the list's end are deleted, so a shorter list leaves no stale entries from an
    // earlier, longer one.
    for (int i = 1; i <= kRecentProjects; ++i) {
        if (i <= m_recentProjects.size())
            m_settings->writeText(kRecentSection, QString::number(i), m_recentProjects[i - 1]);
        else
            m_settings->deleteKey(kRecentSection, QString::number(i));
    }
}

} // namespace tg::ui
