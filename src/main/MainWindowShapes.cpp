// The File menu's exports of the mosaic shown as shapes: a vector file (SVG or PDF) and a tile chart
// for laying it by hand.

#include "main/MainWindow.h"
#include "main/WindowHost.h"
#include "raster/AtomicFile.h"
#include "session/SaveFolder.h"
#include "vector/MosaicVector.h"
#include "vector/TileChart.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tg::ui {

namespace {

// "coffee mosaic.svg" after the source picture; a text, the built-in picture or none gives "mosaic.svg".
QString suggestedName(const session::Session &session, const QString &end)
{
    // completeBaseName keeps everything before the last dot, so a picture at "/x/a.b.jpg" gives
    // "a.b mosaic.svg". An empty base is treated like the name TrevoglynSource, and both fall back
    // to the bare ending.
    const QString base = session.TextPattern || session.PicturePath.isEmpty()
                             ? QString()
                             : QFileInfo(session.PicturePath).completeBaseName();
    return base.isEmpty() || base == QLatin1String("TrevoglynSource") ? end : base + QLatin1Char(' ') + end;
}

} // namespace

// Both items start disabled. updateShapeExports switches them on once a run has left cells.
void MainWindow::buildShapeExports(QMenu *file)
{
    m_exportVector = file->addAction(QStringLiteral("E&xport as vector..."));
    m_exportVector->setObjectName(QStringLiteral("ExportVector1"));
    m_exportVector->setToolTip(QStringLiteral("The mosaic shown as shapes, one per cell (SVG or PDF)"));
    m_exportVector->setEnabled(false);
    connect(m_exportVector, &QAction::triggered, this, &MainWindow::exportVector);
    m_exportTileChart = file->addAction(QStringLiteral("Export tile c&hart..."));
    m_exportTileChart->setObjectName(QStringLiteral("ExportTileChart1"));
    m_exportTileChart->setToolTip(QStringLiteral("A printable chart for laying the mosaic shown in tiles"));
    m_exportTileChart->setEnabled(false);
    connect(m_exportTileChart, &QAction::triggered, this, &MainWindow::exportTileChart);
}

void MainWindow::updateShapeExports()
{
    // Called before the File menu exists, the actions are still null and there is nothing to
    // update.
    if (!m_exportVector)
        return;
    // The cells are those of the last run; a run that kept none (bricks, pendulum drawings, a refused run)
    // has nothing to export.
    const bool made = !m_running && !m_session.cellMap.isEmpty();
    m_exportVector->setEnabled(made);
    // The tile chart is also withheld while GeometryType is 13, though the vector export stays
    // open for it.
    m_exportTileChart->setEnabled(made && m_session.grid.GeometryType != 13);
}

void MainWindow::exportVector()
{
    // The state is worked out afresh here, since a run may have started or the cell map changed
    // since the menu was last updated.
    updateShapeExports();
    if (!m_exportVector->isEnabled())
        return; // a shortcut or a stale menu: no mosaic of cells is shown now
    const QString folder = m_session.folders.pictures;
    const session::SaveFolder shown(folder);
    const QStringList filters = {QStringLiteral("SVG drawing (*.svg)"), QStringLiteral("PDF document (*.pdf)")};
    const auto choice = m_host->savePictureFile(QStringLiteral("Export as vector"),
                                                QDir(folder).filePath(suggestedName(m_session, QStringLiteral("mosaic.svg"))),
                                                filters);
    // No choice or an empty path means the dialog was cancelled, and nothing is written.
    if (!choice || choice->path.isEmpty())
        return;
    // The type follows the name; a name without one takes the chosen filter's.
    QString path = choice->path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Example: "tiles" with the PDF filter (index 1) becomes "tiles.pdf", while "tiles.png" with
    // the SVG filter becomes "tiles.png.svg".
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("pdf"))
        path += choice->filterIndex == 1 ? QStringLiteral(".pdf") : QStringLiteral(".svg");
    // The format is read from the final path, so a typed ".PDF" wins over the SVG filter.
    const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);

    // Nothing between here and the restore returns, so the wait cursor is always undone before any
    // message appears.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList leftOut;
    // leftOut collects what shapesOfRun could not turn into shapes; the status text names those
    // parts.
    const vector::VectorMosaic mosaic = vector::shapesOfRun(m_session, &leftOut);
    // Only the PDF needs the run's paper size in millimetres; the SVG is made from the shapes
    // alone.
    Result<QByteArray> bytes = pdf ? vector::mosaicPdf(mosaic, vector::runPaperMm(m_session)) : vector::mosaicSvg(mosaic);
    // A failure to produce the bytes and a failure to write them end in the same Status, so one
    // message covers both.
    const Status written = bytes ? writeFileAtomically(path, *bytes) : Status::error(bytes.message());
    QGuiApplication::restoreOverrideCursor();
    if (!written) {
        report(Status::error(QStringLiteral("Could not save the mosaic as %1: %2")
                                 .arg(QDir::toNativeSeparators(path), written.message())));
        return;
    }
    m_session.showStatusText(
        leftOut.isEmpty()
            ? QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path))
            : QStringLiteral("Saved the cells only (no %1): %2")
                  .arg(leftOut.join(QStringLiteral(", ")), QDir::toNativeSeparators(path)));
    refreshControls();
}

// In quiet hosts the answer comes from the tileChartAnswer hook; with no hook the export is
// abandoned, as if cancelled.
std::optional<TileChartSettings> MainWindow::askTileChart()
{
    if (m_host->quiet())
        return m_host->tileChartAnswer ? m_host->tileChartAnswer() : std::nullopt;
    const TileChartSettings &last = m_tileChartSettings;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TileChartDialog"));
    dialog.setWindowTitle(QStringLiteral("Export tile chart"));
    auto *reduce = new QRadioButton(QStringLiteral("&Reduce to"), &dialog);
    auto *colours = new QSpinBox(&dialog);
    colours->setObjectName(QStringLiteral("TileColours"));
    colours->setRange(vector::kMinReducedColours, vector::kMaxReducedColours);
    colours->setValue(last.colours);
    colours->setSuffix(QStringLiteral(" colours"));
    auto *fromList = new QRadioButton(QStringLiteral("Colours of a tile &list:"), &dialog);
    auto *listPath = new QLineEdit(last.paletteFile, &dialog);
    listPath->setObjectName(QStringLiteral("TileList"));
    listPath->setPlaceholderText(QStringLiteral("one name,#rrggbb per line"));
    listPath->setMinimumWidth(listPath->fontMetrics().horizontalAdvance(listPath->placeholderText()) + 24);
    auto *browse = new QPushButton(QStringLiteral("&Browse..."), &dialog);
    (last.paletteFile.isEmpty() ? reduce : fromList)->setChecked(true);
    auto *tileSize = new QDoubleSpinBox(&dialog);
    tileSize->setObjectName(QStringLiteral("TileSize"));
    tileSize->setRange(1, 100);
    tileSize->setDecimals(1);
    tileSize->setSuffix(QStringLiteral(" mm"));
    tileSize->setValue(last.tileMm);
    auto *paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("ChartPaper"));
    for (const vector::ChartPaper &p : vector::kChartPapers)
        paper->addItem(QString::fromLatin1(p.name));
    // A stored paper name that matches none of kChartPapers leaves the first paper selected.
    paper->setCurrentText(last.paper);

    auto *palette = new QVBoxLayout;
    auto *reduceRow = new QHBoxLayout;
    reduceRow->addWidget(reduce);
    reduceRow->addWidget(colours);
    reduceRow->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(listPath, 1);
    listRow->addWidget(browse);
    palette->addLayout(reduceRow);
    palette->addWidget(fromList);
    palette->addLayout(listRow);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Palette:"), palette);
    form->addRow(QStringLiteral("&Tile size (one cell):"), tileSize);
    form->addRow(QStringLiteral("&Paper:"), paper);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue..."));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Continue is enabled only when reducing or when the list path is not blank. The widgets are
    // captured as pointers, and the dialog owns them until it is destroyed.
    const auto sync = [=] {
        colours->setEnabled(reduce->isChecked());
        listPath->setEnabled(fromList->isChecked());
        browse->setEnabled(fromList->isChecked());
        buttons->button(QDialogButtonBox::Ok)->setEnabled(reduce->isChecked() || !listPath->text().trimmed().isEmpty());
    };
    // The two radio buttons share a parent and so are exclusive; a toggle of reduce fires on
    // either change, which makes one connection enough.
    connect(reduce, &QRadioButton::toggled, &dialog, sync);
    connect(listPath, &QLineEdit::textChanged, &dialog, sync);
    connect(browse, &QPushButton::clicked, &dialog, [&dialog, listPath] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, QStringLiteral("Tile list"), listPath->text(),
                                                            QStringLiteral("Tile lists (*.txt *.csv);;All files (*)"));
        if (!chosen.isEmpty())
            listPath->setText(chosen);
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Run once so the enabled states match the preselected option before the dialog shows.
    sync();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    TileChartSettings chosen;
    chosen.colours = colours->value();
    // The path is cleared when reducing, which is what makes the next dialog open with Reduce
    // chosen.
    chosen.paletteFile = fromList->isChecked() ? listPath->text().trimmed() : QString();
    chosen.tileMm = tileSize->value();
    chosen.paper = paper->currentText();
    return chosen;
}

// The settings are asked for and the chart is planned before the save dialog, so a request or plan
// that fails never leads the user to pick a file name.
void MainWindow::exportTileChart()
{
    updateShapeExports();
    if (!m_exportTileChart->isEnabled())
        return;
    const std::optional<TileChartSettings> settings = askTileChart();
    if (!settings)
        return;
    // The choices are remembered even if the later steps fail, so a retry starts from them.
    m_tileChartSettings = *settings;
    // tileChartRequest checks the colours, list file, tile size and paper against the session; its
    // message is reported as it stands.
    Result<vector::TileChartRequest> asked = vector::tileChartRequest(
        settings->colours, settings->paletteFile, settings->tileMm, settings->paper, m_session);
    if (!asked) {
        report(Status::error(asked.message()));
        return;
    }
    const vector::TileChartRequest &request = *asked;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Unlike the vector export, parts left out are not collected here.
    const vector::VectorMosaic mosaic = vector::shapesOfRun(m_session);
    Result<vector::TileChart> chart = vector::planTileChart(mosaic, request);
    QGuiApplication::restoreOverrideCursor();
    if (!chart) {
        report(Status::error(QStringLiteral("The tile chart could not be made: %1").arg(chart.message())));
        return;
    }

    const QString folder = m_session.folders.pictures;
    const session::SaveFolder shown(folder);
    const auto choice = m_host->savePictureFile(QStringLiteral("Export tile chart"),
                                                QDir(folder).filePath(suggestedName(m_session, QStringLiteral("tile chart.pdf"))),
                                                {QStringLiteral("PDF document (*.pdf)")});
    if (!choice || choice->path.isEmpty())
        return;
    QString path = choice->path;
    // The check ignores case: "chart" becomes "chart.pdf", while "chart.PDF" is kept as typed.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The mosaic and request from before the dialog are reused, so the file matches the chart that
    // was planned.
    Result<QByteArray> pdf = vector::tileChartPdf(mosaic, request, *chart);
    const Status written = pdf ? writeFileAtomically(path, *pdf) : Status::error(pdf.message());
    QGuiApplication::restoreOverrideCursor();
    if (!written) {
        report(Status::error(QStringLiteral("Could not save the tile chart as %1: %2")
                                 .arg(QDir::toNativeSeparators(path), written.message())));
        return;
    }
    // The tile count is the size of tileOfCell, the colour count is the size of the chart's colour
    // list, and pages come from the chart itself.
    m_session.showStatusText(QStringLiteral("Saved %1 tiles, %2 colours, %3 pages: %4")
                                 .arg(chart->tileOfCell.size())
                                 .arg(chart->colours.size())
                                 .arg(chart->pages())
                                 .arg(QDir::toNativeSeparators(path)));
    // Refreshed after a save so the controls reflect the state now in force.
    refreshControls();
}

} // namespace tg::ui
