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

// Round(a / b) half to even, for a >= 0 and b > 0, clamped to a byte.
uint8_t byteOf(int64_t a, int64_t b)
{
    int64_t q = a / b;
    const int64_t twice = 2 * (a % b);
    if (twice > b || (twice == b && q % 2 != 0))
        ++q;
    return uint8_t(std::clamp<int64_t>(q, 0, 255));
}

// The colour of the same hue and saturation (in HSL) at the lightness (1 + delta / 100) x its own, at
// most maxPercent / 100, clamped to 0..1, each channel of 255 x value rounded half to even. Every
// quantity here is a fraction of small whole numbers, so it is worked out exactly: in floating point a
// channel that lies exactly halfway (124.5) comes out a hair above or below and rounds either way.
Rgb shadeOf(Rgb c, int64_t delta, int64_t maxPercent)
{
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    const int64_t sum = hi + lo, d = hi - lo;
    // Lightness l = sum / 510 of the colour; the new lightness is n / den.
    constexpr int64_t den = 51000;
    const int64_t n = std::clamp<int64_t>(std::min((100 + delta) * sum, maxPercent * 510), 0, den);
    if (d == 0) {
        const uint8_t grey = byteOf(255 * n, den);
        return {grey, grey, grey};
    }
    // Saturation sn / sd, taken at the colour's own lightness.
    const int64_t sn = d, sd = sum > 255 ? 510 - sum : sum;
    // The largest channel becomes q, the smallest p = 2l - q, each over den x sd; a channel between
    // keeps its place between them, (channel - lo) / d of the way.
    const int64_t Q = den * sd;
    const int64_t q = 2 * n < den ? n * (sd + sn) : n * sd + sn * den - n * sn;
    const int64_t p = 2 * n * sd - q;
    const auto channel = [&](int v) { return byteOf(255 * (p * d + (q - p) * (v - lo)), Q * d); };
    return {channel(c.r), channel(c.g), channel(c.b)};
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

// Keeps one stud side picture; false when it could not be written (the error is shown once, and the
// caller writes no further side file into a folder that refused one).
bool keepSideFile(Session &s, const QString &name, Picture picture)
{
    BrickState &st = state(s);
    if (st.studFilesInMemory) {
        st.studFiles.emplace_back(name, std::move(picture));
        return true;
    }
    const QString path = QDir(s.folders.temporary).filePath(name);
    if (const Status saved = raster::writePictureFile(path, picture, raster::PictureFormat::Bmp, 100);
        !saved) {
        s.host->showMessage(session::MessageType::Error,
                            QStringLiteral("The stud picture cannot be written to the temporary folder: %1")
                                .arg(saved.message()));
        return false;
    }
    return true;
}

} // namespace

void ComputeShades(Session &session)
{
    // f = depth x colour depth / 100; dark at (1 - f), light at (1 + f) x the lightness, at most 0.99.
    const int64_t f = std::llround(session.controls.value(QStringLiteral("DepthSpin"))) *
                      std::llround(session.controls.value(QStringLiteral("ShadeEdit")));
    for (DatasetColour &c : state(session).dataset.colours) {
        c.dark = shadeOf(c.rgb(), -f, 100);
        c.light = shadeOf(c.rgb(), f, 99);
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
    st.studFiles.clear();
    bool kept = keepSideFile(session, QStringLiteral("cstuds~.bmp"), raster::resample(P, sideW, sideH));

    {
        Canvas canvas(P);
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i)
                canvas.draw(i * S, j * S, tile);
    }
    kept = kept && keepSideFile(session, QStringLiteral("studs~.bmp"), P);

    for (int y = 0; y < bricks.height(); ++y) {
        uint8_t *b = bricks.row(y);
        const uint8_t *p = P.row(y);
        for (size_t k = 0; k < bricks.rowBytes(); ++k)
            b[k] = uint8_t((unsigned(b[k]) * p[k]) >> 8);
    }
    if (kept)
        keepSideFile(session, QStringLiteral("bstuds~.bmp"), raster::resample(P, sideW, sideH));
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
