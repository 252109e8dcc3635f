#pragma once

// A tile chart for laying a mosaic by hand: the cells' colours reduced to a palette of tiles (or matched
// to a supplier's list), and a printable PDF with a cover (the mosaic in the tiles' colours, its size,
// how many tiles of each colour to buy) and the mosaic cut into pages at print scale, every cell
// outlined and numbered with its tile, with row and column marks so the pages join.

#include "raster/Picture.h"
#include "raster/Status.h"
#include "vector/MosaicVector.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <vector>

namespace tg::vector {

struct TileColour
{
    QString name;
    raster::Rgb colour;
};

/// The most colours a tile list may have, and the range of a reduced palette.
inline constexpr int kMaxTileColours = 256;
inline constexpr int kMinReducedColours = 2;
inline constexpr int kMaxReducedColours = 64;

/**
 * A list of available tile colours: one "name,#rrggbb" per line (the name is everything before the last
 * comma). Blank lines and lines starting with ';' are skipped. A list without colours, a line that is not
 * of this form, a name used twice or more than kMaxTileColours colours are refused, naming the line.
 */
Result<std::vector<TileColour>> parseTilePalette(const QByteArray &text, const QString &fileName);
Result<std::vector<TileColour>> readTilePalette(const QString &path);

/**
 * The cells' colours reduced to at most count colours: k-means in CIE L*a*b*, each colour weighted by
 * the number of cells that have it, started from the most common colour and then each time from the
 * colour farthest from those chosen. Deterministic. The colours are named by their #rrggbb.
 */
std::vector<TileColour> reducedPalette(const std::vector<CellFacts> &cells, int count);

/// For every cell, the index of the palette colour nearest to its colour (CIEDE2000).
std::vector<int> nearestTiles(const std::vector<CellFacts> &cells, const std::vector<TileColour> &palette);

/// A paper for the chart's pages, portrait, in millimetres.
struct ChartPaper
{
    const char *name;
    double width;
    double height;
};
inline constexpr ChartPaper kChartPapers[] = {{"A5", 148, 210},   {"A4", 210, 297},      {"A3", 297, 420},
                                              {"A2", 420, 594},   {"A1", 594, 841},      {"A0", 841, 1189},
                                              {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
/// The paper of that name (any case), or nullptr.
const ChartPaper *chartPaper(const QString &name);

struct TileChartRequest
{
    /// The palette the cells are laid in; with reduceTo > 0 it is made from the cells instead.
    std::vector<TileColour> palette;
    int reduceTo = 0;
    /// The side of one tile in millimetres: one cell of the grid (cellPixels of the result) at print.
    double tileMm = 10;
    int cellPixels = 1;
    /// Where a line of the grid runs in the result's pixels (any one; taken modulo cellPixels): the
    /// chart's columns and rows follow the grid.
    int originX = 0;
    int originY = 0;
    ChartPaper paper = kChartPapers[1];
};

/**
 * The request for a chart of the session's last run: the tiles of the list in paletteFile, or without one
 * the cells' colours reduced to `colours` (held in 2..64); tiles of tileMm (held in 1..100) along the
 * run's grid; pages of the paper of that name (A4 when there is none). Fails when the list cannot be read.
 */
Result<TileChartRequest> tileChartRequest(int colours, const QString &paletteFile, double tileMm, const QString &paper,
                                          const session::Session &session);

/// What a chart holds, for the cell table and the caller's report.
struct TileChart
{
    /// The palette colours that are used, in the order of their numbers (tile number k is entry k - 1).
    std::vector<TileColour> colours;
    std::vector<qint64> counts;
    /// For every cell of the mosaic (in the order of mosaic.cells), its tile number (1 and up).
    std::vector<int> tileOfCell;
    int pagesAcross = 0;
    int pagesDown = 0;
    /// The chart's pages: the cover, then pagesAcross x pagesDown pages of the mosaic.
    int pages() const { return 1 + pagesAcross * pagesDown; }
};

/// Works out the palette, the tile of every cell and the pages (no drawing).
Result<TileChart> planTileChart(const VectorMosaic &mosaic, const TileChartRequest &request);

/// The chart as a PDF document.
Result<QByteArray> tileChartPdf(const VectorMosaic &mosaic, const TileChartRequest &request, const TileChart &chart);

} // namespace tg::vector
