/*
 * Turns a traced mosaic's cells into a printable tile chart. The tile colours come either from a
 * name,#rrggbb list (parseTilePalette, readTilePalette) or from weighted k-means in Lab over the
 * cells' own colours (reducedPalette), and nearestTiles gives each cell its closest colour by
 * CIEDE2000. planTileChart numbers the colours that are used, picks the orientation needing fewer
 * pages and fixes the page grid. tileChartPdf must get the same mosaic and request, because it
 * recomputes that layout and refuses a chart that does not match. The PDF is a cover page with the
 * whole mosaic, the page outlines and the colour table, then one page per part of the tile grid.
 */
#include "vector/TileChart.h"

#include "raster/BoundedRead.h"
#include "raster/ColourDifference.h"
#include "raster/HexColour.h"
#include "raster/PrintableText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace tg::vector {

namespace {

using raster::Rgb;

// Squared Euclidean distance in Lab, used only for clustering in reducedPalette; leaving out the
// square root keeps the order of distances and saves the call. Matching cells to tiles uses
// CIEDE2000 instead.
double distance2(const raster::Lab &x, const raster::Lab &y)
{
    return (x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
}

// Brings a cluster centre back to 8-bit RGB. Each channel is clamped to 0..1 in linear light
// before the transfer curve, so a centre outside the sRGB gamut lands on a nearby colour. Two
// centres can therefore round to the same Rgb, which reducedPalette drops.
Rgb labToRgb(const raster::Lab &lab)
{
    // The inverse of raster::toLab: D65 white, sRGB primaries.
    const double fy = (lab.L + 16) / 116, fx = fy + lab.a / 500, fz = fy - lab.b / 200;
    // Inverse of the Lab companding function: the cube above 6/29 and the linear segment below it.
    const auto finv = [](double t) {
        constexpr double e = 6.0 / 29.0;
        return t > e ? t * t * t : 3 * e * e * (t - 4.0 / 29.0);
    };
    const double X = 0.95047 * finv(fx), Y = finv(fy), Z = 1.08883 * finv(fz);
    const double lin[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                           -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                           0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    uint8_t out[3];
    for (int c = 0; c < 3; ++c) {
        const double v = std::clamp(lin[c], 0.0, 1.0);
        // The sRGB transfer curve: linear at or below 0.0031308, a power of 1/2.4 above. The
        // result is clamped again before it is scaled to 0..255 and rounded.
        const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out[c] = uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255));
    }
    return Rgb{out[0], out[1], out[2]};
}

} // namespace

// Stops at the first bad line and names the file and its 1-based line number. Blank lines and
// lines starting with ';' are skipped. Names are compared exactly and case matters, so "Red" and
// "red" are both allowed. A list that yields no colour is an error, so a successful result always
// holds at least one colour.
Result<std::vector<TileColour>> parseTilePalette(const QByteArray &text, const QString &fileName)
{
    std::vector<TileColour> palette;
    std::map<QString, int> names;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Built only when an error needs it: the file name and the 1-based line.
        const auto where = [&]() { return QStringLiteral("%1, line %2").arg(fileName).arg(n + 1); };
        // The last comma splits name from colour, so a name may hold commas: "Red, dark,#aa0000"
        // gives the name "Red, dark".
        const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
        const QString name = comma < 0 ? QString() : line.left(comma).trimmed();
        const auto colour = comma < 0 ? std::nullopt : raster::parseHexColourText(QStringView(line).mid(comma + 1).trimmed());
        if (name.isEmpty() || !colour)
            return Status::error(QStringLiteral("%1: \"%2\" is not a tile colour written as name,#rrggbb")
                                     .arg(where(), printableText(lines[n].left(80))));
        if (const auto seen = names.find(name); seen != names.end())
            return Status::error(QStringLiteral("%1: the colour \"%2\" is listed twice (first on line %3)")
                                     .arg(where(), printableText(name.left(80).toUtf8()))
                                     .arg(seen->second));
        // Checked before adding, so a list of exactly kMaxTileColours colours passes, and the
        // error names the first line past the limit.
        if (int(palette.size()) == kMaxTileColours)
            return Status::error(QStringLiteral("%1: a tile list may have at most %2 colours").arg(where()).arg(kMaxTileColours));
        // Keeps the 1-based line of each name so that a later duplicate can point back to it.
        names.emplace(name, int(n + 1));
        palette.push_back({name, *colour});
    }
    if (palette.empty())
        return Status::error(QStringLiteral("%1: the file lists no tile colour (one name,#rrggbb per line)").arg(fileName));
    return palette;
}

Result<std::vector<TileColour>> readTilePalette(const QString &path)
{
    // A list of 256 colours takes a few kilobytes; devices, pipes and larger files are no list.
    constexpr qint64 kMaxBytes = 1 << 20;
    // Files over kMaxBytes or that are not regular files fail here. Later parse messages name only
    // the file, not its whole path.
    Result<QByteArray> text = readRegularFile(path, kMaxBytes);
    if (!text)
        return Status::error(QStringLiteral("the tile list cannot be read: %1").arg(text.message()));
    return parseTilePalette(*text, QFileInfo(path).fileName());
}

// Reduces the cells' colours to at most count tiles. Each distinct colour is a point weighted by
// the number of cells that have it. Seeding is weighted farthest-point, followed by up to 30 Lloyd
// steps. Centres that round to the same RGB collapse, so the palette can be shorter than count.
// Names are the hex text of the colour.
std::vector<TileColour> reducedPalette(const std::vector<CellFacts> &cells, int count)
{
    // The distinct colours, weighted by their cells.
    std::unordered_map<uint32_t, size_t> index;
    std::vector<raster::Lab> points;
    std::vector<double> weights;
    for (const CellFacts &cell : cells) {
        // Repeated colours find their existing slot, so points holds each distinct colour once.
        const auto [it, added] = index.emplace(cell.colour.toHex(), points.size());
        if (added) {
            points.push_back(raster::toLab(cell.colour));
            weights.push_back(0);
        }
        // The weight counts cells, not pixels: a colour used by 5 cells weighs 5 whatever their
        // areas.
        weights[it->second] += 1;
    }
    if (points.empty() || count <= 0)
        return {};
    // There cannot be more centres than distinct colours: 3 colours and a count of 8 give k = 3.
    const size_t k = std::min(points.size(), size_t(count));

    // Start: the most common colour, then each time the one farthest (weighted) from those chosen.
    std::vector<raster::Lab> centres{points[size_t(std::max_element(weights.begin(), weights.end()) - weights.begin())]};
    std::vector<double> nearest(points.size(), std::numeric_limits<double>::max());
    while (centres.size() < k) {
        size_t best = 0;
        double bestScore = -1;
        for (size_t i = 0; i < points.size(); ++i) {
            // Only the newest centre is tested. nearest[i] keeps the minimum over all centres
            // chosen so far without rescanning them, and a point already chosen scores 0.
            nearest[i] = std::min(nearest[i], distance2(points[i], centres.back()));
            const double score = nearest[i] * weights[i];
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (bestScore <= 0)
            break; // fewer distinct colours than asked
        centres.push_back(points[best]);
    }

    // Every owner starts at 0, so the first pass can report no movement. The iteration > 0 guard
    // makes sure the centres are recomputed at least once.
    std::vector<size_t> owner(points.size(), 0);
    for (int iteration = 0; iteration < 30; ++iteration) {
        bool moved = false;
        for (size_t i = 0; i < points.size(); ++i) {
            size_t best = 0;
            double bestDistance = std::numeric_limits<double>::max();
            for (size_t c = 0; c < centres.size(); ++c)
                if (const double d = distance2(points[i], centres[c]); d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            moved = moved || owner[i] != best;
            owner[i] = best;
        }
        // Leaves as soon as a pass after the first changes no assignment, before recomputing
        // centres that would not move.
        if (!moved && iteration > 0)
            break;
        // Each centre becomes the weighted mean of its points. A centre with no points (total 0)
        // keeps its place.
        std::vector<raster::Lab> sums(centres.size());
        std::vector<double> totals(centres.size(), 0);
        for (size_t i = 0; i < points.size(); ++i) {
            raster::Lab &s = sums[owner[i]];
            s.L += points[i].L * weights[i];
            s.a += points[i].a * weights[i];
            s.b += points[i].b * weights[i];
            totals[owner[i]] += weights[i];
        }
        for (size_t c = 0; c < centres.size(); ++c)
            if (totals[c] > 0)
                centres[c] = {sums[c].L / totals[c], sums[c].a / totals[c], sums[c].b / totals[c]};
    }

    std::vector<TileColour> palette;
    // Centres keep their seeding order here. planTileChart later renumbers the colours by use.
    for (const raster::Lab &centre : centres) {
        const Rgb colour = labToRgb(centre);
        // Drops a centre whose rounded colour is already in the palette.
        if (std::none_of(palette.begin(), palette.end(), [&](const TileColour &t) { return t.colour == colour; }))
            palette.push_back({raster::hexColourText(colour), colour});
    }
    return palette;
}

// Returns a 0-based palette index for each cell, in the order of the cells. Repeated colours are
// computed once through the cache. Strict < keeps the lower index on a tie. With an empty palette
// every cell gets 0; planTileChart refuses that case before calling.
std::vector<int> nearestTiles(const std::vector<CellFacts> &cells, const std::vector<TileColour> &palette)
{
    std::vector<raster::Lab> labs;
    for (const TileColour &t : palette)
        labs.push_back(raster::toLab(t.colour));
    std::unordered_map<uint32_t, int> known;
    std::vector<int> out;
    out.reserve(cells.size());
    for (const CellFacts &cell : cells) {
        const auto found = known.find(cell.colour.toHex());
        if (found != known.end()) {
            out.push_back(found->second);
            continue;
        }
        const raster::Lab lab = raster::toLab(cell.colour);
        int best = 0;
        double bestDifference = std::numeric_limits<double>::max();
        for (size_t i = 0; i < labs.size(); ++i)
            if (const double d = raster::ciede2000(lab, labs[i]); d < bestDifference) {
                bestDifference = d;
                best = int(i);
            }
        known.emplace(cell.colour.toHex(), best);
        out.push_back(best);
    }
    return out;
}

// Builds a request from the chart settings and the session. A palette file takes precedence over
// the colour count, and a palette that cannot be read fails the whole request. The tile size is
// clamped to 1..100 mm. An unknown paper name falls back to the second entry of kChartPapers.
Result<TileChartRequest> tileChartRequest(int colours, const QString &paletteFile, double tileMm, const QString &paper,
                                          const session::Session &session)
{
    TileChartRequest request;
    if (paletteFile.isEmpty()) {
        request.reduceTo = std::clamp(colours, kMinReducedColours, kMaxReducedColours);
    } else {
        Result<std::vector<TileColour>> palette = readTilePalette(paletteFile);
        if (!palette)
            return Status::error(palette.message());
        request.palette = palette.take();
    }
    request.tileMm = std::clamp(tileMm, 1.0, 100.0);
    const ChartPaper *chosen = chartPaper(paper);
    request.paper = chosen ? *chosen : kChartPapers[1];
    // At least 1, so the divisions by cellPixels in the layout never divide by zero.
    request.cellPixels = std::max(1, int(session.grid.CellSize));
    // The canvas's grid lines lie at whole cells; the crop moved them.
    request.originX = -session.CropRect.Left;
    request.originY = -session.CropRect.Top;
    return request;
}

// Matches the name without regard to case. Returns a pointer into the static table, or null when
// nothing matches.
const ChartPaper *chartPaper(const QString &name)
{
    for (const ChartPaper &paper : kChartPapers)
        if (name.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0)
            return &paper;
    return nullptr;
}

namespace {

// --- Page layout, in millimetres from the page's top left corner ---------------------------------------

constexpr double kMargin = 10;
// Every layout size is in millimetres. Sheet converts them to device units at kDpi.
constexpr double kTitleH = 7;     // the page's title line
constexpr double kColumnMarks = 6; // the column numbers above the chart
constexpr double kRowMarks = 9;    // the row numbers left of the chart
constexpr double kFooterH = 5;
constexpr double kLegendEntryW = 30;
constexpr double kLegendRowH = 5.5;
// The resolution the PDF writer is set to. Sheet::mm converts millimetres to units of 1/kDpi inch.
constexpr int kDpi = 1200;

// How far the chart's first column (row) starts before the result's first pixel, so that the columns
// follow the grid's lines.
int leadOf(int origin, int cell)
{
    // The non-negative remainder of the grid line's offset. The outer "+ cell" and "% cell" fix
    // C++'s negative remainders. Example with cell 16: an origin of -10 gives (26 % 16 + 16) % 16
    // = 10, so the first column starts 10 pixels before pixel 0. An origin of 20 gives (-4 + 16) %
    // 16 = 12, because the lines lie at 20, 4 and -12.
    return ((cell - origin) % cell + cell) % cell;
}

// The mosaic as the chart counts it: the result and the lead before it, in whole columns and rows.
struct ChartGrid
{
    int leadX = 0, leadY = 0;
    int columns = 0, rows = 0;
};

ChartGrid chartGrid(const VectorMosaic &mosaic, const TileChartRequest &request)
{
    ChartGrid g;
    const int cell = std::max(1, request.cellPixels);
    g.leadX = leadOf(request.originX, cell);
    g.leadY = leadOf(request.originY, cell);
    // A ceiling division that includes the lead: a width of 100, a lead of 10 and a cell of 16
    // give (100 + 10 + 15) / 16 = 7 columns, covering 112 ≥ 110 pixels.
    g.columns = (mosaic.width + g.leadX + cell - 1) / cell;
    g.rows = (mosaic.height + g.leadY + cell - 1) / cell;
    return g;
}

struct Layout
{
    double pageW = 0, pageH = 0;
    // The chart box on a detail page. Its left and top edges leave room for the row and column
    // numbers.
    double areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    // The top of the legend band, which sits above the footer.
    double legendY = 0;
    int legendPerRow = 1;
    int columnsPerPage = 0; // grid cells across one page
    int rowsPerPage = 0;
    // Pages of the chart across and down. Both stay 0 when not even one tile fits the area.
    int across = 0, down = 0;
};

// Lays out one page of the given size. The legend reserves rows for every colour, so any page's
// subset of colours fits. Example, page 210 mm wide: (210 - 20) / 30 = 6 entries per row, and 14
// colours need 3 rows, 3 × 5.5 + 3 = 19.5 mm. The area is 210 - 10 - 19 = 181 mm wide, which holds
// 22 tiles of 8 mm.
Layout layoutFor(double pageW, double pageH, int colours, const TileChartRequest &request, const ChartGrid &grid)
{
    Layout l;
    l.pageW = pageW;
    l.pageH = pageH;
    l.areaX = kMargin + kRowMarks;
    l.areaY = kMargin + kTitleH + kColumnMarks;
    l.areaW = pageW - kMargin - l.areaX;
    l.legendPerRow = std::max(1, int((pageW - 2 * kMargin) / kLegendEntryW));
    const int legendRows = (std::max(1, colours) + l.legendPerRow - 1) / l.legendPerRow;
    const double legendH = legendRows * kLegendRowH + 3;
    l.legendY = pageH - kMargin - kFooterH - legendH;
    l.areaH = l.legendY - 2 - l.areaY;
    // The 1e-9 keeps an area of exactly n tiles from losing one to rounding.
    l.columnsPerPage = int(std::floor(l.areaW / request.tileMm + 1e-9));
    l.rowsPerPage = int(std::floor(l.areaH / request.tileMm + 1e-9));
    if (l.columnsPerPage > 0 && l.rowsPerPage > 0) {
        l.across = (grid.columns + l.columnsPerPage - 1) / l.columnsPerPage;
        l.down = (grid.rows + l.rowsPerPage - 1) / l.rowsPerPage;
    }
    return l;
}

// The orientation that needs fewer pages (portrait when they tie).
Layout chooseLayout(const VectorMosaic &mosaic, const TileChartRequest &request, int colours)
{
    const ChartGrid grid = chartGrid(mosaic, request);
    const Layout portrait = layoutFor(request.paper.width, request.paper.height, colours, request, grid);
    const Layout landscape = layoutFor(request.paper.height, request.paper.width, colours, request, grid);
    // A layout in which no tile fits counts as the most pages, so the other orientation wins. If
    // neither fits, portrait comes back with across = 0, because the comparison is strict.
    const auto pages = [](const Layout &l) { return l.across > 0 ? l.across * l.down : std::numeric_limits<int>::max(); };
    return pages(landscape) < pages(portrait) ? landscape : portrait;
}

QColor toColor(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

// Black or white, whichever reads better on the colour.
QColor inkOn(Rgb c)
{
    // A lightness below 55 gets white ink, otherwise black.
    return raster::toLab(c).L < 55 ? Qt::white : Qt::black;
}

// Draws in millimetres on the PDF: positions are converted with mm(), and text is shortened with
// an ellipsis to fit its box. Holds references to the writer and painter, which must outlive it.
class Sheet
{
public:
    Sheet(QPdfWriter &writer, QPainter &painter) : m_writer(writer), m_p(painter) {}

    // Millimetres to device units: 10 mm at 1200 dpi is 10 × 1200 / 25.4 ≈ 472.4.
    static double mm(double v) { return v * kDpi / 25.4; }
    static QRectF box(double x, double y, double w, double h) { return {mm(x), mm(y), mm(w), mm(h)}; }

    QPainter &painter() { return m_p; }

    QFont font(double points, bool bold = false) const
    {
        QFont f;
        // The families are tried in order; the style hint lets any sans-serif font stand in when
        // none of them is present.
        f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    void text(const QRectF &mmBox, int flags, const QString &text, double points, bool bold = false,
              const QColor &colour = Qt::black)
    {
        m_p.setFont(font(points, bold));
        m_p.setPen(colour);
        const QRectF r = box(mmBox.x(), mmBox.y(), mmBox.width(), mmBox.height());
        // The metrics are taken on the writer, so widths come in the same device units as r and
        // the ellipsis falls where the PDF draws.
        m_p.drawText(r, flags, QFontMetricsF(m_p.font(), &m_writer).elidedText(text, Qt::ElideRight, r.width()));
    }

    void swatch(const QRectF &mmBox, Rgb colour, const QString &symbol, double points)
    {
        m_p.setPen(QPen(QColor(60, 60, 60), mm(0.15)));
        m_p.setBrush(toColor(colour));
        m_p.drawRect(box(mmBox.x(), mmBox.y(), mmBox.width(), mmBox.height()));
        text(mmBox, Qt::AlignCenter, symbol, points, true, inkOn(colour));
    }

    void footer(const Layout &l, int page, int pages)
    {
        // The page number is centred in the band just above the bottom margin, 1 mm below the
        // band's top.
        text(QRectF(kMargin, l.pageH - kMargin - kFooterH + 1, l.pageW - 2 * kMargin, kFooterH - 1), Qt::AlignCenter,
             QStringLiteral("Page %1 of %2").arg(page).arg(pages), 8, false, QColor(90, 90, 90));
    }

private:
    QPdfWriter &m_writer;
    QPainter &m_p;
};

// Everything the drawing needs once: each region's path and fill, and each cell's tile.
struct Prepared
{
    // Parallel vectors indexed by region: traced regions first, then polygons, then discs. Drawing
    // follows that order, so the cells drawn over the background come out on top.
    std::vector<QPainterPath> paths;
    std::vector<Rgb> fills;
    std::vector<int> tileOfRegion; // 0 for the pixels of no cell
    // Points into mosaic.cells, so the mosaic must outlive the Prepared.
    std::vector<const CellFacts *> cellOfRegion;
};

// Resolves each region's label through the cells' ids. tileOfCell uses the same order as
// mosaic.cells, and tile numbers start at 1, hence colours[tile - 1]. A region with a positive
// label but no cell is drawn as background with its traced fill, or white when fills is shorter
// than the regions.
Prepared prepare(const VectorMosaic &mosaic, const TileChart &chart)
{
    Prepared p;
    std::unordered_map<int32_t, size_t> cellIndex;
    for (size_t i = 0; i < mosaic.cells.size(); ++i)
        cellIndex.emplace(mosaic.cells[i].id, i);
    for (size_t r = 0; r < mosaic.tracing.regions.size(); ++r) {
        const Region &region = mosaic.tracing.regions[r];
        p.paths.push_back(regionPath(mosaic.tracing, region));
        const auto found = region.label > 0 ? cellIndex.find(region.label) : cellIndex.end();
        if (found != cellIndex.end()) {
            const int tile = chart.tileOfCell[found->second];
            p.tileOfRegion.push_back(tile);
            p.fills.push_back(chart.colours[size_t(tile - 1)].colour);
            p.cellOfRegion.push_back(&mosaic.cells[found->second]);
        } else {
            p.tileOfRegion.push_back(0);
            p.fills.push_back(r < mosaic.fills.size() ? mosaic.fills[r] : raster::kWhite);
            p.cellOfRegion.push_back(nullptr);
        }
    }
    // The cells drawn over the background: the node grid's polygons, the spheres' discs.
    const auto addCell = [&](int32_t label, const QPainterPath &path) {
        const auto found = cellIndex.find(label);
        if (found == cellIndex.end())
            return;
        const int tile = chart.tileOfCell[found->second];
        p.paths.push_back(path);
        p.tileOfRegion.push_back(tile);
        p.fills.push_back(chart.colours[size_t(tile - 1)].colour);
        p.cellOfRegion.push_back(&mosaic.cells[found->second]);
    };
    for (const CellPolygon &polygon : mosaic.polygons) {
        QPainterPath path;
        path.addPolygon(polygon.outline);
        path.closeSubpath();
        addCell(polygon.label, path);
    }
    for (const Disc &disc : mosaic.discs) {
        QPainterPath path;
        path.addEllipse(disc.centre, disc.radius, disc.radius);
        addCell(disc.label, path);
    }
    return p;
}

// Draws the part `source` (result pixels) of the mosaic into `target` (millimetres); with symbols, each cell
// whose centre lies in the part gets its tile number.
void drawMosaicPart(Sheet &sheet, const Prepared &p, const QRectF &source, const QRectF &target, bool symbols,
                    double outlineMm)
{
    QPainter &painter = sheet.painter();
    painter.save();
    // Clipping keeps shapes that reach past the part from spilling into the margins and the marks.
    painter.setClipRect(Sheet::box(target.x(), target.y(), target.width(), target.height()));
    // One scale for both axes, taken from the widths. Callers build target with the source's
    // proportions.
    const double scale = Sheet::mm(target.width()) / source.width();
    painter.translate(Sheet::mm(target.x()), Sheet::mm(target.y()));
    painter.scale(scale, scale);
    // After this, drawing uses the result's pixels: source's top left lands on target's top left.
    painter.translate(-source.topLeft());
    // Shapes whose bounds miss the part, widened by a pixel, are skipped without drawing.
    const QRectF seen = source.adjusted(-1, -1, 1, 1);
    // The pen width is divided by the scale so that the outline keeps outlineMm on paper.
    const QPen outline(QColor(70, 70, 70), Sheet::mm(outlineMm) / scale);
    for (size_t r = 0; r < p.paths.size(); ++r) {
        if (!p.paths[r].controlPointRect().intersects(seen))
            continue;
        // Only tile cells get outlines, and none when outlineMm is 0, as on the cover.
        painter.setPen(p.tileOfRegion[r] > 0 && outlineMm > 0 ? outline : QPen(Qt::NoPen));
        painter.setBrush(toColor(p.fills[r]));
        painter.drawPath(p.paths[r]);
    }
    painter.restore();
    // Numbers are drawn after restore() in plain millimetre coordinates, so their size does not
    // depend on the mosaic's scale.
    if (!symbols)
        return;
    const double mmPerPixel = target.width() / source.width();
    for (size_t r = 0; r < p.paths.size(); ++r) {
        const CellFacts *cell = p.cellOfRegion[r];
        if (!cell || !source.contains(QPointF(cell->centreX, cell->centreY)))
            continue;
        // The number fits the cell: about half its side, and not smaller than can be read.
        const double sideMm = std::sqrt(double(cell->area)) * mmPerPixel;
        // Half the cell's side in points, capped at 9. For example, 256 px of area is a 16 px
        // side; at 0.5 mm per pixel that is 8 mm, half is 4 mm ≈ 11.3 pt, capped to 9. A 2.4 mm
        // side gives about 3.4 pt and gets no number.
        const double points = std::min(9.0, sideMm * 0.5 / 25.4 * 72);
        if (points < 3.5)
            continue;
        const double x = target.x() + (cell->centreX - source.x()) * mmPerPixel;
        const double y = target.y() + (cell->centreY - source.y()) * mmPerPixel;
        // The box is twice the side wide and one side tall, centred on the cell's mean centre, so
        // numbers may overrun small cells.
        sheet.text(QRectF(x - sideMm, y - sideMm / 2, 2 * sideMm, sideMm), Qt::AlignCenter,
                   QString::number(p.tileOfRegion[r]), points, false, inkOn(p.fills[r]));
    }
}

QString centimetres(double mm)
{
    return QString::number(mm / 10, 'f', 1);
}

void drawCover(Sheet &sheet, const Layout &l, const VectorMosaic &mosaic, const TileChartRequest &request,
               const TileChart &chart, const Prepared &p)
{
    // Paper per result pixel: 8 mm tiles over 16-pixel cells give 0.5 mm, so a result 400 pixels
    // wide is listed as 20.0 cm.
    const double mmPerPixel = request.tileMm / request.cellPixels;
    const double inner = l.pageW - 2 * kMargin;
    sheet.text(QRectF(kMargin, kMargin, inner, 9), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tile chart"), 18, true);
    // The counts add up to the number of cells, one tile per cell.
    const qint64 tiles = std::accumulate(chart.counts.begin(), chart.counts.end(), qint64(0));
    const QStringList facts = {
        QStringLiteral("Size: %1 x %2 tiles of %3 mm, %4 x %5 cm")
            .arg(chartGrid(mosaic, request).columns)
            .arg(chartGrid(mosaic, request).rows)
            .arg(request.tileMm, 0, 'g', 4)
            .arg(centimetres(mosaic.width * mmPerPixel), centimetres(mosaic.height * mmPerPixel)),
        QStringLiteral("Tiles: %1 in %2 colours").arg(tiles).arg(chart.colours.size()),
        QStringLiteral("Pages: %1 of %2 paper follow, %3 across and %4 down")
            .arg(chart.pagesAcross * chart.pagesDown)
            .arg(QLatin1String(request.paper.name))
            .arg(chart.pagesAcross)
            .arg(chart.pagesDown)};
    double y = kMargin + 11;
    for (const QString &line : facts) {
        sheet.text(QRectF(kMargin, y, inner, 5), Qt::AlignLeft | Qt::AlignVCenter, line, 10);
        y += 5.5;
    }

    // The colours: tile number, swatch, name, colour, count, in columns of rows.
    constexpr double kRow = 5, kColumnW = 62;
    // Table columns 62 mm wide: 190 mm holds 3, and 14 colours then take 5 rows per column, plus a
    // heading row.
    const int columns = std::max(1, int(inner / kColumnW));
    const int perColumn = int((chart.colours.size() + size_t(columns) - 1) / size_t(columns));
    const double tableH = (perColumn + 1) * kRow;
    const double tableY = l.pageH - kMargin - kFooterH - tableH - 2;

    // The mosaic in the tiles' colours, with the pages it is cut into.
    const QRectF box(kMargin, y + 3, inner, std::max(20.0, tableY - y - 8));
    // Fitted without distortion, centred across and aligned to the top of the box.
    const double scale = std::min(box.width() / mosaic.width, box.height() / mosaic.height);
    const QRectF target(box.x() + (box.width() - mosaic.width * scale) / 2, box.y(), mosaic.width * scale,
                        mosaic.height * scale);
    drawMosaicPart(sheet, p, QRectF(0, 0, mosaic.width, mosaic.height), target, false, 0);
    // Each detail page holds columnsPerPage × cellPixels result pixels. The first outline starts a
    // lead before the picture and is clipped to it.
    const double pageW = l.columnsPerPage * request.cellPixels * scale, pageH = l.rowsPerPage * request.cellPixels * scale;
    const ChartGrid grid = chartGrid(mosaic, request);
    QPainter &painter = sheet.painter();
    for (int py = 0; py < chart.pagesDown; ++py)
        for (int px = 0; px < chart.pagesAcross; ++px) {
            const QRectF page = QRectF(target.x() + px * pageW - grid.leadX * scale, target.y() + py * pageH - grid.leadY * scale,
                                       pageW, pageH)
                                    .intersected(target);
            painter.setPen(QPen(QColor(0, 0, 0, 160), Sheet::mm(0.3), Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(Sheet::box(page.x(), page.y(), page.width(), page.height()));
            // The cover is page 1, so detail pages are numbered from 2 in row order, matching the
            // footers that tileChartPdf writes.
            const QString number = QString::number(2 + py * chart.pagesAcross + px);
            painter.setPen(Qt::NoPen);
            // A translucent white patch keeps the page number readable over the mosaic.
            painter.setBrush(QColor(255, 255, 255, 200));
            painter.drawRect(Sheet::box(page.x() + 0.5, page.y() + 0.5, 7, 4.5));
            sheet.text(QRectF(page.x() + 0.5, page.y() + 0.5, 7, 4.5), Qt::AlignCenter, number, 7, true);
        }

    for (int c = 0; c < columns; ++c) {
        const double x = kMargin + c * kColumnW;
        sheet.text(QRectF(x, tableY, 10, kRow), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tile"), 8, true);
        sheet.text(QRectF(x + 10, tableY, 28, kRow), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Colour"), 8, true);
        sheet.text(QRectF(x + 38, tableY, 20, kRow), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Count"), 8, true);
    }
    for (size_t i = 0; i < chart.colours.size(); ++i) {
        const int c = int(i) / perColumn, r = int(i) % perColumn;
        const double x = kMargin + c * kColumnW, rowY = tableY + (r + 1) * kRow;
        const TileColour &tile = chart.colours[i];
        sheet.swatch(QRectF(x, rowY + 0.4, 8, kRow - 0.8), tile.colour, QString::number(i + 1), 7);
        // A reduced palette names its colours by their hex text, so the hex is added only when the
        // name differs from it.
        const QString name = tile.name == raster::hexColourText(tile.colour) ? tile.name : QStringLiteral("%1 %2").arg(tile.name, raster::hexColourText(tile.colour));
        sheet.text(QRectF(x + 10, rowY, 30, kRow), Qt::AlignLeft | Qt::AlignVCenter, name, 8);
        sheet.text(QRectF(x + 38, rowY, 20, kRow), Qt::AlignRight | Qt::AlignVCenter, QString::number(chart.counts[i]), 8);
    }
}

void drawPage(Sheet &sheet, const Layout &l, const VectorMosaic &mosaic, const TileChartRequest &request,
              const TileChart &chart, const Prepared &p, int px, int py)
{
    const double mmPerPixel = request.tileMm / request.cellPixels;
    // The page covers tile columns firstColumn to lastColumn - 1, clipped to the grid on the last
    // page across or down.
    const int firstColumn = px * l.columnsPerPage, firstRow = py * l.rowsPerPage;
    const ChartGrid grid = chartGrid(mosaic, request);
    const int lastColumn = std::min(grid.columns, firstColumn + l.columnsPerPage);
    const int lastRow = std::min(grid.rows, firstRow + l.rowsPerPage);
    // The page's part of the mosaic in the result's pixels, from its first tile's line (before the
    // picture on the first column and row of pages) to the end of its last tile or of the picture.
    const double cell = request.cellPixels;
    // Example with a lead of 10, a cell of 16, 7 columns and a width of 100: the first page starts
    // at x = -10 and is min(110, 112) = 110 pixels wide, ending at the picture's right edge.
    const QRectF source(firstColumn * cell - grid.leadX, firstRow * cell - grid.leadY,
                        std::min(double(mosaic.width + grid.leadX), lastColumn * cell) - firstColumn * cell,
                        std::min(double(mosaic.height + grid.leadY), lastRow * cell) - firstRow * cell);
    // Scaled by mmPerPixel, so each tile is tileMm on paper whatever the page.
    const QRectF target(l.areaX, l.areaY, source.width() * mmPerPixel, source.height() * mmPerPixel);

    sheet.text(QRectF(kMargin, kMargin, l.pageW - 2 * kMargin, kTitleH - 1), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tile chart, part %1 of %2: row %3 of parts, column %4; tile columns %5-%6, rows %7-%8")
                   .arg(px + py * chart.pagesAcross + 1)
                   .arg(chart.pagesAcross * chart.pagesDown)
                   .arg(py + 1)
                   .arg(px + 1)
                   .arg(firstColumn + 1)
                   .arg(lastColumn)
                   .arg(firstRow + 1)
                   .arg(lastRow),
               9, true);
    drawMosaicPart(sheet, p, source, target, true, 0.15);
    QPainter &painter = sheet.painter();
    painter.setPen(QPen(Qt::black, Sheet::mm(0.3)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(Sheet::box(target.x(), target.y(), target.width(), target.height()));

    // Column and row marks: a tick at every tile boundary, the numbers of the tiles between them (every
    // fifth when the tiles are small), counted over the whole mosaic so that the pages join.
    const int step = request.tileMm >= 6 ? 1 : 5;
    const double markPoints = std::min(7.0, request.tileMm * step * 0.45 / 25.4 * 72);
    for (int c = firstColumn; c < lastColumn; ++c) {
        const double x = target.x() + (c - firstColumn) * request.tileMm;
        painter.setPen(QPen(Qt::black, Sheet::mm(0.15)));
        painter.drawLine(QPointF(Sheet::mm(x), Sheet::mm(target.y() - 1.5)), QPointF(Sheet::mm(x), Sheet::mm(target.y())));
        // Numbers count from 1 over the whole mosaic, so a page's first column continues from the
        // page before it.
        if ((c + 1) % step == 0 || step == 1)
            sheet.text(QRectF(x + request.tileMm / 2 - 5, target.y() - kColumnMarks, 10, kColumnMarks - 1.5),
                       Qt::AlignHCenter | Qt::AlignBottom, QString::number(c + 1), markPoints);
    }
    for (int r = firstRow; r < lastRow; ++r) {
        const double y = target.y() + (r - firstRow) * request.tileMm;
        painter.setPen(QPen(Qt::black, Sheet::mm(0.15)));
        painter.drawLine(QPointF(Sheet::mm(target.x() - 1.5), Sheet::mm(y)), QPointF(Sheet::mm(target.x()), Sheet::mm(y)));
        if ((r + 1) % step == 0 || step == 1)
            sheet.text(QRectF(kMargin, y + request.tileMm / 2 - 3, kRowMarks - 2, 6), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(r + 1), markPoints);
    }

    // The legend: the tiles this page uses.
    std::vector<bool> used(chart.colours.size() + 1, false);
    for (size_t r = 0; r < p.paths.size(); ++r)
        if (p.tileOfRegion[r] > 0 && p.paths[r].controlPointRect().intersects(source))
            used[size_t(p.tileOfRegion[r])] = true;
    int entry = 0;
    for (size_t t = 1; t < used.size(); ++t) {
        if (!used[t])
            continue;
        // Entries run in tile-number order and wrap after legendPerRow. layoutFor reserved rows
        // for every colour, so they never run into the footer.
        const double x = kMargin + (entry % l.legendPerRow) * kLegendEntryW;
        const double y = l.legendY + 2 + (entry / l.legendPerRow) * kLegendRowH;
        const TileColour &tile = chart.colours[t - 1];
        sheet.swatch(QRectF(x, y, 7, kLegendRowH - 1), tile.colour, QString::number(t), 6.5);
        sheet.text(QRectF(x + 8, y, kLegendEntryW - 9, kLegendRowH - 1), Qt::AlignLeft | Qt::AlignVCenter, tile.name, 6.5);
        ++entry;
    }
}

} // namespace

// Checks the mosaic and request, chooses the palette and each cell's tile, then numbers the
// colours that are used. A reduced palette is numbered by count, largest first; stable_sort keeps
// ties in centre order. A listed palette keeps its order and drops unused colours. For example,
// counts {5, 0, 9} number index 2 as 1 and index 0 as 2 when reduced, but 0 as 1 and 2 as 2 from a
// list.
Result<TileChart> planTileChart(const VectorMosaic &mosaic, const TileChartRequest &request)
{
    if (mosaic.cells.empty() || mosaic.width <= 0 || mosaic.height <= 0)
        return Status::error(QStringLiteral("the mosaic has no cells to lay as tiles"));
    if (!mosaic.pieces.empty())
        return Status::error(QStringLiteral("the broken glass is made of picture pieces, not of tiles of one colour"));
    if (!(request.tileMm > 0) || request.cellPixels <= 0)
        return Status::error(QStringLiteral("the tile size must be above 0"));
    const std::vector<TileColour> palette =
        request.reduceTo > 0 ? reducedPalette(mosaic.cells, request.reduceTo) : request.palette;
    if (palette.empty())
        return Status::error(QStringLiteral("there are no tile colours to lay the mosaic in"));
    // These are 0-based palette indices; below they become tile numbers from 1.
    const std::vector<int> nearest = nearestTiles(mosaic.cells, palette);

    // Numbers for the colours that are used: by count for a reduced palette, in the list's order otherwise.
    std::vector<qint64> counts(palette.size(), 0);
    for (const int t : nearest)
        ++counts[size_t(t)];
    std::vector<size_t> order;
    for (size_t i = 0; i < palette.size(); ++i)
        if (counts[i] > 0)
            order.push_back(i);
    if (request.reduceTo > 0)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    TileChart chart;
    std::vector<int> number(palette.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        number[order[k]] = int(k + 1);
        chart.colours.push_back(palette[order[k]]);
        chart.counts.push_back(counts[order[k]]);
    }
    for (const int t : nearest)
        chart.tileOfCell.push_back(number[size_t(t)]);

    // The layout depends on the final colour count through the legend's height, so it is chosen
    // only after the numbering.
    const Layout l = chooseLayout(mosaic, request, int(chart.colours.size()));
    // Either way, a tile larger than the page's area leaves across at 0.
    if (l.across <= 0 || l.down <= 0)
        return Status::error(QStringLiteral("a tile of %1 mm does not fit on a page of %2")
                                 .arg(request.tileMm, 0, 'g', 4)
                                 .arg(QLatin1String(request.paper.name)));
    chart.pagesAcross = l.across;
    chart.pagesDown = l.down;
    // A chart is for laying by hand; thousands of pages are a mistake in the tile size.
    constexpr int kMaxPages = 2000;
    if (chart.pages() > kMaxPages)
        return Status::error(QStringLiteral("the chart would have %1 pages (more than %2): choose a smaller tile size "
                                            "or a larger paper")
                                 .arg(qint64(l.across) * l.down + 1)
                                 .arg(kMaxPages));
    return chart;
}

Result<QByteArray> tileChartPdf(const VectorMosaic &mosaic, const TileChartRequest &request, const TileChart &chart)
{
    // Recomputes the layout from the same inputs as planTileChart. A chart planned for another
    // mosaic, request or colour count is refused, not drawn out of step.
    const Layout l = chooseLayout(mosaic, request, int(chart.colours.size()));
    if (l.across != chart.pagesAcross || l.down != chart.pagesDown || chart.tileOfCell.size() != mosaic.cells.size())
        return Status::error(QStringLiteral("the chart does not belong to this mosaic"));
    const Prepared p = prepare(mosaic, chart);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        // The paper keeps its portrait size and the orientation comes from the layout. The margins
        // are zero because every position, kMargin included, is measured from the page's corner.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(request.paper.width, request.paper.height), QPageSize::Millimeter),
                                         l.pageW > l.pageH ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Tile chart"));
        writer.setCreator(QStringLiteral("Trevoglyn"));
        QPainter painter;
        if (!painter.begin(&writer))
            return Status::error(QStringLiteral("the PDF document could not be started"));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        Sheet sheet(writer, painter);
        const int pages = chart.pages();
        // The cover goes on the first page, which the writer already holds; each detail page
        // starts with newPage().
        drawCover(sheet, l, mosaic, request, chart, p);
        sheet.footer(l, 1, pages);
        bool ok = true;
        for (int py = 0; py < chart.pagesDown && ok; ++py)
            for (int px = 0; px < chart.pagesAcross && ok; ++px) {
                // A failed newPage stops both loops, and the failure is reported after the painter
                // is ended.
                ok = writer.newPage();
                if (!ok)
                    break;
                drawPage(sheet, l, mosaic, request, chart, p, px, py);
                sheet.footer(l, 2 + py * chart.pagesAcross + px, pages);
            }
        if (!painter.end() || !ok)
            return Status::error(QStringLiteral("the PDF document could not be drawn"));
    }
    return bytes;
}

} // namespace tg::vector
