// The File menu's exports of a brick mosaic: what it is built from.

#include "bricks/Bricks.h"
#include "main/MainWindow.h"
#include "main/WindowHost.h"
#include "raster/AtomicFile.h"
#include "session/SaveFolder.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace tg::ui {

namespace {

struct ExportEntry
{
    const char *objectName;
    const char *menuText;
    const char *dialogTitle;
    const char *nameEnd; ///< what the suggested file name ends with after the picture's name and the kind
    const char *suffix;
    const char *filter;
    const char *what; ///< for messages: "the parts list"
};

const ExportEntry kEntries[] = {
    {"ExportPartsList1", "Export &parts list...", "Export parts list", "parts", "csv",
     "Comma-separated values (*.csv)", "the parts list"},
    {"ExportOrderList1", "Export &order list...", "Export order list", "order list", "xml",
     "XML wanted list (*.xml)", "the order list"},
    {"ExportInstructions1", "Export building &instructions...", "Export building instructions",
     "instructions", "pdf", "PDF document (*.pdf)", "the building instructions"},
};

const ExportEntry &entry(int what)
{
    return kEntries[what];
}

// "coffee LEGO parts.csv" after the source picture; a text, the built-in picture or none gives "LEGO
// parts.csv".
QString suggestedName(const session::Session &session, int kind, const ExportEntry &e)
{
    const QString base = session.TextPattern || session.PicturePath.isEmpty()
                             ? QString()
                             : QFileInfo(session.PicturePath).completeBaseName();
    const QString kindName =
        kind == int(bricks::Kind::Lego) ? QStringLiteral("LEGO") : QStringLiteral("Ministeck");
    QString name =
        kindName + QLatin1Char(' ') + QLatin1String(e.nameEnd) + QLatin1Char('.') + QLatin1String(e.suffix);
    if (!base.isEmpty() && base != QLatin1String("TrevoglynSource"))
        name = base + QLatin1Char(' ') + name;
    return name;
}

} // namespace

void MainWindow::buildBrickExports(QMenu *file)
{
    file->addSeparator();
    QAction **actions[] = {&m_exportPartsList, &m_exportOrderList, &m_exportInstructions};
    for (int k = 0; k < 3; ++k) {
        QAction *a = file->addAction(QString::fromLatin1(entry(k).menuText));
        a->setObjectName(QString::fromLatin1(entry(k).objectName));
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, k] { exportBricks(BrickExport(k)); });
        *actions[k] = a;
    }
    m_exportOrderList->setToolTip(QStringLiteral("LEGO mosaics only"));
    file->addSeparator();
}

void MainWindow::updateBrickExports()
{
    if (!m_exportPartsList)
        return;
    const int code = m_session.grid.GeometryType;
    const bool made = !m_running && m_brickResultKind != 0 && code == m_brickResultKind &&
                      !bricks::state(m_session).BrickPicture.isEmpty();
    m_exportPartsList->setEnabled(made);
    m_exportInstructions->setEnabled(made);
    m_exportOrderList->setEnabled(made && code == int(bricks::Kind::Lego));
}

void MainWindow::exportBricks(BrickExport what)
{
    updateBrickExports();
    const QAction *actions[] = {m_exportPartsList, m_exportOrderList, m_exportInstructions};
    if (!actions[int(what)]->isEnabled())
        return; // a shortcut or a stale menu: there is nothing of that kind to export now
    const ExportEntry &e = entry(int(what));
    const QString folder = m_session.folders.pictures;
    const session::SaveFolder shown(folder);
    const auto choice =
        m_host->savePictureFile(QString::fromLatin1(e.dialogTitle),
                                QDir(folder).filePath(suggestedName(m_session, m_brickResultKind, e)),
                                {QString::fromLatin1(e.filter)});
    if (!choice || choice->path.isEmpty())
        return;
    QString path = choice->path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(e.suffix);

    // The instructions of a large mosaic take a moment.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Status written = Status::ok();
    switch (what) {
    case BrickExport::PartsList:
        written = writeFileAtomically(path, bricks::partsListCsv(m_session));
        break;
    case BrickExport::OrderList:
        written = writeFileAtomically(path, bricks::orderListXml(m_session));
        break;
    case BrickExport::Instructions:
        written = bricks::writeInstructions(m_session, path);
        break;
    }
    QGuiApplication::restoreOverrideCursor();
    if (!written) {
        report(Status::error(
            QStringLiteral("Could not save %1 as %2: %3")
                .arg(QLatin1String(e.what), QDir::toNativeSeparators(path), written.message())));
        return;
    }
    m_session.showStatusText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
    refreshControls();
}

} // namespace tg::ui
