/*
 * Builds the window's menu bar in the order File, Edit, Projects, Mosaic, View, Windows, Tools and
 * Help, and the About dialog. Parts of some menus come from other builders (shape, brick and board
 * exports, projects, tools, language), so the order of those calls is the order of the items. Most
 * actions run their work inside withSession and pass the returned status to report. Each menu and
 * action gets an object name, which is how applyWindowTexts finds it later to put translated
 * captions on it. After building, every action that has a shortcut is also added to the window
 * itself.
 */
#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "main/WindowHost.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "video/VideoControls.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace tg::ui {

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("Load1"));
    // The history submenu is left empty here; m_historyGroup is parented to the window, not the
    // menu, so clearing the menu does not destroy the group.
    m_historyMenu = file->addMenu(QStringLiteral("Load source picture"));
    m_historyMenu->setObjectName(QStringLiteral("Sourcebitmap1"));
    m_historyGroup = new QActionGroup(this);
    QAction *newPicture = file->addAction(QStringLiteral("&New source picture..."));
    newPicture->setObjectName(QStringLiteral("Newsourcepicture1"));
    newPicture->setShortcut(QKeySequence::Open);
    // A cancelled dialog gives no path, and nothing is opened.
    connect(newPicture, &QAction::triggered, this, [this] {
        const auto path = m_host->openPictureFile(QStringLiteral("Open picture"), m_session.folders.sources,
                                                  raster::openPictureFilters());
        if (path)
            openNewPicture(*path);
    });
    QAction *save = file->addAction(QStringLiteral("&Save Bitmap"));
    save->setObjectName(QStringLiteral("SaveBitmap1"));
    save->setShortcut(QKeySequence::Save);
    // Saved once, the result goes to the same file again; "Save as" always asks.
    connect(save, &QAction::triggered, this, [this] {
        withSession([this] { report(pipeline::SaveResultAgain(m_session)); });
        // noteResultSaves runs after withSession has returned, outside the session call, whether
        // or not the save succeeded.
        noteResultSaves();
    });
    QAction *saveAs = file->addAction(QStringLiteral("Save Bitmap &as..."));
    saveAs->setObjectName(QStringLiteral("SaveBitmapAs1"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAs, &QAction::triggered, this, [this] {
        withSession([this] { report(pipeline::SaveResult(m_session)); });
        noteResultSaves();
    });
    // Call order sets the File menu layout: shape exports, then brick exports with their
    // separators, then mask and glass.
    buildShapeExports(file);
    buildBrickExports(file);
    QAction *mask = file->addAction(QStringLiteral("Load &Mask..."));
    mask->setObjectName(QStringLiteral("Mask1"));
    connect(mask, &QAction::triggered, this,
            [this] { withSession([this] { report(pipeline::LoadMask(m_session)); }); });
    QAction *glass = file->addAction(QStringLiteral("Load &Glass FX..."));
    glass->setObjectName(QStringLiteral("GlassFX1"));
    connect(glass, &QAction::triggered, this,
            [this] { withSession([this] { report(pipeline::LoadGlassFX(m_session)); }); });

    file->addSeparator();
    buildBoardMenu(file);
    file->addSeparator();
    QAction *script = file->addAction(QStringLiteral("Load Sc&ript..."));
    script->setObjectName(QStringLiteral("Script1"));
    connect(script, &QAction::triggered, this,
            [this] { withSession([this] { video::ReloadScript(m_session, video::ScriptSender::Load); }); });
    QAction *saveVideo = file->addAction(QStringLiteral("Save &video..."));
    saveVideo->setObjectName(QStringLiteral("SaveVideo1"));
    connect(saveVideo, &QAction::triggered, this,
            [this] { withSession([this] { report(video::SaveVideoFile(m_session)); }); });

    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("Quit1"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit goes through QWidget::close, so the window's own close handling runs as it does for the
    // title bar button.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    m_undoAction = edit->addAction(QStringLiteral("&Undo"));
    m_undoAction->setObjectName(QStringLiteral("Undo1"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undo);
    m_redoAction = edit->addAction(QStringLiteral("&Redo"));
    m_redoAction->setObjectName(QStringLiteral("Redo1"));
    // Both usual keys redo: Ctrl+Shift+Z (shown in the menu) and Ctrl+Y.
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redo);

    buildProjectMenu();

    QMenu *mosaic = menuBar()->addMenu(QStringLiteral("&Mosaic"));
    mosaic->setObjectName(QStringLiteral("Mosaic1"));
    QAction *update = mosaic->addAction(QStringLiteral("&Update mosaic"));
    update->setObjectName(QStringLiteral("UpdateMosaic1"));
    update->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 is handled as a click on UpdateBtn; while a run is going it does nothing.
    connect(update, &QAction::triggered, this, [this] {
        if (!m_running)
            handleAction({QStringLiteral("UpdateBtn"), ControlAction::Click, 0, {}});
    });
    QAction *abort = mosaic->addAction(QStringLiteral("&Abort"));
    abort->setObjectName(QStringLiteral("Abort1"));
    abort->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape does one thing per press, in this order of preference. A stoppable run shown
    // full-screen takes two presses: the first leaves full-screen, the second requests a stop.
    connect(abort, &QAction::triggered, this, [this] {
        if (isFullScreen())
            toggleFullScreenViewer();
        else if (m_running && m_stoppableWork)
            m_runControl.requestStop(); // a video ends after its current frame
        else if (m_running)
            m_runControl.requestAbort();
    });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    // Each item carries its handler as a std::function because every lambda has a type of its own
    // and one array needs a common type.
    const struct
    {
        const char *name, *text;
        QKeySequence keys;
        std::function<void()> act;
    } zoomItems[] = {
        {"ZoomIn1", "Zoom &in", QKeySequence(Qt::Key_Plus), [this] { zoomBy(1.25); }},
        {"ZoomOut1", "Zoom &out", QKeySequence(Qt::Key_Minus), [this] { zoomBy(0.8); }},
        {"ZoomFit1", "&Fit", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { zoomFit(); }},
        {"Zoom1001", "&100%", QKeySequence(Qt::CTRL | Qt::Key_1), [this] { zoom100(); }},
        {"FullScreen1", "F&ull-screen viewer", QKeySequence(Qt::Key_F11),
         [this] { toggleFullScreenViewer(); }},
    };
    for (const auto &item : zoomItems) {
        QAction *a = view->addAction(QString::fromLatin1(item.text));
        a->setObjectName(QString::fromLatin1(item.name));
        a->setShortcut(item.keys);
        connect(a, &QAction::triggered, this, item.act);
    }
    // "=" is where "+" is without Shift on most keyboards.
    auto *zoomInToo = new QAction(this);
    zoomInToo->setShortcut(QKeySequence(Qt::Key_Equal));
    connect(zoomInToo, &QAction::triggered, this, [this] { zoomBy(1.25); });
    addAction(zoomInToo);

    QMenu *windows = menuBar()->addMenu(QStringLiteral("&Windows"));
    windows->setObjectName(QStringLiteral("Windows1"));
    // Each item's index k is passed to showFolder, so the order of this list decides which folder
    // each item shows.
    const std::pair<const char *, const char *> folders[] = {
        {"Showsavefolder1", "Show save folder"},       {"Showpatternfolder1", "Show pattern folder"},
        {"Showmaskfolder1", "Show mask folder"},       {"Showprojectfolder1", "Show project folder"},
        {"Showpicturefolder1", "Show picture folder"}, {"Showscriptfolder1", "Show script folder"},
    };
    // The bound 6 must match the number of entries in folders.
    for (int k = 0; k < 6; ++k) {
        QAction *a = windows->addAction(QString::fromLatin1(folders[k].second));
        a->setObjectName(QString::fromLatin1(folders[k].first));
        connect(a, &QAction::triggered, this, [this, k] { showFolder(k); });
    }
    windows->addSeparator();
    QAction *player = windows->addAction(QStringLiteral("Show video &player"));
    player->setObjectName(QStringLiteral("Showvideoplayer1"));
    connect(player, &QAction::triggered, this, &MainWindow::showVideoPlayer);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    buildToolsMenu(tools);
    buildLanguageMenu(tools);

    // Help last, as desktop programs have it.
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu1"));
    QAction *help = helpMenu->addAction(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help2"));
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this, &MainWindow::showHelp);
    QAction *about = helpMenu->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About2"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);

    // A hidden menu bar (the full-screen viewer) takes its menus' shortcuts with it; as actions of the
    // window itself they keep working.
    for (QAction *a : menuBar()->findChildren<QAction *>())
        if (!a->shortcut().isEmpty())
            addAction(a);
}

// The dialog is looked up by object name, so repeated calls reuse one dialog rather than building
// a new one each time. The version label is refreshed on every call, so a language switch since
// the last opening shows in the new language.
void MainWindow::showAbout()
{
    auto *about = findChild<QDialog *>(QStringLiteral("TForm5"));
    if (!about) {
        about = new QDialog(this);
        about->setObjectName(QStringLiteral("TForm5"));
        about->setWindowTitle(QStringLiteral("About Trevoglyn"));
        auto *layout = new QVBoxLayout(about);
        auto *title =
            new QLabel(QStringLiteral("<h2>Trevoglyn</h2>Pattern mosaics from your photos."), about);
        layout->addWidget(title);
        auto *version = new QLabel(about);
        version->setObjectName(QStringLiteral("VersionLabel"));
        layout->addWidget(version);
        // The home page opens in the default browser.
        auto *link =
            new QLabel(QStringLiteral("<a href=\"https://trevoglyn.example/\">trevoglyn.example</a>"), about);
        link->setObjectName(QStringLiteral("OrvaneHyperLink"));
        // The link opens through the desktop's default handler instead of emitting linkActivated
        // for the window to handle.
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    if (auto *version = about->findChild<QLabel *>(QStringLiteral("VersionLabel")))
        version->setText(m_session.texts.message(21) + QStringLiteral(": ") +
                         QStringLiteral(TREVOGLYN_VERSION));
    about->show(); // without blocking the main window
}

} // namespace tg::ui
