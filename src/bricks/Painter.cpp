// The painter of the brick picture: shaded bricks, L-shaped pieces, the stud overlay and the hand-over
// to the viewer.

#include "bricks/Bricks.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"
#include "raster/Resample.h"
#include "session/Session.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace tg::bricks {

using raster::Canvas;
using raster::Picture;
using raster::Rgb;
using session::Session;

namespace {

struct Hsl
{
    double h = 0, s = 0, l = 0; // each 0..1
};

Hsl toHsl(Rgb c)
{
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    Hsl out;
    out.l = (hi + lo) / 2;
    const double d = hi - lo;
    if (d == 0)
        return out;
    out.s = out.l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    double h;
    if (hi == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (hi == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    out.h = h / 6;
    return out;
}

double hueChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

Rgb fromHsl(Hsl c)
{
    const double s = std::clamp(c.s, 0.0, 1.0), l = std::clamp(c.l, 0.0, 1.0);
    double r = l, g = l, b = l;
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hueChannel(p, q, c.h + 1.0 / 3);
        g = hueChannel(p, q, c.h);
        b = hueChannel(p, q, c.h - 1.0 / 3);
    }
    const auto byte = [](double v) { return uint8_t(std::clamp(roundEven(255 * v), 0, 255)); };
    return {byte(r), byte(g), byte(b)};
}

bool lego(const Session &s)
{
    return s.grid.GeometryType == int(Kind::Lego);
}

void polyline(Canvas &canvas, Rgb colour, std::initializer_list<QPoint> points)
{
    canvas.setPenColour(colour);
    canvas.polyline(std::vector<QPoint>(points));
}

void saveSideFile(Session &s, const QString &name, const Picture &picture)
{
    const QString path = QDir(s.folders.temporary).filePath(name);
    if (const Status saved = raster::writePictureFile(path, picture, raster::PictureFormat::Bmp, 100); !saved)
        s.host->showMessage(session::MessageType::Error, saved.message());
}

} // namespace

void ComputeShades(Session &session)
{
    const double f = session.controls.value(QStringLiteral("DepthSpin")) *
                     session.controls.value(QStringLiteral("ShadeEdit")) / 100.0;
    for (DatasetColour &c : state(session).dataset.colours) {
        const Hsl hsl = toHsl(c.rgb());
        c.dark = fromHsl({hsl.h, hsl.s, (1 - f) * hsl.l});
        c.light = fromHsl({hsl.h, hsl.s, std::min((1 + f) * hsl.l, 0.99)});
    }
}

void DrawBrick(Session &session, int L, int T, int w, int h, int colour)
{
    BrickState &st = state(session);
    const DatasetColour &c = st.dataset.colours[size_t(colour)];
    const bool isLego = lego(session);
    const int d = isLego ? 0 : 1;
    const int p = session.grid.GeometryType == int(Kind::Ministeck) ? 2 : 1;
    Canvas canvas(st.BrickPicture);
    canvas.setBrush(c.rgb());
    canvas.fillRect(L, T, L + w - p, T + h - p);
    canvas.setPen(c.light, p);
    if (isLego)
        polyline(canvas, c.light, {{L, T + h - 2}, {L, T - d}, {L + w - p, T}, {L + w, T}});
    else
        polyline(canvas, c.light, {{L, T + h - 2}, {L, T - d}, {L + w - p, T}});
    polyline(canvas, c.dark, {{L, T + h - p}, {L + w - p, T + h - p}, {L + w - p, T}});
}

void DrawLShape(Session &session, int L, int T, int a, int b, int k, int colour)
{
    BrickState &st = state(session);
    const DatasetColour &c = st.dataset.colours[size_t(colour)];
    const int X = L - 1, Y = T - 1;
    Canvas canvas(st.BrickPicture);
    canvas.setBrush(c.rgb());
    const auto cell = [&](int x, int y) { canvas.fillRect(x, y, x + a, y + b); };
    switch (k) {
    case 1:
        cell(X + a, Y), cell(X, Y - b), cell(X, Y);
        break;
    case 2:
        cell(X + a, Y), cell(X, Y + b), cell(X, Y);
        break;
    case 3:
        cell(X - a, Y), cell(X, Y + b), cell(X, Y);
        break;
    default:
        cell(X - a, Y), cell(X, Y - b), cell(X, Y);
        break;
    }
    canvas.setPen(c.light, 2);
    const Rgb lt = c.light, dk = c.dark;
    switch (k) {
    case 1:
        polyline(canvas, lt, {{X + 1, Y + b - 1}, {X + 1, Y - b}, {X + a - 1, Y - b + 1}});
        polyline(canvas, lt, {{X + a - 1, Y + 1}, {X + 2 * a - 2, Y + 1}});
        polyline(canvas, dk, {{X + a - 1, Y - b + 1}, {X + a - 1, Y + 1}});
        polyline(canvas, dk, {{X, Y + b - 1}, {X + 2 * a - 1, Y + b - 1}, {X + 2 * a - 1, Y + 1}});
        break;
    case 2:
        polyline(canvas, lt, {{X + 1, Y + 2 * b - 1}, {X + 1, Y}, {X + 2 * a - 1, Y + 1}});
        polyline(canvas, dk,
                 {{X + 1, Y + 2 * b - 1},
                  {X + a - 1, Y + 2 * b - 1},
                  {X + a - 1, Y + b - 1},
                  {X + 2 * a - 1, Y + b - 2},
                  {X + 2 * a - 1, Y + 1}});
        break;
    case 3:
        polyline(canvas, lt, {{X - a + 1, Y + b - 2}, {X - a + 1, Y}, {X + a - 1, Y + 1}});
        polyline(canvas, lt, {{X, Y + 2 * b - 1}, {X, Y + b - 1}});
        polyline(canvas, dk, {{X - a, Y + b - 1}, {X, Y + b - 1}});
        polyline(canvas, dk, {{X, Y + 2 * b - 1}, {X + a - 1, Y + 2 * b - 1}, {X + a - 1, Y}});
        break;
    default:
        polyline(canvas, lt,
                 {{X - a + 1, Y + b - 2}, {X - a + 1, Y}, {X + 1, Y + 1}, {X + 1, Y - b}, {X + a - 1, Y - b + 1}});
        polyline(canvas, dk, {{X - a, Y + b - 1}, {X + a - 1, Y + b - 1}, {X + a - 1, Y - b}});
        break;
    }
}

void OverlayStuds(Session &session)
{
    BrickState &st = state(session);
    const int W = st.BrickColumns, H = st.BrickRows, S = st.BrickCellSize;
    Picture &bricks = st.BrickPicture;
    const Picture tile = st.studPicture.isEmpty() ? Picture(S, S, Rgb{226, 226, 226})
                                                  : raster::resampleNearest(st.studPicture, S, S);

    Picture P(bricks.width(), bricks.height(), Rgb{250, 250, 250});
    {
        Canvas canvas(P);
        canvas.setBrush(Rgb{230, 230, 230});
        for (int j = 0; j < H; ++j)
            for (int i = (j + 1) % 2; i < W; i += 2)
                canvas.fillRect(i * S, j * S, (i + 1) * S, (j + 1) * S);
    }
    const int sideW = st.studCellSize * W, sideH = st.studCellSize * H;
    saveSideFile(session, QStringLiteral("cstuds~.bmp"), raster::resample(P, sideW, sideH));

    {
        Canvas canvas(P);
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i)
                canvas.draw(i * S, j * S, tile);
    }
    saveSideFile(session, QStringLiteral("studs~.bmp"), P);

    for (int y = 0; y < bricks.height(); ++y) {
        uint8_t *b = bricks.row(y);
        const uint8_t *p = P.row(y);
        for (size_t k = 0; k < bricks.rowBytes(); ++k)
            b[k] = uint8_t((unsigned(b[k]) * p[k]) >> 8);
    }
    saveSideFile(session, QStringLiteral("bstuds~.bmp"), raster::resample(P, sideW, sideH));
}

void ShowBrickPicture(Session &session, int zoomRange)
{
    BrickState &st = state(session);
    session.ResultBitmap = st.BrickPicture;
    session.host->showResult(session.ResultBitmap);
    const QSize viewer = session.viewerSize;
    if (st.BrickPicture.width() > 0 && st.BrickPicture.height() > 0) {
        const double fit = std::min(double(viewer.width()) / st.BrickPicture.width(),
                                    double(viewer.height()) / st.BrickPicture.height());
        st.zoomPercent = roundEven(fit * 100);
        st.zoomRange = zoomRange;
        session.host->setZoomRange(zoomRange);
        session.host->setZoomPercent(st.zoomPercent);
    }
    session.setGauge(0);
}

} // namespace tg::bricks
