#include "vector/MosaicVector.h"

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

QString hexColour(raster::Rgb c)
{
    return QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b);
}

// The rings of a region as SVG path data: the first corner absolute, the others relative.
void appendPathData(QByteArray &out, const Tracing &tracing, const Region &region)
{
    for (const Ring &ring : region.rings) {
        const std::vector<QPoint> points = tracing.ringPoints(ring);
        if (points.size() < 3)
            continue;
        out += 'M';
        out += QByteArray::number(points[0].x());
        out += ' ';
        out += QByteArray::number(points[0].y());
        for (size_t k = 1; k < points.size(); ++k) {
            const int dx = points[k].x() - points[k - 1].x(), dy = points[k].y() - points[k - 1].y();
            if (dy == 0) {
                out += 'h';
                out += QByteArray::number(dx);
            } else if (dx == 0) {
                out += 'v';
                out += QByteArray::number(dy);
            } else {
                out += 'l';
                out += QByteArray::number(dx);
                out += ' ';
                out += QByteArray::number(dy);
            }
        }
        out += 'z';
    }
}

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

} // namespace

QString regionId(int32_t label)
{
    return label > 0 ? QStringLiteral("c%1").arg(label) : QStringLiteral("lines%1").arg(kFirstPlainLabel - label + 1);
}

VectorMosaic traceMosaic(const session::CellMap &cells, const raster::Picture &result, double tolerance)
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
    LabelMap map(cells.width, cells.height);
    map.labels = cells.labels;
    std::unordered_map<uint32_t, int32_t> plainLabels;
    std::vector<raster::Rgb> plainColours;
    uint64_t rest[4] = {0, 0, 0, 0};
    for (int y = 0; y < cells.height; ++y)
        for (int x = 0; x < cells.width; ++x) {
            int32_t &label = map.at(x, y);
            if (label > 0)
                continue;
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
        }

    // The cells' facts in one pass.
    const int32_t top = std::max<int32_t>(0, *std::max_element(cells.labels.begin(), cells.labels.end()));
    struct Sums
    {
        qint64 area = 0;
        double x = 0, y = 0;
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    };
    std::vector<Sums> sums(size_t(top) + 1);
    for (int y = 0; y < cells.height; ++y)
        for (int x = 0; x < cells.width; ++x) {
            const int32_t label = cells.at(x, y);
            if (label <= 0)
                continue;
            Sums &s = sums[size_t(label)];
            ++s.area;
            s.x += x + 0.5;
            s.y += y + 0.5;
            s.left = std::min(s.left, x);
            s.top = std::min(s.top, y);
            s.right = std::max(s.right, x + 1);
            s.bottom = std::max(s.bottom, y + 1);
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
    for (int32_t label = 1; label <= top; ++label) {
        const Sums &s = sums[size_t(label)];
        if (s.area == 0)
            continue;
        mosaic.cells.push_back({label, colourOf(label), s.area, s.x / s.area, s.y / s.area, s.left, s.top, s.right,
                                s.bottom});
    }

    // Grid lines and the space around spheres keep their pixel outline.
    mosaic.tracing = traceLabels(map, tolerance, 1);
    for (const Region &region : mosaic.tracing.regions)
        mosaic.fills.push_back(colourOf(region.label));
    return mosaic;
}

QByteArray mosaicSvg(const VectorMosaic &mosaic)
{
    QByteArray out;
    out.reserve(int(mosaic.tracing.chains.size()) * 40 + 256);
    const QByteArray w = QByteArray::number(mosaic.width), h = QByteArray::number(mosaic.height);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           ' ' + h + "\">\n";
    // Neighbours share their boundaries exactly; drawn without smoothing they show no seam between them.
    out += "<g fill-rule=\"evenodd\" shape-rendering=\"crispEdges\" stroke=\"none\">\n";
    for (size_t r = 0; r < mosaic.tracing.regions.size(); ++r) {
        const Region &region = mosaic.tracing.regions[r];
        out += "<path id=\"" + regionId(region.label).toLatin1() + "\" fill=\"" +
               hexColour(mosaic.fills[r]).toLatin1() + "\" d=\"";
        appendPathData(out, mosaic.tracing, region);
        out += "\"/>\n";
    }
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
        for (size_t r = 0; r < mosaic.tracing.regions.size(); ++r) {
            const QColor colour(mosaic.fills[r].r, mosaic.fills[r].g, mosaic.fills[r].b);
            const QPainterPath path = regionPath(mosaic.tracing, mosaic.tracing.regions[r]);
            painter.fillPath(path, colour);
            // A hairline of the same colour hides the seam a viewer's smoothing leaves between neighbours.
            painter.strokePath(path, QPen(colour, 0.5));
        }
        if (!painter.end())
            return Status::error(QStringLiteral("the PDF could not be finished"));
    }
    return bytes;
}

QByteArray cellTableCsv(const VectorMosaic &mosaic)
{
    QByteArray out = "id,colour,area,centre_x,centre_y,left,top,right,bottom\n";
    for (const CellFacts &c : mosaic.cells) {
        out += regionId(c.id).toLatin1() + ',' + hexColour(c.colour).toLatin1() + ',' + QByteArray::number(c.area) +
               ',' + QByteArray::number(c.centreX, 'f', 2) + ',' + QByteArray::number(c.centreY, 'f', 2) + ',' +
               QByteArray::number(c.left) + ',' + QByteArray::number(c.top) + ',' + QByteArray::number(c.right) +
               ',' + QByteArray::number(c.bottom) + '\n';
    }
    return out;
}

} // namespace tg::vector
