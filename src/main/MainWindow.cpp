#include "main/MainWindow.h"

#include "bricks/Bricks.h"
#include "pendulum/Pendulum.h"

#include "main/BoardView.h"
#include "main/ControlWindow.h"
#include "main/GeneratorBox.h"
#include "main/ResultViewer.h"
#include "main/StatusLabel.h"
#include "main/SystemInfo.h"
#include "main/ThumbnailStrip.h"
#include "main/WindowHost.h"
#include "core/UndoSteps.h"
#include "persistence/Folders.h"
#include "persistence/PictureHistory.h"
#include "session/SettingsFile.h"
#include "pipeline/MosaicHandlers.h"
#include "pipeline/SourcePicture.h"
#include "raster/Numbers.h"
#include "video/Avi.h"
#include "video/VideoControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QGroupBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace tg::ui {

using session::RunSender;

MainWindow::MainWindow(bool quiet, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Trevoglyn[*]"));
    m_host = new WindowHost(this);
    m_host->setQuiet(quiet);
    m_session.host = m_host;
    m_session.run = &m_runControl;
    m_binder = std::make_unique<ControlBinder>(m_session.controls,
                                               [this](const ControlAction &a) { handleAction(a); });

    buildCentre();
    buildStatusBar();
    buildMenus();
    buildControlWindow();
    buildViewExtras();

    connect(m_host, &WindowHost::resultReady, this, &MainWindow::showResult);
    connect(m_host, &WindowHost::fitRequested, this, &MainWindow::fitZoom);
    connect(m_host, &WindowHost::zoomRequested, this, [this](int percent) {
        m_fitMode = false;
        m_viewer->setZoom(percent);
        showZoom();
    });
    connect(m_host, &WindowHost::zoomRangeRequested, this, [this](int maximum) {
        m_zoomMaximum = std::max(maximum, 10);
        m_zoomBar->setMaximum(m_zoomMaximum);
        showZoom();
    });
    connect(m_host, &WindowHost::previewReady, this, &MainWindow::showPreview);
    connect(m_host, &WindowHost::noteReady, this, [this](const QString &text, bool afterStatus) {
        withSession([this, text, afterStatus] {
            const QString now = m_session.controls.at(QStringLiteral("StatusPanel")).caption.trimmed();
            m_session.showStatusText(afterStatus && !now.isEmpty() ? now + QStringLiteral("; ") + text : text);
        });
    });
    // "[*]": the title shows a "*" while the result shown has not been saved.
    connect(m_host, &WindowHost::captionChanged, this,
            [this](const QString &caption) {
                setWindowTitle(caption + QStringLiteral("[*]"));
                showResultState();
            });

    // Progress from the worker reaches the status bar as queued calls, at most every 40 ms.
    m_runControl.onStatus = [this](const QString &text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (auto *w = qobject_cast<StatusLabel *>(m_binder->widget(QStringLiteral("StatusPanel"))))
                    w->showText(text);
            },
            Qt::QueuedConnection);
    };
    m_runControl.onGaugeMaximum = [this](int maximum) {
        QMetaObject::invokeMethod(
            this,
            [this, maximum] {
                if (auto *g = qobject_cast<QProgressBar *>(m_binder->widget(QStringLiteral("GaugeBar"))))
                    g->setRange(0, std::max(1, maximum));
            },
            Qt::QueuedConnection);
    };
    m_runControl.onGauge = [this](int position) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (position != 0 && now - m_lastGaugePost.load() < 40)
            return;
        m_lastGaugePost = now;
        QMetaObject::invokeMethod(
            this,
            [this, position] {
                if (auto *g = qobject_cast<QProgressBar *>(m_binder->widget(QStringLiteral("GaugeBar"))))
                    g->setValue(std::min(position, g->maximum()));
            },
            Qt::QueuedConnection);
    };
    m_runControl.onProcessEvents = [this] { processPendingDuringRun(); };
    m_session.runDispatcher = [this](RunSender sender) { startRun(sender); };
    // The cells of every run are kept for the exports as shapes (four bytes a pixel of the result).
    m_session.recordCells = true;
    m_session.workDispatcher = [this](std::function<void()> job) {
        if (m_running) {
            // Handed over from the run's own thread: the work belongs to what is running now.
            job();
            return;
        }
        m_beforeWork = ShownBeforeWork{core::captureControls(m_session), m_session.ResultBitmap,
                                       m_session.resultUnfinished,
                                       m_session.controls.at(QStringLiteral("Label13")).caption};
        // The mode in force comes back, not the script's, which reading the script put in the box.
        for (session::RememberedControl &c : m_beforeWork->controls.controls)
            if (c.name == QLatin1String("PatternBox"))
                c.value = m_session.grid.GeometryType;
        startWork(std::move(job), true);
    };
    wireVideoPlayer();

    formCreate();
}

MainWindow::~MainWindow()
{
    waitForRun();
    if (m_codecProbe)
        m_codecProbe->wait();
}

void MainWindow::waitForRun()
{
    if (!m_worker)
        return;
    m_runControl.requestAbort();
    m_host->setClosing(true);
    // The run may be waiting for this thread (a dialog a handler asked for); keep delivering its calls.
    while (!m_worker->wait(20))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::buildCentre()
{
    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 0);

    auto *topRow = new QWidget(centre);
    auto *top = new QHBoxLayout(topRow);
    top->setContentsMargins(0, 0, 0, 0);
    // The mode box is as wide as its longest mode, no wider; the room a maximised window gains goes
    // between the panel buttons and the update button.
    QWidget *mode = m_binder->widget(QStringLiteral("PatternBox"), centre);
    mode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mode->setMaximumWidth(mode->sizeHint().width() + 16);
    top->addWidget(mode);
    for (const char *b : {"PatternsBtn", "SettingsBtn", "VideoBtn", "SourceBtn", "HarmBtn", "PantoBtn"})
        top->addWidget(m_binder->widget(QString::fromLatin1(b), centre));
    top->addStretch(1);
    top->addWidget(m_binder->widget(QStringLiteral("UpdateBtn"), centre));
    layout->addWidget(topRow);
    m_chrome.push_back(topRow);

    auto *middle = new QHBoxLayout;
    auto *sidePanel = new QWidget(centre);
    auto *side = new QVBoxLayout(sidePanel);
    side->setContentsMargins(0, 0, 0, 0);
    m_sourcePreview = new QLabel(centre);
    m_sourcePreview->setObjectName(QStringLiteral("Image2"));
    m_sourcePreview->setFixedSize(160, 120);
    m_sourcePreview->setAlignment(Qt::AlignCenter);
    side->addWidget(m_sourcePreview);
    side->addWidget(m_binder->widget(QStringLiteral("Label13"), centre));
    side->addStretch(1);
    middle->addWidget(sidePanel);
    m_chrome.push_back(sidePanel);

    m_pages = new QTabWidget(centre);
    m_pages->setObjectName(QStringLiteral("PageControl0"));
    auto *viewerPage = new QWidget(m_pages);
    viewerPage->setObjectName(QStringLiteral("TabViewer"));
    auto *viewerLayout = new QVBoxLayout(viewerPage);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    m_viewer = new ResultViewer(viewerPage);
    viewerLayout->addWidget(m_viewer, 1);
    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(new QLabel(QStringLiteral("Zoom"), viewerPage));
    m_zoomBar = new QScrollBar(Qt::Horizontal, viewerPage);
    m_zoomBar->setObjectName(QStringLiteral("ZoomBar"));
    m_zoomBar->setRange(10, 100);
    m_zoomBar->setValue(50);
    connect(m_zoomBar, &QScrollBar::valueChanged, this, &MainWindow::setZoomFromBar);
    zoomRow->addWidget(m_zoomBar, 1);
    m_zoomLabel = new QLabel(viewerPage);
    m_zoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("3200 %")) + 6);
    m_zoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoomRow->addWidget(m_zoomLabel);
    connect(m_viewer, &ResultViewer::zoomedByUser, this, [this] {
        m_fitMode = false;
        showZoom();
    });
    connect(m_viewer, &ResultViewer::resized, this, &MainWindow::viewerResized);
    auto *zoom100Button = new QPushButton(QStringLiteral("100%"), viewerPage);
    zoom100Button->setObjectName(QStringLiteral("Zoom100"));
    connect(zoom100Button, &QPushButton::clicked, this, &MainWindow::zoom100);
    zoomRow->addWidget(zoom100Button);
    auto *fitButton = new QPushButton(QStringLiteral("Fit"), viewerPage);
    fitButton->setObjectName(QStringLiteral("ZoomFit"));
    connect(fitButton, &QPushButton::clicked, this, &MainWindow::zoomFit);
    zoomRow->addWidget(fitButton);
    viewerLayout->addLayout(zoomRow);
    m_pages->addTab(viewerPage, QStringLiteral("  Rendered result  "));
    auto *drawPage = new QWidget(m_pages);
    drawPage->setObjectName(QStringLiteral("TabDraw"));
    auto *drawLayout = new QVBoxLayout(drawPage);
    auto *freeScroll = new QScrollBar(Qt::Horizontal, drawPage);
    freeScroll->setObjectName(QStringLiteral("FreeScrollBar"));
    m_patternStrip = new ThumbnailStrip(QStringLiteral("FreeMask"), 83, freeScroll, drawPage);
    m_boardView = new BoardView(drawPage);
    drawLayout->addWidget(m_boardView, 1);
    drawLayout->addWidget(m_patternStrip);
    drawLayout->addWidget(freeScroll);
    m_pages->addTab(drawPage, QStringLiteral("  Drawboard  "));
    m_pages->setTabVisible(1, false);
    middle->addWidget(m_pages, 1);
    layout->addLayout(middle, 1);
    setCentralWidget(centre);
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    auto add = [&](QWidget *w, int width, int stretch = 0) {
        if (width > 0)
            w->setFixedWidth(width);
        bar->addPermanentWidget(w, stretch);
    };
    add(m_binder->widget(QStringLiteral("RAMPanel"), bar), 130);
    // The status panel is as wide as its text (at least 120): the gauge gives way, so a step's name is
    // never cut off; a text wider than the bar has room for shows whole in the tooltip.
    QWidget *status = m_binder->widget(QStringLiteral("StatusPanel"), bar);
    status->setMinimumWidth(120);
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    add(status, 0);
    // As wide as the project's name or the default text of the language in use, at least 120.
    m_projectPanel = qobject_cast<QLabel *>(m_binder->widget(QStringLiteral("ProjectPanel"), bar));
    m_projectPanel->setMinimumWidth(120);
    add(m_projectPanel, 0);
    // The gauge takes the room the texts leave, down to a short bar.
    QWidget *gauge = m_binder->widget(QStringLiteral("GaugeBar"), bar);
    gauge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    gauge->setMinimumWidth(60);
    add(gauge, 0, 1);
    auto *size = qobject_cast<QLabel *>(m_binder->widget(QStringLiteral("SizePanel"), bar));
    size->setAlignment(Qt::AlignCenter);
    add(size, 68);
    m_datePanel = new QLabel(bar);
    m_datePanel->setObjectName(QStringLiteral("DatePanel"));
    add(m_datePanel, 0);
    m_session.controls.setCaption(QStringLiteral("SizePanel"), QStringLiteral(" 25 MB"));
    m_session.controls.at(QStringLiteral("GaugeBar")).maximum = 100;

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::timerTick);
    m_timer->start();
    timerTick();
}

void MainWindow::buildControlWindow()
{
    m_controlWindow = new ControlWindow(this);
    // The pattern panel holds one sub-panel per family of modes; the mode chosen shows its own.
    auto *pattern = new QWidget(m_controlWindow);
    pattern->setObjectName(QStringLiteral("PatternPanel"));
    auto *patternLayout = new QVBoxLayout(pattern);
    QWidget *geometries = m_binder->widget(QStringLiteral("PatPanel1"), pattern);
    auto *geometriesLayout = new QVBoxLayout(geometries);
    geometriesLayout->setContentsMargins(0, 0, 0, 0);
    geometriesLayout->addWidget(m_binder->buildGroup(QStringLiteral("DeformBox"), geometries));
    // The drawing boards' boxes: the kaleidoscope's (and the free drawing's), the manual pattern's.
    geometriesLayout->addWidget(m_binder->buildGroup(QStringLiteral("KaleidoBox"), geometries));
    geometriesLayout->addWidget(m_binder->buildGroup(QStringLiteral("ManualBox"), geometries));
    geometriesLayout->addWidget(m_binder->buildGroup(QStringLiteral("PatBox"), geometries));
    patternLayout->addWidget(geometries);
    // The broken glass, the smart grid and the generator each have a sub-panel of their own.
    m_binder->setGroupLayout(QStringLiteral("MathBox"), layOutGeneratorBox);
    for (const char *panel : {"PatPanel2", "PatPanel3", "PatPanel4"}) {
        QWidget *page = m_binder->buildPage(QString::fromLatin1(panel), pattern);
        page->layout()->setContentsMargins(0, 0, 0, 0);
        patternLayout->addWidget(page);
    }
    QWidget *bricks = m_binder->buildPage(QStringLiteral("PatPanel5"), pattern);
    bricks->layout()->setContentsMargins(0, 0, 0, 0);
    patternLayout->addWidget(bricks);
    patternLayout->addStretch(1);
    m_controlWindow->addPage(pattern);
    QWidget *settings = m_binder->buildPage(QStringLiteral("SettingsPanel"), m_controlWindow);
    // The mask thumbnails sit under the FX files: a click loads that mask.
    auto *horScroll = new QScrollBar(Qt::Horizontal, settings);
    horScroll->setObjectName(QStringLiteral("HorScroll"));
    m_maskStrip = new ThumbnailStrip(QStringLiteral("MultiMask"), 75, horScroll, settings);
    m_maskStrip->onDropFiles = [this](const QStringList &files) { openDroppedFiles(files, true); };
    m_maskStrip->setAcceptDrops(true);
    m_maskStrip->onChoose = [this](const QString &file) {
        withSession([this, file] { report(pipeline::loadMaskFile(m_session, file)); });
    };
    auto *settingsLayout = qobject_cast<QVBoxLayout *>(settings->layout());
    settingsLayout->insertWidget(1, m_maskStrip);
    settingsLayout->insertWidget(2, horScroll);
    m_controlWindow->addPage(settings);
    m_controlWindow->addPage(buildVideoPage());
    m_controlWindow->addPage(m_binder->buildPage(QStringLiteral("SourcePanel"), m_controlWindow));
    m_controlWindow->addPage(buildPendulumPage());
    connect(m_controlWindow, &ControlWindow::closedByUser, this, [this] { m_windowState.markClosed(); });
    m_windowState.onShow = [this](const pipeline::ControlWindowState &state) {
        // A panel button handled during a run is handled on the run's thread; widgets live on ours.
        QMetaObject::invokeMethod(
            this,
            [this, panel = int(state.shownPanel), caption = state.caption] {
                // The panel is sized to what the mode shows of it, so the widgets show that first.
                refreshControls();
                if (m_controlWindow)
                    m_controlWindow->showPage(panel, caption);
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    };
}

QWidget *MainWindow::buildPendulumPage()
{
    auto *page = new QWidget(m_controlWindow);
    page->setObjectName(QStringLiteral("HarmPanel"));
    auto *layout = new QVBoxLayout(page);
    // The figure's own pages (one set shows at a time), its turn and density, then what both share.
    layout->addWidget(m_binder->buildTabs(QStringLiteral("PageControl2"), page));
    layout->addWidget(m_binder->buildTabs(QStringLiteral("PageControl3"), page));
    layout->addWidget(m_binder->buildGroup(QStringLiteral("FillPanel"), page));
    layout->addWidget(m_binder->buildGroup(QStringLiteral("DensPanel"), page));
    auto *output = new QTabWidget(page);
    output->setObjectName(QStringLiteral("PendulumOutput"));
    for (const char *tab : {"TabOption", "TabColor"}) {
        auto *group = qobject_cast<QGroupBox *>(m_binder->buildGroup(QString::fromLatin1(tab), output));
        group->setFlat(true);
        group->setProperty("tabPage", true);
        group->setTitle(QString());
        output->addTab(group, m_session.controls.at(QString::fromLatin1(tab)).caption.trimmed());
    }
    layout->addWidget(output);
    layout->addStretch(1);
    return page;
}

void MainWindow::changeTab(const QString &button)
{
    handleAction({button, ControlAction::Click, 0, {}});
}

void MainWindow::timerTick()
{
    const QString date = dateText(QDateTime::currentDateTime());
    m_datePanel->setText(date);
    m_datePanel->setFixedWidth(tg::roundEven(date.size() * 5.75) + 40);
    if (!m_running)
        m_session.controls.setCaption(QStringLiteral("RAMPanel"), memoryText());
    if (auto *ram = qobject_cast<QLabel *>(m_binder->widget(QStringLiteral("RAMPanel"))))
        ram->setText(memoryText());
}

void MainWindow::formCreate()
{
    m_session.FormReady = false;
    m_firstActivationDone = false;
    m_session.grid.GeometryType = 0;
    // Every run draws its random choices from a seed of its own, which a saved project keeps.
    m_session.seedEveryRun = true;
    pipeline::wireMosaicHandlers(m_session);
    pipeline::wireModeSelection(m_session, m_windowState);
    pendulum::wirePendulum(m_session);
    bricks::wireBricks(m_session);
    video::wireVideo(m_session);
    wireBoard();
    m_session.viewerSize = m_viewer->size();
    loadSettings();
    // Finding the compressors means writing and reading a small video with each; that is done off the
    // window's thread, and the list fills when it is known.
    m_codecProbe = QThread::create([] { (void)video::CodecList(); });
    m_codecProbe->setParent(this);
    connect(m_codecProbe, &QThread::finished, this,
            [this] { withSession([this] { video::InitiateCodecs(m_session, m_codecInUse); }); });
    m_codecProbe->start();
    pipeline::SetBasicSize(m_session);
    m_session.FormReady = true;
    m_undo.reset(core::captureControls(m_session));
    updateUndoActions();
    refreshControls();
    restorePlacement();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstActivationDone)
        QTimer::singleShot(0, this, &MainWindow::formActivate);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        formActivate();
    // A skin's style or font can make the menu bar taller; the client area keeps its limit.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        setMinimumSize(kMinimumClientSize + QSize(0, menuBarHeight()));
}

void MainWindow::formActivate()
{
    if (m_firstActivationDone)
        return;
    m_firstActivationDone = true;
    // Before any picture: the pendulum drawings take the viewer's start size and read their presets.
    m_session.viewerSize = m_viewer->size();
    pendulum::InitPendulumDrawing(m_session);
    m_maskStrip->refresh(m_session.folders.masks);
    if (m_folders)
        m_patternStrip->refresh(m_folders->patterns);
    if (m_session.controls.checked(QStringLiteral("CBAutoLoad"))) {
        const Status loaded = pipeline::LoadPicture(m_session);
        report(loaded);
        if (loaded) {
            showPictureName();
            report(pipeline::PrepareVideoSource(m_session));
        }
        if (m_session.PictureLoaded)
            pipeline::CreateMosaic(m_session, RunSender::Control);
    }
    refreshControls();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The limit is the client area's; the menu bar comes on top of it.
    const QSize client = clientSize();
    if (client.width() < kMinimumClientSize.width() || client.height() < kMinimumClientSize.height())
        resize(size() + (client.expandedTo(kMinimumClientSize) - client));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!offerToSaveBeforeQuit()) {
        event->ignore();
        return;
    }
    if (m_worker) {
        waitForRun();
        runFinished();
    }
    saveSettings();
    if (m_controlWindow)
        m_controlWindow->close();
    m_windowState.markClosed();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openDroppedFiles(files, false);
}

void MainWindow::openDroppedFiles(const QStringList &files, bool asMask)
{
    if (files.size() > 1)
        m_host->showMessage(session::MessageType::Information,
                            QStringLiteral("%1 files were dropped; only the first, %2, is opened.")
                                .arg(files.size())
                                .arg(QFileInfo(files.constFirst()).fileName()));
    const QString file = files.constFirst();
    if (!asMask && file.endsWith(QLatin1String(".prj"), Qt::CaseInsensitive)) {
        openProject(file);
        return;
    }
    if (asMask) {
        withSession([this, file] { report(pipeline::loadMaskFile(m_session, file)); });
        return;
    }
    if (m_running) {
        m_host->showMessage(session::MessageType::Information,
                            QStringLiteral("A mosaic is being made; drop %1 again when it is done.")
                                .arg(QFileInfo(file).fileName()));
        return;
    }
    openNewPicture(file);
}

void MainWindow::handleAction(const ControlAction &action)
{
    if (m_running && action.name == QLatin1String("UpdateBtn") && action.kind == ControlAction::Click) {
        // The abort button works at once; the run polls the flag between its processing points. A video
        // ends after the frame being made, so what it holds is whole.
        if (m_stoppableWork)
            m_runControl.requestStop();
        else
            m_runControl.requestAbort();
        return;
    }
    withSession([this, action] { applyAction(action); });
    // Opening a panel changes nothing of the result; everything else the user does may.
    static const QStringList panelButtons = {QStringLiteral("PatternsBtn"), QStringLiteral("SettingsBtn"),
                                             QStringLiteral("VideoBtn"), QStringLiteral("SourceBtn")};
    if (!(action.kind == ControlAction::Click && panelButtons.contains(action.name)))
        markResultUnsaved();
}

void MainWindow::withSession(std::function<void()> work)
{
    if (m_running) {
        // The run's thread owns the session: it does this at its next processing point, where the
        // window handles its messages while a run is in progress.
        std::lock_guard lock(m_pendingMutex);
        m_pending.push_back(std::move(work));
        m_hasPending = true;
        return;
    }
    work();
    refreshControls();
}

void MainWindow::sayWhenTheMosaicIsOutOfDate()
{
    // A new picture or mode starts no run by itself (without automatic update); the viewer keeps the old
    // mosaic, so the status bar says so until the next run replaces it.
    if (m_running || m_session.Busy || m_viewer->picture().isNull())
        return;
    m_session.showStatusText(outOfDateText());
}

QString MainWindow::outOfDateText() const
{
    return core::outOfDateText(m_session);
}

void MainWindow::applyAction(const ControlAction &action)
{
    session::ControlModel &ui = m_session.controls;
    switch (action.kind) {
    case ControlAction::Change:
        if (ui.at(action.name).kind == session::ControlKind::ComboBox)
            ui.userSetValue(action.name, action.value);
        else
            ui.userChange(action.name, action.value);
        if (action.name == QLatin1String("PatternBox") && QThread::currentThread() == thread())
            sayWhenTheMosaicIsOutOfDate();
        break;
    case ControlAction::Release:
        ui.userRelease(action.name);
        break;
    case ControlAction::Click:
        ui.userClick(action.name);
        break;
    case ControlAction::SetChecked:
        ui.userSetChecked(action.name, action.value != 0);
        break;
    case ControlAction::Text:
        ui.setText(action.name, action.text);
        break;
    case ControlAction::ItemChecked: {
        session::Control &list = ui.at(action.name);
        if (action.index >= 0 && size_t(action.index) < list.itemChecks.size())
            list.itemChecks[size_t(action.index)] = action.value != 0;
        break;
    }
    }
    if (QThread::currentThread() == thread())
        recordUndoStep(action);
}

void MainWindow::runPending()
{
    const bool onWindowThread = QThread::currentThread() == thread();
    for (;;) {
        // Handled after a run, an action may start the next run; what is left then belongs to that run.
        if (onWindowThread && m_running)
            return;
        std::function<void()> work;
        {
            std::lock_guard lock(m_pendingMutex);
            if (m_pending.empty()) {
                m_hasPending = false;
                return;
            }
            work = std::move(m_pending.front());
            m_pending.pop_front();
        }
        work();
    }
}

void MainWindow::processPendingDuringRun()
{
    // A handler handled here may itself let messages be processed; it does not handle the queue again.
    if (!m_replaying && m_hasPending) {
        m_replaying = true;
        runPending();
        m_replaying = false;
        // Show what the handlers changed. Widgets live on the window's thread, so they get a copy of
        // the controls, unless the user has done more meanwhile (the next copy will show that).
        auto controls = std::make_shared<session::ControlModel>(m_session.controls);
        QMetaObject::invokeMethod(
            this,
            [this, controls] {
                if (m_running && !m_hasPending)
                    m_binder->refreshFrom(*controls);
            },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }
    if (m_stoppableWork)
        postVideoProgress();
    if (m_processEventsHook)
        m_processEventsHook();
}

void MainWindow::postVideoProgress()
{
    static const QStringList names = [] {
        QStringList n{QStringLiteral("FrameNr"), QStringLiteral("CreateVideoBtn"), QStringLiteral("PatternBox")};
        for (int p = 1; p <= 6; ++p)
            n << QStringLiteral("AutomP%1").arg(p) << QStringLiteral("TrackBarP%1").arg(p)
              << QStringLiteral("ValueP%1").arg(p);
        for (const char *locked : {"VideoSizeBox", "CodecBox", "TrialRun", "ReloadBtn", "LoadScriptBtn"})
            n << QString::fromLatin1(locked);
        return n;
    }();
    const session::ControlModel &ui = m_session.controls;
    const QString key = ui.at(QStringLiteral("FrameNr")).caption + QLatin1Char('|') +
                        ui.at(QStringLiteral("CreateVideoBtn")).caption + QLatin1Char('|') +
                        QString::number(ui.at(QStringLiteral("VideoSizeBox")).enabled);
    if (key == m_lastVideoProgress)
        return;
    if (m_lastVideoProgress.isEmpty()) {
        // The first frame: the creation chose the script's geometry, so every control is shown anew.
        m_lastVideoProgress = key;
        auto controls = std::make_shared<session::ControlModel>(ui);
        QMetaObject::invokeMethod(
            this, [this, controls] { m_binder->refreshFrom(*controls); },
            QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
        return;
    }
    m_lastVideoProgress = key;
    std::vector<session::Control> copies;
    copies.reserve(size_t(names.size()));
    for (const QString &name : names)
        if (const session::Control *c = ui.find(name))
            copies.push_back(*c);
    QMetaObject::invokeMethod(
        this, [this, copies = std::move(copies)] { m_binder->refreshSome(copies); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void MainWindow::startRun(RunSender sender)
{
    if (m_running)
        return; // a run asked for during a run is ignored, not queued
    // The button turns into the abort button only for runs that build a grid, as the run itself does.
    const int code = m_session.grid.GeometryType;
    const bool gridPhase = code <= 8 || ((code == 9 || code == 10) && sender == RunSender::UpdateButton);
    if (gridPhase && !m_session.VideoRendering)
        if (auto *button = qobject_cast<QPushButton *>(m_binder->widget(QStringLiteral("UpdateBtn"))))
            button->setText(m_session.texts.message(5));
    // The run's result becomes the result of the step shown in the undo history.
    (void)m_host->takeShownResult();
    m_mosaicRun = true;
    startWork([this, sender] { pipeline::createMosaicNow(m_session, sender); }, false);
}

void MainWindow::startWork(std::function<void()> job, bool stoppable)
{
    if (stoppable)
        m_binder->refresh(); // what the handler set before handing the work over
    m_running = true;
    m_stoppableWork = stoppable;
    m_lastVideoProgress.clear();
    updateBrickExports();
    updateShapeExports();
    m_worker = QThread::create([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // The work ends every failure itself; nothing may leave the thread and end the program.
            m_session.Busy = false;
            m_session.VideoRendering = false;
            m_host->showMessage(session::MessageType::Error, QStringLiteral("The mosaic could not be made."));
        }
    });
    connect(m_worker, &QThread::finished, this, &MainWindow::runFinished);
    m_worker->start();
}

void MainWindow::runFinished()
{
    if (!m_worker)
        return;
    m_worker->wait();
    m_worker->deleteLater();
    m_worker = nullptr;
    m_running = false;
    m_stoppableWork = false;
    m_runControl.clearStop();
    // The exports describe the mosaic last made: a brick run that ended with its picture (an aborted one
    // too: it lists what was laid), not one that was refused or failed, nor any other run.
    const int code = m_session.grid.GeometryType;
    const bool bricksMade = (code == int(bricks::Kind::Lego) || code == int(bricks::Kind::Ministeck)) &&
                            m_session.lastNotice.isEmpty() &&
                            !bricks::state(m_session).BrickPicture.isEmpty();
    m_brickResultKind = bricksMade ? code : 0;
    // Modes that draw their own result may say nothing at the end; the warning goes with the old mosaic.
    if (m_session.lastNotice.isEmpty() &&
        m_session.controls.at(QStringLiteral("StatusPanel")).caption.trimmed() == outOfDateText())
        m_session.showStatus(10);
    m_session.controls.setValueSilently(QStringLiteral("PageControl0"), 0);
    recordRunResult();
    if (auto before = std::exchange(m_beforeWork, std::nullopt)) {
        // A video leaves the window as it was: its mode, its source's size and the result it showed.
        const int code = m_session.grid.GeometryType;
        m_restoring = true;
        core::restoreControls(m_session, before->controls);
        if (m_session.grid.GeometryType != code)
            showModePanel();
        m_restoring = false;
        m_session.controls.setCaption(QStringLiteral("Label13"), before->sizeLabel);
        if (!before->result.isEmpty()) {
            m_session.ResultBitmap = before->result;
            m_session.resultUnfinished = before->unfinished;
            m_host->showResult(m_session.ResultBitmap);
            (void)m_host->takeShownResult();
            fitZoom();
        }
    }
    // What the user did after the run's last processing point is handled now, as the window would
    // handle it right after the run.
    runPending();
    if (m_pages)
        m_pages->setCurrentIndex(0);
    timerTick(); // the memory panel shows what the run left
    refreshControls();
}

void MainWindow::refreshControls()
{
    updateBrickExports();
    updateShapeExports();
    if (m_running)
        return;
    m_binder->refresh();
    refreshBoardPage();
}

void MainWindow::showResult(const QImage &picture)
{
    m_viewer->setPicture(picture);
}

void MainWindow::showPreview(const QString &name, const QImage &picture)
{
    if (name == QLatin1String("Image2") && m_sourcePreview)
        m_sourcePreview->setPixmap(QPixmap::fromImage(picture).scaled(
            m_sourcePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (name == QLatin1String("DrawImage") && m_boardView)
        m_boardView->setPicture(picture);
    if (name == QLatin1String("Image5")) {
        // Kept for the video panel, which may be made later.
        m_videoSource = picture;
        showVideoSource();
    }
}

void MainWindow::fitZoom()
{
    const double fit = m_viewer->fitPercentage();
    if (fit <= 0)
        return; // an empty picture keeps the zoom it had
    m_fitPercentage = fit;
    m_fitMode = true;
    m_viewer->setZoom(fit);
    showZoom();
    m_viewer->repaint();
}

void MainWindow::showZoom()
{
    // The bar keeps its position within its range (10..100, or as a brick run set it); the label says the
    // zoom as it is.
    m_settingZoom = true;
    m_zoomBar->setValue(tg::roundEven(std::clamp(m_viewer->zoom(), 10.0, double(m_zoomMaximum))));
    m_settingZoom = false;
    m_zoomLabel->setText(QStringLiteral("%1 %").arg(tg::roundEven(m_viewer->zoom())));
}

void MainWindow::setZoomFromBar(int value)
{
    if (m_settingZoom)
        return;
    m_fitMode = false;
    m_viewer->setZoom(value);
    showZoom();
}

void MainWindow::zoom100()
{
    m_fitMode = false;
    m_viewer->setZoom(100);
    showZoom();
}

void MainWindow::zoomFit()
{
    fitZoom();
}

void MainWindow::zoomBy(double factor)
{
    m_fitMode = false;
    m_viewer->zoomAbout(m_viewer->zoom() * factor,
                        QPointF(m_viewer->width() / 2.0, m_viewer->height() / 2.0));
    showZoom();
}

void MainWindow::viewerResized()
{
    withSession([this, size = m_viewer->size()] { m_session.viewerSize = size; });
    // In "Fit" the whole picture stays in view when the window changes size.
    if (m_fitMode)
        fitZoom();
}

void MainWindow::report(const Status &status)
{
    if (!status)
        m_host->showMessage(session::MessageType::Error, status.message());
}

} // namespace tg::ui
