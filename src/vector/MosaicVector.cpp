#include "vector/MosaicVector.h"

#include "geometry/Generators.h"
#include "pipeline/ColourMatching.h"
#include "raster/HexColour.h"
#include "raster/Numbers.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tg::vector {

namespace {

// Corners as SVG path data: the first absolute, the others relative (h and v where they can be).
void appendPoints(QByteArray &out, const std::vector<QPoint> &points, bool close)
{
    for (size_t k = 0; k < points.size(); ++k) {
        if (k == 0) {
            out += 'M' + QByteArray::number(points[0].x()) + ' ' + QByteArray::number(points[0].y());
            continue;
        }
        const int dx = points[k].x() - points[k - 1].x(), dy = points[k].y() - points[k - 1].y();
        if (dy == 0)
            out += 'h' + QByteArray::number(dx);
        else if (dx == 0)
            out += 'v' + QByteArray::number(dy);
        else
            out += 'l' + QByteArray::number(dx) + ' ' + QByteArray::number(dy);
    }
    if (close)
        out += 'z';
}

// The rings of a region as SVG path data.
void appendPathData(QByteArray &out, const Tracing &tracing, const Region &region)
{
    for (const Ring &ring : region.rings)
        if (const std::vector<QPoint> points = tracing.ringPoints(ring); points.size() >= 3)
            appendPoints(out, points, true);
}

// The facts of every cell (label > 0) of the map in one pass, in the order of the labels.
std::vector<CellFacts> cellFacts(const session::CellMap &cells)
{
    std::vector<CellFacts> facts;
    if (cells.labels.empty())
        return facts;
    const int32_t top = std::max<int32_t>(0, *std::max_element(cells.labels.begin(), cells.labels.end()));
    struct Sums
    {
        qint64 area = 0;
        double x = 0, y = 0;
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    };
    std::vector<Sums> sums(size_t(top) + 1);
    // A run of one label along a row at a time: the pixel centres x + 0.5 of a run [x0, x1) add up to
    // (x1 - x0) * (x0 + x1) / 2.
    for (int y = 0; y < cells.height; ++y) {
        const int32_t *row = cells.labels.data() + size_t(y) * size_t(cells.width);
        for (int x0 = 0; x0 < cells.width;) {
            const int32_t label = row[x0];
            int x1 = x0 + 1;
            while (x1 < cells.width && row[x1] == label)
                ++x1;
            if (label > 0) {
                Sums &s = sums[size_t(label)];
                const int n = x1 - x0;
                s.area += n;
                s.x += n * (double(x0) + double(x1)) / 2;
                s.y += n * (y + 0.5);
                s.left = std::min(s.left, x0);
                s.top = std::min(s.top, y);
                s.right = std::max(s.right, x1);
                s.bottom = std::max(s.bottom, y + 1);
            }
            x0 = x1;
        }
    }
    for (int32_t label = 1; label <= top; ++label) {
        const Sums &s = sums[size_t(label)];
        if (s.area == 0)
            continue;
        const raster::Rgb colour = size_t(label) < cells.colours.size() ? cells.colours[size_t(label)] : raster::kWhite;
        facts.push_back({label, colour, s.area, s.x / s.area, s.y / s.area, s.left, s.top, s.right, s.bottom});
    }
    return facts;
}


// Which pieces of a broken glass show at all: a piece that later ones cover whole is not a cell.
std::vector<bool> visiblePieces(const VectorMosaic &mosaic)
{
    std::vector<bool> visible(mosaic.pieces.size() + 1, false);
    for (const CellFacts &cell : mosaic.cells)
        if (cell.id > 0 && size_t(cell.id) < visible.size())
            visible[size_t(cell.id)] = true;
    return visible;
}

QByteArray pngData(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 8);
}

// The shadow as a picture: black, of the shadow's strength.
QImage shadowPicture(const QImage &strength)
{
    QImage out(strength.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < strength.height(); ++y) {
        const uchar *a = strength.constScanLine(y);
        auto *p = reinterpret_cast<uint32_t *>(out.scanLine(y));
        for (int x = 0; x < strength.width(); ++x)
            p[x] = uint32_t(a[x]) << 24;
    }
    return out;
}

// Broken glass: white paper, then every piece in the order it was laid: its shadow (a blurred copy of its
// outline), then its picture under a clip path of its outline, turned about its centre.
void appendGlass(QByteArray &out, const VectorMosaic &mosaic)
{
    const std::vector<bool> visible = visiblePieces(mosaic);
    // The outline of a piece as the pieces are laid: a turned piece is sampled bilinearly, which reaches half
    // a pixel beyond its edge. One clip path for each size of piece, in the piece's own coordinates.
    const auto clipId = [](QSize size) { return "piece" + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()); };
    out += "<defs>\n";
    std::vector<QSize> sizes;
    std::vector<int> radii;
    for (const geometry::LaidPiece &laid : mosaic.pieces) {
        if (!laid.shadow.isNull() && laid.shadowRadius > 0 && std::find(radii.begin(), radii.end(), laid.shadowRadius) == radii.end())
            radii.push_back(laid.shadowRadius);
        if (std::find(sizes.begin(), sizes.end(), laid.picture.size()) == sizes.end())
            sizes.push_back(laid.picture.size());
    }
    for (const QSize size : sizes)
        out += "<clipPath id=\"" + clipId(size) + "\"><rect x=\"" + number(-size.width() / 2.0 - 0.5) + "\" y=\"" +
               number(-size.height() / 2.0 - 0.5) + "\" width=\"" + QByteArray::number(size.width() + 1) + "\" height=\"" +
               QByteArray::number(size.height() + 1) + "\"/></clipPath>\n";
    for (const int radius : radii)
        out += "<filter id=\"shade" + QByteArray::number(radius) +
               "\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feGaussianBlur stdDeviation=\"" +
               number(radius / 2.0) + "\"/></filter>\n";
    out += "</defs>\n<rect id=\"paper\" width=\"" + QByteArray::number(mosaic.width) + "\" height=\"" +
           QByteArray::number(mosaic.height) + "\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < mosaic.pieces.size(); ++k) {
        if (!visible[k + 1])
            continue;
        const geometry::LaidPiece &laid = mosaic.pieces[k];
        const double w = laid.picture.width(), h = laid.picture.height();
        const QByteArray place = "translate(" + number(laid.centre.x()) + ' ' + number(laid.centre.y()) + ") rotate(" +
                                 number(-laid.degrees) + ')';
        const QByteArray box = "x=\"" + number(-w / 2) + "\" y=\"" + number(-h / 2) + "\" width=\"" + number(w) +
                               "\" height=\"" + number(h) + '"';
        out += "<g id=\"" + regionId(int32_t(k + 1)).toLatin1() + "\">";
        if (!laid.shadow.isNull()) {
            if (laid.masked || laid.shadowRadius <= 0) {
                // A mask's outline is no rectangle: its shadow goes as the picture it is.
                out += "<image x=\"" + QByteArray::number(laid.shadowAt.x()) + "\" y=\"" +
                       QByteArray::number(laid.shadowAt.y()) + "\" width=\"" + QByteArray::number(laid.shadow.width()) +
                       "\" height=\"" + QByteArray::number(laid.shadow.height()) + "\" href=\"" +
                       pngData(shadowPicture(laid.shadow)) + "\"/>";
            } else {
                out += "<g filter=\"url(#shade" + QByteArray::number(laid.shadowRadius) + ")\"><rect " + box +
                       " transform=\"translate(" + QByteArray::number(laid.shadowOffset.x()) + ' ' +
                       QByteArray::number(laid.shadowOffset.y()) + ") " + place + "\" fill=\"#000000\"/></g>";
            }
        }
        out += "<image " + box + " transform=\"" + place +
               "\" clip-path=\"url(#" + clipId(laid.picture.size()) + ")\" preserveAspectRatio=\"none\" href=\"" + pngData(laid.picture) + "\"/></g>\n";
    }
}

// The node at (i, j) in the result's pixels: the lines between nodes run through pixel centres.
QPointF nodeOf(const session::Session &session, int i, int j)
{
    const session::GridState &g = session.grid;
    return QPointF(roundEven(g.NodeX(i, j)) - session.CropRect.Left + 0.5, roundEven(g.NodeY(i, j)) - session.CropRect.Top + 0.5);
}

// Path data of a polygon (or an open line) whose corners lie on pixel centres, drawn under a shift of half
// a pixel: whole numbers.
void appendCentredPolygon(QByteArray &out, const QPolygonF &polygon, bool close = true)
{
    std::vector<QPoint> points;
    points.reserve(size_t(polygon.size()));
    for (const QPointF &p : polygon)
        points.emplace_back(int(std::floor(p.x())), int(std::floor(p.y())));
    appendPoints(out, points, close);
}

/**
 * The cells of a node grid (pinch and blow, the tubes) as the quadrilaterals of their nodes, by label: the
 * generator records quad (i, j) for i, j = 2..N in that order as cell list entries 1, 2, ..., which the
 * colour matching labels 2, 3, .... Nothing when the grid is not that (the seeds do not match) or when a
 * cell's pixels do not lie where its quad does (a grid folded by strong bending): it is traced instead.
 */
std::optional<std::vector<QPolygonF>> nodeQuads(const session::Session &session)
{
    const session::GridState &g = session.grid;
    const int N = g.NodeCountX;
    if (N < 2 || g.NodeCountY != N || g.NodeX.side() <= N || g.cells.Top != (N - 1) * (N - 1))
        return std::nullopt;
    std::vector<QPolygonF> quads(size_t(g.cells.Top) + 2);
    int entry = 0;
    for (int i = 2; i <= N; ++i)
        for (int j = 2; j <= N; ++j) {
            ++entry;
            const int seedX = roundEven(g.CellSeedX(i, j)) - session.CropRect.Left;
            const int seedY = roundEven(g.CellSeedY(i, j)) - session.CropRect.Top;
            if (g.cells.X[size_t(entry)] != seedX || g.cells.Y[size_t(entry)] != seedY)
                return std::nullopt;
            quads[size_t(entry) + 1] = QPolygonF({nodeOf(session, i - 1, j - 1), nodeOf(session, i, j - 1),
                                                  nodeOf(session, i, j), nodeOf(session, i - 1, j)});
        }
    return quads;
}

// Whether every cell's pixels fill the box of its polygon (within the picture) to a pixel or two.
bool polygonsFitCells(const VectorMosaic &mosaic)
{
    if (mosaic.polygons.size() != mosaic.cells.size())
        return false;
    const QRectF picture(0, 0, mosaic.width, mosaic.height);
    for (size_t k = 0; k < mosaic.cells.size(); ++k) {
        const CellFacts &cell = mosaic.cells[k];
        const QRectF box = mosaic.polygons[k].outline.boundingRect().intersected(picture);
        constexpr double kSlack = 2.5;
        if (mosaic.polygons[k].label != cell.id || std::abs(box.left() - cell.left) > kSlack ||
            std::abs(box.top() - cell.top) > kSlack || std::abs(box.right() - cell.right) > kSlack ||
            std::abs(box.bottom() - cell.bottom) > kSlack)
            return false;
    }
    return true;
}

// The node grid's lines as the run draws them when they show: black with "Show grid", white with
// "White grid"; none otherwise (the cells then close over them).
GridStrokes gridStrokes(const session::Session &session)
{
    GridStrokes strokes;
    const bool shown = session.controls.checked(QStringLiteral("GridShow"));
    const bool white = session.controls.checked(QStringLiteral("WhiteGrid")) && session.controls.checked(QStringLiteral("PatternColors"));
    if (!shown && !white)
        return strokes;
    strokes.colour = shown && !white ? raster::kBlack : raster::kWhite;
    strokes.width = std::max(1, session.resultPenWidth);
    const int N = session.grid.NodeCountX;
    for (int i = 2; i <= N; ++i)
        for (int j = 2; j <= N; ++j) {
            strokes.lines.emplace_back(nodeOf(session, i, j - 1), nodeOf(session, i, j));
            strokes.lines.emplace_back(nodeOf(session, i - 1, j), nodeOf(session, i, j));
        }
    // The canvas's outline closes the outer row and column.
    const double left = -session.CropRect.Left + 0.5, top = -session.CropRect.Top + 0.5;
    const double right = left + session.grid.CanvasWidth - 1, bottom = top + session.grid.CanvasHeight - 1;
    strokes.lines.emplace_back(left, top, right, top);
    strokes.lines.emplace_back(right, top, right, bottom);
    strokes.lines.emplace_back(right, bottom, left, bottom);
    strokes.lines.emplace_back(left, bottom, left, top);
    return strokes;
}

} // namespace

QPainterPath regionPath(const Tracing &tracing, const Region &region)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const Ring &ring : region.rings) {
        const std::vector<QPoint> points = tracing.ringPoints(ring);
        if (points.size() < 3)
            continue;
        path.moveTo(points[0]);
        for (size_t k = 1; k < points.size(); ++k)
            path.lineTo(points[k]);
        path.closeSubpath();
    }
    return path;
}

QString regionId(int32_t label)
{
    return label > 0 ? QStringLiteral("c%1").arg(label) : QStringLiteral("lines%1").arg(kFirstPlainLabel - label + 1);
}

VectorMosaic traceMosaic(const session::CellMap &cells, const raster::Picture &result, double tolerance,
                         const std::vector<Disc> *discs, const std::vector<QPolygonF> *polygons)
{
    VectorMosaic mosaic;
    mosaic.width = cells.width;
    mosaic.height = cells.height;
    if (cells.isEmpty())
        return mosaic;

    // The pixels of no cell become regions of their colour in the result (black grid lines, white space);
    // past kMaxPlainColours colours (effects that paint them) the rest share one region of their mean.
    constexpr int kMaxPlainColours = 256;
    const bool sameSize = result.width() == cells.width && result.height() == cells.height;
    LabelMap map;
    map.width = cells.width;
    map.height = cells.height;
    map.labels.resize(cells.labels.size());
    std::unordered_map<uint32_t, int32_t> plainLabels;
    std::vector<raster::Rgb> plainColours;
    std::vector<qint64> plainCounts(kMaxPlainColours + 1, 0);
    uint64_t rest[4] = {0, 0, 0, 0};
    for (int y = 0; y < cells.height; ++y) {
        const int32_t *from = cells.labels.data() + size_t(y) * size_t(cells.width);
        int32_t *to = map.labels.data() + size_t(y) * size_t(cells.width);
        for (int x = 0; x < cells.width; ++x) {
            int32_t label = from[x];
            if (label <= 0) {
                const raster::Rgb c = sameSize ? result.pixel(x, y) : raster::kWhite;
                const auto found = plainLabels.find(c.toHex());
                if (found != plainLabels.end()) {
                    label = found->second;
                } else if (int(plainColours.size()) < kMaxPlainColours) {
                    label = kFirstPlainLabel - int32_t(plainColours.size());
                    plainLabels.emplace(c.toHex(), label);
                    plainColours.push_back(c);
                } else {
                    label = kFirstPlainLabel - kMaxPlainColours;
                    rest[0] += c.r;
                    rest[1] += c.g;
                    rest[2] += c.b;
                    ++rest[3];
                }
                ++plainCounts[size_t(kFirstPlainLabel - label)];
            }
            to[x] = label;
        }
    }

    const auto colourOf = [&](int32_t label) {
        if (label > 0)
            return size_t(label) < cells.colours.size() ? cells.colours[size_t(label)] : raster::kWhite;
        const int index = kFirstPlainLabel - label;
        if (index < int(plainColours.size()))
            return plainColours[size_t(index)];
        const uint64_t n = std::max<uint64_t>(1, rest[3]);
        return raster::Rgb{uint8_t((rest[0] + n / 2) / n), uint8_t((rest[1] + n / 2) / n), uint8_t((rest[2] + n / 2) / n)};
    };
    mosaic.cells = cellFacts(cells);

    if ((discs || polygons) && plainColours.empty())
        plainColours.push_back(raster::kWhite); // the background under the shapes, though none of it shows
    if (discs || polygons) {
        // The discs and polygons lie over the background: their pixels go to its commonest colour, and
        // the shapes are drawn over it in the order they were painted.
        const auto common = int32_t(std::max_element(plainCounts.begin(), plainCounts.end()) - plainCounts.begin());
        for (int32_t &label : map.labels)
            if (label > 0)
                label = kFirstPlainLabel - common;
        for (const CellFacts &cell : mosaic.cells) {
            if (discs && size_t(cell.id) < discs->size() && (*discs)[size_t(cell.id)].radius > 0) {
                Disc disc = (*discs)[size_t(cell.id)];
                disc.label = cell.id;
                disc.fill = cell.colour;
                mosaic.discs.push_back(disc);
            }
            if (polygons && size_t(cell.id) < polygons->size() && !(*polygons)[size_t(cell.id)].isEmpty())
                mosaic.polygons.push_back({cell.id, (*polygons)[size_t(cell.id)], cell.colour});
        }
    }

    // Grid lines and the space around spheres keep their pixel outline.
    mosaic.tracing = traceLabels(map, tolerance, 1);
    for (const Region &region : mosaic.tracing.regions)
        mosaic.fills.push_back(colourOf(region.label));
    return mosaic;
}

VectorMosaic glassMosaic(const session::CellMap &cells, const geometry::GlassLaying &laying)
{
    VectorMosaic mosaic;
    mosaic.width = cells.width;
    mosaic.height = cells.height;
    mosaic.cells = cellFacts(cells);
    mosaic.pieces = laying.pieces;
    return mosaic;
}


VectorMosaic shapesOfRun(const session::Session &session, QStringList *leftOut)
{
    const int code = session.grid.GeometryType;
    if (leftOut && code != 12 && code != 13) {
        // The smart grid and the broken glass paint their own result, without these.
        const std::pair<const char *, const char *> effects[] = {{"Blending", "blending"},
                                                                 {"AutoAlias", "anti-alias"},
                                                                 {"ApplyShade", "tube shade"},
                                                                 {"ApplyMask", "mask"},
                                                                 {"GlassFX", "glass overlay"}};
        for (const auto &[control, name] : effects)
            if (session.controls.checked(QString::fromLatin1(control)))
                *leftOut << QString::fromLatin1(name);
    }
    if (session.cellMap.isEmpty())
        return {};
    if (code == 13)
        return glassMosaic(session.cellMap, geometry::glassLaying(session));
    // The spheres are circles over the background, which keeps its pixel outline; the smart grid's blocks
    // are rectangles already.
    if (code == 6 || code == 7) {
        std::vector<Disc> discs;
        for (const pipeline::SphereDiscs::Disc &d : pipeline::sphereDiscs(session).discs)
            discs.push_back({0, d.centre, d.radius, raster::kWhite});
        if (!discs.empty())
            return traceMosaic(session.cellMap, session.ResultBitmap, 0.0, &discs);
    }
    if (geometry::isNodeGridGeometry(code))
        if (const auto quads = nodeQuads(session)) {
            VectorMosaic mosaic = traceMosaic(session.cellMap, session.ResultBitmap, 0.0, nullptr, &*quads);
            if (polygonsFitCells(mosaic)) {
                mosaic.grid = gridStrokes(session);
                return mosaic;
            }
        }
    return traceMosaic(session.cellMap, session.ResultBitmap, code == 6 || code == 7 || code == 12 ? 0.0 : kTraceTolerance);
}

QSizeF runPaperMm(const session::Session &session)
{
    const int paper = std::clamp(session.controls.intValue(QStringLiteral("PaperBox")), 0,
                                 int(std::size(session::kPaperSizes)) - 1);
    const auto mm = [](int pixels) { return pixels / 150.0 * 25.4; }; // the sizes are at 150 pixels an inch
    return QSizeF(mm(session::kPaperSizes[paper].shortSide), mm(session::kPaperSizes[paper].longSide));
}

QByteArray mosaicSvg(const VectorMosaic &mosaic)
{
    QByteArray out;
    out.reserve(int(mosaic.tracing.chains.size()) * 40 + 256);
    const QByteArray w = QByteArray::number(mosaic.width), h = QByteArray::number(mosaic.height);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           ' ' + h + "\">\n";
    if (!mosaic.pieces.empty()) {
        appendGlass(out, mosaic);
        out += "</svg>\n";
        return out;
    }
    // Neighbours share their boundaries exactly; drawn without smoothing they show no seam between them.
    out += "<g fill-rule=\"evenodd\" shape-rendering=\"crispEdges\" stroke=\"none\">\n";
    for (size_t r = 0; r < mosaic.tracing.regions.size(); ++r) {
        const Region &region = mosaic.tracing.regions[r];
        out += "<path id=\"" + regionId(region.label).toLatin1() + "\" fill=\"" +
               raster::hexColourText(mosaic.fills[r]).toLatin1() + "\" d=\"";
        appendPathData(out, mosaic.tracing, region);
        out += "\"/>\n";
    }
    // The node grid's cells and lines join pixel centres: whole numbers under a shift of half a pixel.
    if (!mosaic.polygons.empty() || !mosaic.grid.lines.empty())
        out += "<g transform=\"translate(0.5 0.5)\">\n";
    for (const CellPolygon &polygon : mosaic.polygons) {
        out += "<path id=\"" + regionId(polygon.label).toLatin1() + "\" fill=\"" + raster::hexColourText(polygon.fill).toLatin1() + "\" d=\"";
        appendCentredPolygon(out, polygon.outline);
        out += "\"/>\n";
    }
    if (!mosaic.grid.lines.empty()) {
        out += "<path id=\"grid\" fill=\"none\" stroke=\"" + raster::hexColourText(mosaic.grid.colour).toLatin1() + "\" stroke-width=\"" +
               number(mosaic.grid.width) + "\" stroke-linecap=\"square\" d=\"";
        for (const QLineF &line : mosaic.grid.lines)
            appendCentredPolygon(out, QPolygonF({line.p1(), line.p2()}), false);
        out += "\"/>\n";
    }
    if (!mosaic.polygons.empty() || !mosaic.grid.lines.empty())
        out += "</g>\n";
    for (const Disc &disc : mosaic.discs)
        out += "<circle id=\"" + regionId(disc.label).toLatin1() + "\" cx=\"" + number(disc.centre.x()) + "\" cy=\"" +
               number(disc.centre.y()) + "\" r=\"" + number(disc.radius) + "\" fill=\"" + raster::hexColourText(disc.fill).toLatin1() +
               "\"/>\n";
    out += "</g>\n</svg>\n";
    return out;
}

Result<QByteArray> mosaicPdf(const VectorMosaic &mosaic, QSizeF pageMm)
{
    if (mosaic.width <= 0 || mosaic.height <= 0)
        return Status::error(QStringLiteral("there is no mosaic to write"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Trevoglyn"));
        const bool landscape = mosaic.width > mosaic.height;
        const QSizeF page = landscape == (pageMm.width() > pageMm.height()) ? pageMm : pageMm.transposed();
        writer.setPageSize(QPageSize(page, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(600);
        QPainter painter;
        if (!painter.begin(&writer))
            return Status::error(QStringLiteral("the PDF could not be started"));
        const double scale = std::min(writer.width() / double(mosaic.width), writer.height() / double(mosaic.height));
        painter.translate((writer.width() - mosaic.width * scale) / 2, (writer.height() - mosaic.height * scale) / 2);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!mosaic.pieces.empty()) {
            // Broken glass: the pieces and their shadows as pictures on white paper.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.fillRect(QRectF(0, 0, mosaic.width, mosaic.height), Qt::white);
            const std::vector<bool> visible = visiblePieces(mosaic);
            for (size_t k = 0; k < mosaic.pieces.size(); ++k) {
                if (!visible[k + 1])
                    continue;
                const geometry::LaidPiece &laid = mosaic.pieces[k];
                if (!laid.shadow.isNull())
                    painter.drawImage(laid.shadowAt, shadowPicture(laid.shadow));
                painter.save();
                painter.translate(laid.centre);
                painter.rotate(-laid.degrees);
                const QSizeF size = laid.picture.size();
                painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), laid.picture);
                painter.restore();
            }
        }
        for (size_t r = 0; r < mosaic.tracing.regions.size(); ++r) {
            const QColor colour(mosaic.fills[r].r, mosaic.fills[r].g, mosaic.fills[r].b);
            const QPainterPath path = regionPath(mosaic.tracing, mosaic.tracing.regions[r]);
            painter.fillPath(path, colour);
            // A hairline of the same colour hides the seam a viewer's smoothing leaves between neighbours.
            painter.strokePath(path, QPen(colour, 0.5));
        }
        for (const CellPolygon &polygon : mosaic.polygons) {
            const QColor colour(polygon.fill.r, polygon.fill.g, polygon.fill.b);
            QPainterPath path;
            path.addPolygon(polygon.outline);
            path.closeSubpath();
            painter.fillPath(path, colour);
            painter.strokePath(path, QPen(colour, 0.5));
        }
        if (!mosaic.grid.lines.empty()) {
            painter.setPen(QPen(QColor(mosaic.grid.colour.r, mosaic.grid.colour.g, mosaic.grid.colour.b), mosaic.grid.width,
                                Qt::SolidLine, Qt::SquareCap));
            painter.drawLines(mosaic.grid.lines.data(), int(mosaic.grid.lines.size()));
        }
        painter.setPen(Qt::NoPen);
        for (const Disc &disc : mosaic.discs) {
            painter.setBrush(QColor(disc.fill.r, disc.fill.g, disc.fill.b));
            painter.drawEllipse(disc.centre, disc.radius, disc.radius);
        }
        if (!painter.end())
            return Status::error(QStringLiteral("the PDF could not be finished"));
    }
    return bytes;
}

QByteArray cellTableCsv(const VectorMosaic &mosaic, const std::vector<int> *tiles)
{
    if (tiles && tiles->size() != mosaic.cells.size())
        tiles = nullptr;
    QByteArray out = tiles ? "id,colour,area,centre_x,centre_y,left,top,right,bottom,tile\n"
                           : "id,colour,area,centre_x,centre_y,left,top,right,bottom\n";
    for (size_t i = 0; i < mosaic.cells.size(); ++i) {
        const CellFacts &c = mosaic.cells[i];
        out += regionId(c.id).toLatin1() + ',' + raster::hexColourText(c.colour).toLatin1() + ',' + QByteArray::number(c.area) +
               ',' + QByteArray::number(c.centreX, 'f', 2) + ',' + QByteArray::number(c.centreY, 'f', 2) + ',' +
               QByteArray::number(c.left) + ',' + QByteArray::number(c.top) + ',' + QByteArray::number(c.right) +
               ',' + QByteArray::number(c.bottom);
        if (tiles)
            out += ',' + QByteArray::number((*tiles)[i]);
        out += '\n';
    }
    return out;
}

} // namespace tg::vector
