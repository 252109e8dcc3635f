// The last pendulum drawing as an SVG document.

#include "pendulum/Pendulum.h"

#include <QByteArray>
#include <map>

namespace tg::pendulum {

namespace {

// ORing in 0x1000000 forces seven hex digits, so dropping the first keeps six with their leading
// zeros: 0x00FF00 becomes "100ff00" and then "#00ff00".
QByteArray colour(raster::Rgb c)
{
    return QByteArray("#") + QByteArray::number(c.toHex() | 0x1000000, 16).mid(1);
}

// A canvas pixel's centre: the raster lines run through pixel centres.
QByteArray at(QPoint p)
{
    return QByteArray::number(p.x() + 0.5) + ' ' + QByteArray::number(p.y() + 0.5);
}

QByteArray escaped(const QString &text)
{
    // Escapes <, & and quotes so the caption cannot break the XML.
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Rebuilds the last drawing as vectors from its Drawing record. It writes the paper rectangle at
// the output size, then a group with the pen width and a transform from canvas to picture pixels.
// One element per style follows, then the caption.
QByteArray drawingAsSvg(const Drawing &d)
{
    QByteArray out;
    const QByteArray w = QByteArray::number(d.size.width()), h = QByteArray::number(d.size.height());
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + ' ' + h + "\">\n";
    out += "<title>" + QByteArray(d.figure == Figure::Harmonograph ? "Harmonograph" : "Pantograph") +
           "</title>\n";
    if (d.mergedWithPicture)
        out += "<!-- The blend with the source picture is part of the raster pictures only. -->\n";
    out +=
        "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + colour(d.paper) + "\"/>\n";

    // Canvas pixels to picture pixels: the crop moves, anti-aliasing shrinks.
    QByteArray transform;
    // SVG applies the rightmost step first, so points are shifted by the crop origin and then
    // scaled, matching the raster, which was cropped and then shrunk.
    if (d.scale != 1.0)
        transform += "scale(" + QByteArray::number(d.scale, 'g', 12) + ") ";
    if (!d.origin.isNull())
        transform +=
            "translate(" + QByteArray::number(-d.origin.x()) + ' ' + QByteArray::number(-d.origin.y()) + ')';
    out += "<g fill=\"none\" stroke-width=\"" + QByteArray::number(d.penWidth) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (!transform.isEmpty())
        out += " transform=\"" + transform.trimmed() + '"';
    out += ">\n";

    const std::vector<QPoint> &p = d.points;
    switch (d.style) {
    case Style::Line:
        // With too few points the group stays empty.
        if (p.size() >= 2) {
            out += "<polyline stroke=\"" + colour(d.pen) + "\" points=\"";
            for (size_t i = 0; i < p.size(); ++i) {
                if (i)
                    out += ' ';
                out += QByteArray::number(p[i].x() + 0.5) + ',' + QByteArray::number(p[i].y() + 0.5);
            }
            out += "\"/>\n";
        }
        break;
    case Style::Bezier:
        if (p.size() >= 4) {
            out += "<path stroke=\"" + colour(d.pen) + "\" d=\"M " + at(p[0]);
            // Control points are taken in threes after the start, the same segmentation
            // DrawMultiColour uses. Points past the last full segment are left out.
            for (size_t k = 0; k + 3 < p.size(); k += 3)
                out += " C " + at(p[k + 1]) + ' ' + at(p[k + 2]) + ' ' + at(p[k + 3]);
            out += "\"/>\n";
        }
        break;
    case Style::Multi: {
        // One path per colour, in the order the colours first appear.
        std::map<uint32_t, size_t> index;
        std::vector<std::pair<raster::Rgb, QByteArray>> paths;
        for (const ColouredStep &step : d.steps) {
            // The map gives each colour's path index; the vector keeps first-appearance order.
            auto [it, added] = index.try_emplace(step.colour.toHex(), paths.size());
            if (added)
                paths.push_back({step.colour, QByteArray()});
            QByteArray &path = paths[it->second].second;
            path += "M " + at(step.from) + " L " + at(step.to) + ' ';
        }
        for (const auto &[c, path] : paths)
            out += "<path stroke=\"" + colour(c) + "\" d=\"" + path.trimmed() + "\"/>\n";
        break;
    }
    }
    out += "</g>\n";

    if (!d.caption.isEmpty()) {
        // captionAt is in whole-canvas coordinates: the crop origin is subtracted, and position
        // and font size are scaled with the picture.
        const QPoint c = d.captionAt - d.origin;
        out += "<text x=\"" + QByteArray::number(c.x() * d.scale, 'g', 10) + "\" y=\"" +
               QByteArray::number(c.y() * d.scale, 'g', 10) + "\" font-family=\"sans-serif\" font-size=\"" +
               QByteArray::number(21.33 * d.scale, 'g', 6) +
               "\" dominant-baseline=\"text-before-edge\" xml:space=\"preserve\" fill=\"#000000\">" +
               escaped(d.caption) + "</text>\n";
    }
    out += "</svg>\n";
    return out;
}

} // namespace tg::pendulum
