#include "main/MainWindow.h"
#include "core/UndoSteps.h"

#include <algorithm>
#include "main/StatusLabel.h"
#include "main/VideoPlayer.h"

#include "geometry/GeometryFile.h"
#include "pendulum/Pendulum.h"
#include "main/WindowHost.h"
#include "persistence/DataFolder.h"
#include "persistence/Folders.h"
#include "persistence/Languages.h"
#include "persistence/PictureHistory.h"
#include "session/SettingsFile.h"
#include "persistence/StoredSettings.h"
#include "persistence/WindowPlacement.h"
#include "pipeline/CarriedData.h"
#include "pipeline/SourcePicture.h"
#include "raster/AtomicFile.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <new>

namespace tg::ui {

void MainWindow::loadSettings()
{
    m_folders = std::make_unique<persistence::Folders>(persistence::computeFolders());
    // The working files go to a folder of this window's own, so other windows of the user never meet
    // them; another user's folder or a link in the private folder's place is not used, quietly.
    (void)persistence::prepareWorkingFolder(*m_folders, m_workingFolder);
    report(persistence::prepareDataFolder(*m_folders));
    m_session.folders = persistence::pipelineFolders(*m_folders);

    m_settings = std::make_unique<session::SettingsFile>();
    report(m_settings->load(persistence::settingsPath(*m_folders)));
    const persistence::StoredSettings stored = persistence::readStoredSettings(*m_settings);
    session::ControlModel &ui = m_session.controls;
    ui.setValueSilently(QStringLiteral("LineSpin"), stored.penWidth);
    ui.setValueSilently(QStringLiteral("CBAutoLoad"), stored.loadPictureAtStart ? 1 : 0);
    ui.setValueSilently(QStringLiteral("CBFolder"), stored.showDir ? 1 : 0);
    m_session.GlassPath = stored.glassFxFile;
    // Until the compressor list is known, the value read is the one in use.
    m_codecInUse = stored.codec;
    // The generator comes back as it was left (every slot switched off: its Active keys are never kept).
    report(geometry::readGeometrySection(m_session, *m_settings));

    // The pendulum drawings: their settings block, their presets and, while asked for, a save after every drawing.
    pendulum::PendulumState &pendulums = pendulum::state(m_session);
    pendulums.presetsPath = QDir(m_folders->data).filePath(QStringLiteral("ColorPresets.dat"));
    pendulum::LoadPendulumSettings(m_session, *m_settings);
    pendulums.autosave = [this](session::Session &s) {
        pendulum::SavePendulumSettings(s, *m_settings);
        report(m_settings->save());
    };

    m_history = std::make_unique<persistence::PictureHistory>();
    report(m_history->load(*m_settings));
    if (!m_history->isEmpty())
        m_session.PicturePath = m_history->path(1);
    else
        report(pipeline::LoadDefaultPicture(m_session, QStringLiteral("Picture0")));
    rebuildHistoryMenu();
    readRecentProjects();
    m_askSaveOnQuit = m_settings->readBool(QStringLiteral("Settings"), QStringLiteral("AskSaveOnQuit"), true);
    // The memory the undo history may keep its pictures in, in megabytes ([Settings] UndoMemoryMB).
    const int undoMb = m_settings->readInt(QStringLiteral("Settings"), QStringLiteral("UndoMemoryMB"),
                                           int(session::UndoHistory::kDefaultBudget >> 20));
    m_undo.setBudget(size_t(std::clamp(undoMb, 0, 1 << 20)) << 20);
    persistence::LoadLanguageList(m_session, *m_settings, m_folders->languages);
    m_languageInUse = persistence::languageList(m_session).current;
    rebuildLanguageMenu();
    applyWindowTexts(m_session.texts);

    // The glass texture of the settings, else the one the program carries.
    if (m_session.GlassPath.isEmpty() || !pipeline::loadGlassFile(m_session, m_session.GlassPath))
        report(pipeline::loadDefaultGlass(m_session));
    m_session.textFont = QFont(QStringLiteral("Arial"), 120);
    applyToolsSettings();
    // The tables' captions were written for the tables' values, not for the values in force now.
    m_session.refreshValueLabels();
    // The file stays the user's until the program closes; only the date the update check needs is added.
    if (persistence::addMissingUpdateDate(*m_settings))
        report(m_settings->save());
}

void MainWindow::saveSettings()
{
    if (!m_session.FormReady || !m_settings)
        return;
    const session::ControlModel &ui = m_session.controls;
    persistence::ShutdownSettings closing;
    closing.loadPictureAtStart = ui.checked(QStringLiteral("CBAutoLoad"));
    closing.showDir = ui.checked(QStringLiteral("CBFolder"));
    closing.currentLanguage = m_languageInUse;
    // The compressor chosen, once the list is known; until then the one read at the start.
    if (const int codec = m_session.controls.intValue(QStringLiteral("CodecBox")); codec >= 0)
        m_codecInUse = codec;
    closing.codec = m_codecInUse;
    closing.skin = skinInUse();
    closing.penWidth = ui.intValue(QStringLiteral("LineSpin"));
    closing.geometry = persistence::geometryChoiceOf(ui);
    persistence::writeShutdownSettings(*m_settings, closing);
    persistence::writeWindowPlacement(*m_settings, placement());
    writeViewSettings();
    writeRecentProjects();
    report(m_settings->save());
}

int MainWindow::menuBarHeight() const
{
    const auto *bar = qobject_cast<const QMenuBar *>(menuWidget());
    if (!bar || bar->isHidden() || bar->isNativeMenuBar())
        return 0;
    return bar->sizeHint().height();
}

QSize MainWindow::clientSize() const
{
    return size() - QSize(0, menuBarHeight());
}

void MainWindow::restorePlacement()
{
    const persistence::WindowPlacement stored = persistence::readWindowPlacement(*m_settings);
    const QSize menu(0, menuBarHeight());
    setMinimumSize(kMinimumClientSize + menu);
    const QSize outer = stored.clientSize.value_or(kFirstClientSize).expandedTo(kMinimumClientSize) + menu;

    // The window manager adds a title bar and borders that are not known before the window is shown;
    // room is kept for them so that the whole window, status bar included, fits the screen.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    const QMargins frame(4, title, 4, 4);
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry().marginsRemoved(frame));
    std::optional<QRect> place;
    if (stored.position)
        place = persistence::keepOnScreens(QRect(*stored.position + QPoint(frame.left(), frame.top()), outer),
                                           areas); // the stored place is the frame's, ours the inside
    if (!place) {
        // First start, or a place off every screen: centred on the main screen, as large as it allows.
        const QScreen *primary = QGuiApplication::primaryScreen();
        const QRect area =
            primary ? primary->availableGeometry().marginsRemoved(frame) : QRect(QPoint(), outer);
        place = QRect(QPoint(), outer.boundedTo(area.size()));
        place->moveCenter(area.center());
    }
    resize(place->size().expandedTo(minimumSize()));
    move(place->topLeft() - QPoint(frame.left(), frame.top()));
    if (stored.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (m_controlWindow && stored.controlWindowPosition)
        m_controlWindow->setPlace(*stored.controlWindowPosition);
    readViewSettings();
}

persistence::WindowPlacement MainWindow::placement() const
{
    if (isFullScreen() && m_placeBeforeFullScreen) {
        persistence::WindowPlacement p = *m_placeBeforeFullScreen;
        if (m_controlWindow)
            p.controlWindowPosition = m_controlWindow->place();
        return p;
    }
    persistence::WindowPlacement p;
    // A maximized window's normal place stays as the file has it; that is where it goes back to.
    p.maximized = windowState().testFlag(Qt::WindowMaximized);
    if (!p.maximized) {
        p.position = pos();
        p.clientSize = clientSize();
    }
    if (m_controlWindow)
        p.controlWindowPosition = m_controlWindow->place();
    return p;
}

void MainWindow::rebuildHistoryMenu()
{
    if (!m_historyMenu || !m_history)
        return;
    m_historyMenu->clear();
    for (QAction *a : m_historyGroup->actions())
        m_historyGroup->removeAction(a);
    const QStringList captions = m_history->menuCaptions();
    for (int n = 1; n <= captions.size(); ++n) {
        QAction *item = m_historyMenu->addAction(captions[n - 1]);
        item->setCheckable(true);
        item->setChecked(n == std::max(1, m_history->current()));
        m_historyGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, n] { loadExistingPicture(n); });
    }
}

void MainWindow::openNewPicture(const QString &path)
{
    if (m_running)
        return;
    markResultUnsaved();
    const int existing = m_history->find(path);
    if (existing > 0) {
        loadExistingPicture(existing);
        return;
    }
    // The picture is loaded once, before it enters the history: a file that cannot be read never does.
    loadInBackground(path, [this, path](const Status &loaded) {
        if (!loaded) {
            report(loaded);
            return;
        }
        report(m_history->openNew(path));
        pictureLoaded(1);
    });
}

void MainWindow::loadInBackground(const QString &path, std::function<void(const Status &)> done)
{
    // A poster-sized picture takes seconds to decode: it is read off the window's thread while the status
    // bar says so and the gauge runs; what the user does meanwhile waits as it does during a run.
    m_running = true;
    const QString previous = m_session.PicturePath;
    m_session.PicturePath = path;
    if (auto *status = qobject_cast<StatusLabel *>(m_binder->widget(QStringLiteral("StatusPanel"))))
        status->showText(QStringLiteral(" Loading %1").arg(QFileInfo(path).fileName()));
    if (auto *gauge = qobject_cast<QProgressBar *>(m_binder->widget(QStringLiteral("GaugeBar"))))
        gauge->setRange(0, 0);
    auto loaded = std::make_shared<Status>(Status::ok());
    m_worker = QThread::create([this, loaded] {
        try {
            *loaded = pipeline::LoadPicture(m_session);
        } catch (const std::bad_alloc &) {
            *loaded = Status::error(QStringLiteral("%1: there is not enough memory to load the picture")
                                        .arg(m_session.PicturePath));
        }
    });
    connect(m_worker, &QThread::finished, this, [this, loaded, previous, done] {
        if (!m_worker)
            return; // the window closed and cleaned up first
        m_worker->wait();
        m_worker->deleteLater();
        m_worker = nullptr;
        m_running = false;
        if (auto *gauge = qobject_cast<QProgressBar *>(m_binder->widget(QStringLiteral("GaugeBar"))))
            gauge->setRange(0, 100);
        if (!*loaded)
            m_session.PicturePath = previous;
        done(*loaded);
        runPending();
        refreshControls();
    });
    m_worker->start();
}

void MainWindow::openPictureAtStart(const QString &path)
{
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, poll, path] {
        if (!m_firstActivationDone || m_running)
            return;
        poll->stop();
        poll->deleteLater();
        const QString file = QFileInfo(path).absoluteFilePath();
        openNewPicture(file);
        // The mosaic follows once the picture is in.
        auto *then = new QTimer(this);
        then->setInterval(50);
        connect(then, &QTimer::timeout, this, [this, then, file] {
            if (m_running)
                return;
            then->stop();
            then->deleteLater();
            if (m_session.PicturePath == file)
                pipeline::CreateMosaic(m_session, session::RunSender::Control);
        });
        then->start();
    });
    poll->start();
}

void MainWindow::loadExistingPicture(int entry)
{
    if (m_running || entry < 1 || entry > m_history->count())
        return;
    markResultUnsaved();
    loadInBackground(m_history->path(entry), [this, entry](const Status &loaded) {
        if (!loaded) {
            report(loaded);
            rebuildHistoryMenu();
            return;
        }
        pictureLoaded(entry);
    });
}

void MainWindow::pictureLoaded(int entry)
{
    // A damaged file shows what decodes, and says so.
    if (!m_session.pictureDamage.isEmpty())
        m_host->showMessage(session::MessageType::Warning, m_session.pictureDamage);
    report(m_history->choose(entry));
    showPictureName();
    report(pipeline::PrepareVideoSource(m_session));
    rebuildHistoryMenu();
    sayWhenTheMosaicIsOutOfDate();
    // A new picture resets some controls; that is no step to undo.
    m_undo.replaceControls(core::captureControls(m_session));
    refreshControls();
}

void MainWindow::showPictureName()
{
    if (!m_session.controls.checked(QStringLiteral("UseText")))
        setWindowTitle(QStringLiteral("Trevoglyn - ") + QFileInfo(m_session.PicturePath).fileName() +
                       QStringLiteral("[*]"));
    showResultState();
}

void MainWindow::showFolder(int k)
{
    if (!m_folders)
        return;
    const QString folders[] = {m_folders->pictures, m_folders->patterns, m_folders->masks,
                               m_folders->projects, m_folders->sources,  m_folders->scripts};
    if (k >= 0 && k < 6)
        m_host->showFolder(folders[k]);
}

} // namespace tg::ui
