#pragma once

// A mosaic as shapes: the cells of a run traced into polygons that share their boundaries, written as SVG
// or PDF, and the cell table that goes with them.

#include "geometry/BrokenGlass.h"
#include "raster/Picture.h"
#include "raster/Status.h"
#include "session/Session.h"
#include "vector/CellTracing.h"

#include <QByteArray>
#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace tg::vector {

/// One cell of the table: its pixels' count, their mean centre and their box (right and bottom exclusive).
struct CellFacts
{
    int32_t id = 0;
    raster::Rgb colour;
    qint64 area = 0;
    double centreX = 0;
    double centreY = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// A cell drawn as a circle (a sphere): over the traced regions, in the order of the labels.
struct Disc
{
    int32_t label = 0;
    QPointF centre;
    double radius = 0;
    raster::Rgb fill;
};

/// A cell drawn as the polygon of its grid nodes, over the traced regions.
struct CellPolygon
{
    int32_t label = 0;
    QPolygonF outline;
    raster::Rgb fill;
};

/// Grid lines drawn as strokes over the cells: segments in the result's pixels.
struct GridStrokes
{
    std::vector<QLineF> lines;
    double width = 1;
    raster::Rgb colour;
};

struct VectorMosaic
{
    int width = 0;
    int height = 0;
    Tracing tracing;
    /// The fill of each region of the tracing: a cell's matched colour, or for the pixels of no cell (grid
    /// lines, the space around spheres), which form one region per colour they have in the result, that colour.
    std::vector<raster::Rgb> fills;
    /// The cells (label > 0) in the order of their ids.
    std::vector<CellFacts> cells;
    /// Broken glass: the pieces, which are pictures rather than cells of one colour, laid in order on white
    /// paper (the tracing is then empty; piece k is cell k).
    std::vector<geometry::LaidPiece> pieces;
    /// Cells drawn as circles or polygons over the regions (the tracing then holds the pixels of no cell
    /// only, the cells' own pixels given to the commonest of their colours).
    std::vector<Disc> discs;
    std::vector<CellPolygon> polygons;
    GridStrokes grid;
};

/// The label of the first colour of the pixels of no cell; the next colours count down from it.
inline constexpr int32_t kFirstPlainLabel = -2;

/// How far a traced boundary may leave the pixel outline, in pixels.
inline constexpr double kTraceTolerance = 0.75;

/**
 * Traces the cells of a run (session.cellMap, made when session.recordCells was set) over the result
 * picture the run left, which gives the colour of the pixels that belong to no cell. With discs (indexed by
 * label), the cells that have one become circles over the background instead of traced regions; with
 * polygons (by label) likewise polygons.
 */
VectorMosaic traceMosaic(const session::CellMap &cells, const raster::Picture &result,
                         double tolerance = kTraceTolerance, const std::vector<Disc> *discs = nullptr,
                         const std::vector<QPolygonF> *polygons = nullptr);

/// The broken glass a run laid (session.cellMap and the laying, made when session.recordCells was set).
VectorMosaic glassMosaic(const session::CellMap &cells, const geometry::GlassLaying &laying);

/**
 * The mosaic of the session's last run as shapes, empty when the run kept no cells: the node grids'
 * quadrilaterals with their lines as strokes, the spheres' circles, the broken glass's pieces, or traced
 * outlines (the smart grid's blocks and the spheres' background to the pixel). leftOut gets the names of
 * the effects on the result that are not shapes.
 */
VectorMosaic shapesOfRun(const session::Session &session, QStringList *leftOut = nullptr);

/// The paper of the session's mosaic, portrait, in millimetres.
QSizeF runPaperMm(const session::Session &session);

/// A traced region as a painter path (its rings, even-odd).
QPainterPath regionPath(const Tracing &tracing, const Region &region);

/// The SVG id of a region: "c" and the cell's label, or "lines1", "lines2"... for the pixels of no cell.
QString regionId(int32_t label);

/// An SVG document of the result's size (viewBox in the result's pixels), one path per region.
QByteArray mosaicSvg(const VectorMosaic &mosaic);

/// A PDF of one page of pageMm (turned to the mosaic's orientation), the mosaic fitted and centred.
Result<QByteArray> mosaicPdf(const VectorMosaic &mosaic, QSizeF pageMm);

/// The cell table as CSV: id,colour,area,centre_x,centre_y,left,top,right,bottom, and with tiles (one
/// number per cell, as a tile chart lays them) a last column "tile".
QByteArray cellTableCsv(const VectorMosaic &mosaic, const std::vector<int> *tiles = nullptr);

} // namespace tg::vector
