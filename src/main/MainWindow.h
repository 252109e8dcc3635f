#pragma once

#include "core/CoreSession.h"
#include "main/ControlBinder.h"
#include "main/ControlWindow.h"
#include "main/WindowHost.h"
#include "pipeline/ModeSelection.h"
#include "persistence/WindowPlacement.h"
#include "pipeline/MosaicRun.h"
#include "raster/Status.h"
#include "session/RunControl.h"
#include "session/Session.h"
#include "session/UndoHistory.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QScrollBar;
class QTabWidget;
class QThread;
class QTimer;
class QMenu;
class QActionGroup;

namespace tg::session {
class SettingsFile;
}

namespace tg::persistence {
class PictureHistory;
struct Folders;
class WorkingFolder;
struct WindowPlacement;
} // namespace tg::persistence

namespace tg::ui {

class BoardView;
class ControlWindow;
class MessageLogView;
class ResultViewer;
class ThumbnailStrip;
class VideoPlayer;
class WindowHost;

/**
 * The main window. It owns the session and shows it: viewer, status bar,
 * mode box, panel buttons and the floating control window. Behaviour lives
 * in the core; the window forwards what the user does to the control model
 * and runs mosaics on a worker thread so it stays responsive.
 */
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// quiet: message boxes are recorded, not shown (tests).
    explicit MainWindow(bool quiet = false, QWidget *parent = nullptr);
    ~MainWindow() override;

    session::Session &session() { return m_session; }
    WindowHost &host() { return *m_host; }
    ResultViewer &viewer() { return *m_viewer; }
    ControlWindow *controlWindow() const { return m_controlWindow; }
    ThumbnailStrip *maskStrip() const { return m_maskStrip; }
    /// A mosaic run, or a picture being loaded, has the session now.
    bool runInProgress() const { return m_running; }
    bool firstActivationDone() const { return m_firstActivationDone; }

    /// What the user did to a control (from the binder, or from tests). During a run it is handled at
    /// the run's next point of processing messages, on the run's thread, as the run lets the window do.
    void handleAction(const ControlAction &action);
    /// Work on the session now, or, while a run owns the session, at the run's next processing point.
    void withSession(std::function<void()> work);
    /// Called at every processing point of a run after the user's actions were handled (tests inject
    /// faults here).
    void setProcessEventsHook(std::function<void()> hook) { m_processEventsHook = std::move(hook); }
    /// A click of a panel button by its name (PatternsBtn, SettingsBtn, VideoBtn, SourceBtn, HarmBtn,
    /// PantoBtn).
    void changeTab(const QString &button);
    const pipeline::ControlWindowState &controlWindowState() const { return m_windowState; }
    /// Opens a source picture as "New source picture" does, from a path (the dialog's answer).
    void openNewPicture(const QString &path);
    /// A picture named on the command line: opened once the first activation is done, then made into a
    /// mosaic (as the file manager's "Open with" expects).
    void openPictureAtStart(const QString &path);
    /// The result shown has changed since it was last saved (the title shows "*"); a save clears it.
    void markResultUnsaved();
    void noteResultSaves();
    /// Before quitting with an unsaved result: asks whether to save it (unless the user said not to ask
    /// again). False when the user cancels the quit (or a save asked for did not happen).
    bool offerToSaveBeforeQuit();
    /// Opens a project file as "Open project" does (also a dropped .prj file or a recent project).
    void openProject(const QString &path);
    /// The projects opened last, newest first.
    const QStringList &recentProjects() const { return m_recentProjects; }
    /// Loads history entry n (1-based).
    void loadExistingPicture(int entry);
    void fitZoom();
    void setZoomFromBar(int value);
    void zoom100();
    void zoomFit();
    /// Zooms about the middle of the view (the + and - keys).
    void zoomBy(double factor);
    /// Undo and redo of what the user set on the controls; a run follows as it would follow the change.
    void undo();
    void redo();
    bool canUndo() const { return m_undo.canUndo(); }
    const session::UndoHistory &undoHistory() const { return m_undo; }
    /// The viewer alone on the whole screen, and back.
    void toggleFullScreenViewer();
    /// True while the viewer fits the picture (after a run or "Fit", until the user zooms).
    bool fitMode() const { return m_fitMode; }

    /// View > Dock control window: the control window as a side panel of this window, or floating.
    void setControlWindowDocked(bool docked);
    bool controlWindowDocked() const;
    /// What the window told the user this session (View > Messages).
    MessageLogView *messageLog() const { return m_messageLog; }

    /// The window's client area: below the menu bar, status bar included.
    QSize clientSize() const;

    static constexpr QSize kFirstClientSize{916, 596};
    static constexpr QSize kMinimumClientSize{820, 540};

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void formCreate();
    void formActivate();
    void buildCentre();
    void buildStatusBar();
    void buildMenus();
    void buildToolsMenu(QMenu *tools);
    /// Tools: the Language submenu (filled by rebuildLanguageMenu) and "Other languages?".
    void buildLanguageMenu(QMenu *tools);
    /// One radio item per language of the list, the language in force ticked.
    void rebuildLanguageMenu();
    /// A language item chosen: the session switches (or warns), then the window's own texts follow.
    void selectLanguage(int item);
    /// The captions of the menus and of the window's widgets that are no controls of the model.
    void applyWindowTexts(const localisation::TextTables &texts);
    void applyToolsSettings();
    void buildControlWindow();
    /// MainWindowView: the docked control window, where a floating one keeps clear of, and the messages.
    void buildViewExtras();
    void readViewSettings();
    void writeViewSettings();
    QWidget *buildPendulumPage();
    void timerTick();
    void startRun(session::RunSender sender);
    /// Runs work that owns the session on the worker thread, as a mosaic run does. Stoppable work (a
    /// video) is asked to end after its current run by the update button and Esc instead of aborting.
    void startWork(std::function<void()> job, bool stoppable);
    /// On the run's thread: sends the labels of the video panel to the window when a frame changed them.
    void postVideoProgress();
    QWidget *buildVideoPage();
    /// The drawing board: the mouse on its view, its menu entries, its saved drawings.
    void wireBoard();
    /// The board's tab shown and in front as the mode wants it.
    void refreshBoardPage();
    void buildBoardMenu(QMenu *file);
    /// The Projects menu: save, open, delete and the projects opened last.
    void buildProjectMenu();
    void rebuildRecentProjects();
    void rememberProject(const QString &path);
    void readRecentProjects();
    void writeRecentProjects();
    void showVideoSource();
    /// Hands the player the video just made, or makes it let go of the file about to be replaced.
    void wireVideoPlayer();
    void applyAction(const ControlAction &action);
    void sayWhenTheMosaicIsOutOfDate();
    QString outOfDateText() const;
    /// On the run's thread: handles what the user did since the last processing point.
    void processPendingDuringRun();
    void runPending();
    void waitForRun();
    void runFinished();
    void refreshControls();
    void rebuildHistoryMenu();
    /// The rest of opening history entry n once its picture is loaded: history order, title, video source.
    void pictureLoaded(int entry);
    /// Loads the picture at path as the source on a worker thread, then calls done on the window's thread.
    void loadInBackground(const QString &path, std::function<void(const Status &)> done);
    void loadSettings();
    void saveSettings();
    /// Size and place of the window and the control window as the settings have them, kept on the screens.
    void restorePlacement();
    persistence::WindowPlacement placement() const;
    int menuBarHeight() const;
    /// The skin in use: a built-in skin's index, or -1 for a skin file.
    int skinInUse() const;
    /// "Trevoglyn - " and the source picture's file name, unless the text pattern is the source.
    void showPictureName();
    void showResult(const QImage &picture);
    void showPreview(const QString &name, const QImage &picture);
    void report(const Status &status);
    void showAbout();
    void showHelp();
    /// The files a finished brick mosaic is built from: parts list (CSV), order list (XML, LEGO only),
    /// building instructions (PDF).
    enum class BrickExport { PartsList, OrderList, Instructions };
    void buildBrickExports(QMenu *file);
    void exportBricks(BrickExport what);
    /// The export entries are there for the brick mosaic last made, while its mode is chosen.
    void updateBrickExports();
    /// The mosaic shown as shapes (SVG or PDF) and as a tile chart (PDF): there once a run kept its cells.
    void buildShapeExports(QMenu *file);
    void updateShapeExports();
    void exportVector();
    void exportTileChart();
    /// The tile chart's dialog, or quiet mode's answer; nothing when cancelled.
    std::optional<TileChartSettings> askTileChart();
    /// Opens folder k of the Windows menu: 0 pictures, 1 patterns, 2 masks, 3 projects, 4 sources, 5 scripts.
    void showFolder(int k);
    /// The video player, with the last video made ("movie~.avi" in the temporary folder) when there is one.
    void showVideoPlayer();
    void showZoom();
    /// Files dropped on the window (as source) or on the mask strip (as mask): the first one is used.
    void openDroppedFiles(const QStringList &files, bool asMask);

    /// A step of the undo history after what the user did; the status bar says when the result shown no
    /// longer matches the controls.
    void recordUndoStep(const ControlAction &action);
    /// Shows a step of the undo history: its controls and the result shown with them (made again by a run
    /// from its seed when its picture was dropped).
    void restoreStep(const session::UndoHistory::Step &step);
    /// After a mosaic run: its result becomes the result of the step shown.
    void recordRunResult();
    /// The title and status say whether the result shown is unfinished or out of date.
    void showResultState();
    /// The panel of the mode in force, as choosing the mode shows it (the pendulum panel for a figure).
    void showModePanel();
    /// What the window showed before a video: shown again when the video ends (its frames are in the
    /// player).
    struct ShownBeforeWork
    {
        session::ControlSnapshot controls;
        raster::Picture result;
        bool unfinished = false;
        QString sizeLabel;
    };
    std::optional<ShownBeforeWork> m_beforeWork;
    /// A step is being shown again: what that does to the controls is no new step.
    bool m_restoring = false;
    void updateUndoActions();
    void viewerResized();

    core::CoreSession m_session;
    session::RunControl m_runControl;
    std::unique_ptr<ControlBinder> m_binder;
    WindowHost *m_host = nullptr;
    ResultViewer *m_viewer = nullptr;
    QTabWidget *m_pages = nullptr;
    QScrollBar *m_zoomBar = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_sourcePreview = nullptr;
    QLabel *m_datePanel = nullptr;
    QLabel *m_projectPanel = nullptr;
    QMenu *m_recentMenu = nullptr;
    QStringList m_recentProjects;
    /// The saves of the result counted when it was last marked unsaved.
    uint32_t m_savesWhenChanged = 0;
    /// [Settings] AskSaveOnQuit: ask before quitting with an unsaved result.
    bool m_askSaveOnQuit = true;
    /// The zoom bar's right end: 100, or what the last brick run gave it (200 after LEGO).
    int m_zoomMaximum = 100;
    QTimer *m_timer = nullptr;
    QPointer<ControlWindow> m_controlWindow;
    QWidget *m_controlDock = nullptr; ///< the side panel the control window docks into
    QAction *m_dockAction = nullptr;
    MessageLogView *m_messageLog = nullptr;
    QPointer<VideoPlayer> m_player;
    pipeline::ControlWindowState m_windowState;
    ThumbnailStrip *m_maskStrip = nullptr;
    ThumbnailStrip *m_patternStrip = nullptr;
    QMenu *m_historyMenu = nullptr;
    QMenu *m_languageMenu = nullptr;
    QActionGroup *m_languageGroup = nullptr;
    QActionGroup *m_historyGroup = nullptr;

    std::unique_ptr<persistence::Folders> m_folders;
    /// This window's working files (folders.temporary): removed with the window.
    std::unique_ptr<persistence::WorkingFolder> m_workingFolder;
    std::unique_ptr<session::SettingsFile> m_settings;
    std::unique_ptr<persistence::PictureHistory> m_history;

    int m_codecInUse = 0;
    int m_languageInUse = 1;
    bool m_firstActivationDone = false;
    bool m_settingZoom = false;
    double m_fitPercentage = 100;
    bool m_fitMode = true;

    session::UndoHistory m_undo;
    /// The run now in progress is a mosaic run whose result goes into the undo history.
    bool m_mosaicRun = false;
    QString m_lastUndoControl;
    bool m_dragging = false;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_exportPartsList = nullptr;
    QAction *m_exportOrderList = nullptr;
    QAction *m_exportInstructions = nullptr;
    QAction *m_exportVector = nullptr;
    QAction *m_exportTileChart = nullptr;
    TileChartSettings m_tileChartSettings; // the last chosen, offered again
    /// The brick mode (17, 18) whose run made the brick picture the exports describe; 0 when none did.
    int m_brickResultKind = 0;
    std::vector<QWidget *> m_chrome; ///< hidden while the viewer is full screen
    /// Where the window was before the viewer went full screen (what a close while full screen keeps).
    std::optional<persistence::WindowPlacement> m_placeBeforeFullScreen;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stoppableWork{false};
    QString m_lastVideoProgress; // only touched by the run's thread
    QLabel *m_videoPreview = nullptr;
    BoardView *m_boardView = nullptr;
    QImage m_videoSource; ///< the picture the video panel previews
    QThread *m_codecProbe = nullptr;
    QThread *m_worker = nullptr;
    std::mutex m_pendingMutex;
    std::deque<std::function<void()>> m_pending;
    std::atomic<bool> m_hasPending{false};
    bool m_replaying = false; // only touched by the thread that owns the session
    std::function<void()> m_processEventsHook;
    std::atomic<qint64> m_lastGaugePost{0};
};

} // namespace tg::ui
