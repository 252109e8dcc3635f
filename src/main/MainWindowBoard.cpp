// The drawing board in the window: the mouse on its view, the board's tab, saved drawings and strokes.

#include "main/BoardView.h"
#include "main/ControlBinder.h"
#include "main/MainWindow.h"
#include "main/ThumbnailStrip.h"
#include "main/WindowHost.h"
#include "geometry/DrawingBoard.h"
#include "geometry/GeometryFile.h"
#include "pipeline/BoardHandlers.h"
#include "session/Session.h"

#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>

namespace tg::ui {

namespace {

bool drawnByHand(int code)
{
    return code == 9 || code == 10 || code == 11;
}

} // namespace

void MainWindow::wireBoard()
{
    m_boardView->onPress = [this](QPointF position) {
        if (m_running || !drawnByHand(m_session.grid.GeometryType))
            return;
        const QPoint point = geometry::mapToBoard(m_session, position, m_boardView->shownRect().topLeft(),
                                                  m_boardView->size());
        geometry::BoardMouseDown(m_session, point);
        m_boardView->setPicture(geometry::boardState(m_session).BoardBitmap.toImage());
    };
    m_boardView->onMove = [this](QPointF position) {
        if (m_running || !geometry::boardState(m_session).StrokeActive)
            return;
        const QPoint point = geometry::mapToBoard(m_session, position, m_boardView->shownRect().topLeft(),
                                                  m_boardView->size());
        m_boardView->paintDots(geometry::BoardMouseMove(m_session, point),
                               geometry::boardState(m_session).BoardPenWidth);
    };
    m_boardView->onRelease = [this] {
        if (m_running || !geometry::boardState(m_session).StrokeActive)
            return;
        const int leftOut = geometry::boardState(m_session).pointsLeftOut;
        pipeline::boardMouseUp(m_session);
        if (leftOut > 0)
            m_host->showMessage(session::MessageType::Information,
                                QStringLiteral("The board holds %1 points of a drawing; the rest of the stroke was "
                                               "left out. \"Erase\" starts a new drawing.")
                                    .arg(geometry::kMaxStrokePoints));
        // Each stroke is a step of its own to undo.
        recordUndoStep({QStringLiteral("Stroke"), ControlAction::Click, 0, {}});
        refreshControls();
    };
    // The tab the user picks is the page the model keeps in front.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_running && index >= 0)
            m_session.controls.setValueSilently(QStringLiteral("PageControl0"), index);
    });
    m_patternStrip->onChoose = [this](const QString &file) {
        withSession([this, file] { report(pipeline::LoadFreeMask(m_session, file)); });
    };
}

void MainWindow::refreshBoardPage()
{
    const session::ControlModel &ui = m_session.controls;
    const bool board = ui.at(QStringLiteral("TabDraw")).visible;
    m_pages->setTabVisible(1, board);
    const bool strip = ui.at(QStringLiteral("FreeScroll")).visible;
    m_patternStrip->setVisible(strip);
    if (auto *scroll = m_pages->findChild<QScrollBar *>(QStringLiteral("FreeScrollBar")))
        scroll->setVisible(strip);
    const int page = board ? ui.intValue(QStringLiteral("PageControl0")) : 0;
    if (m_pages->currentIndex() != page)
        m_pages->setCurrentIndex(page);
}

void MainWindow::buildBoardMenu(QMenu *file)
{
    QAction *drawing = file->addAction(QStringLiteral("Save free &drawing..."));
    drawing->setObjectName(QStringLiteral("Savefreedrawing1"));
    connect(drawing, &QAction::triggered, this, [this] {
        withSession([this] {
            report(pipeline::SaveDrawnLines(m_session));
            if (m_folders)
                m_patternStrip->refresh(m_session.folders.patterns);
        });
    });
    QAction *saveGeometry = file->addAction(QStringLiteral("Save &geometry..."));
    saveGeometry->setObjectName(QStringLiteral("Savegeometry1"));
    connect(saveGeometry, &QAction::triggered, this,
            [this] { withSession([this] { report(geometry::SaveTheGeometry(m_session)); }); });
    QAction *openGeometry = file->addAction(QStringLiteral("&Open geometry..."));
    openGeometry->setObjectName(QStringLiteral("Opengeometry1"));
    connect(openGeometry, &QAction::triggered, this, [this] {
        withSession([this] {
            Result<QString> opened = geometry::OpenGeometryFile(m_session);
            if (!opened) {
                report(Status::error(opened.message()));
                return;
            }
            if (!opened->isEmpty()) {
                m_session.ProjectName = *opened;
                m_session.controls.setCaption(QStringLiteral("ProjectPanel"), QLatin1Char(' ') + *opened);
            }
        });
    });
    QAction *strokes = file->addAction(QStringLiteral("Save s&trokes..."));
    strokes->setObjectName(QStringLiteral("Savestrokes1"));
    connect(strokes, &QAction::triggered, this, [this] { withSession([this] { report(pipeline::SaveStrokes(m_session)); }); });
}

} // namespace tg::ui
