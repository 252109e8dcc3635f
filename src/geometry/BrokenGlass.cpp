#include "geometry/BrokenGlass.h"

#include "raster/KeySort.h"

#include "geometry/GeneratorSupport.h"
#include "raster/Canvas.h"
#include "raster/Layer.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"
#include "raster/Resample.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tg::geometry {

namespace {

using raster::Picture;
using session::Session;

int control(const Session &session, const char *name)
{
    return session.controls.intValue(QString::fromLatin1(name));
}

bool ticked(const Session &session, const char *name)
{
    return session.controls.checked(QString::fromLatin1(name));
}

// W' and H', at least one pixel each (a grid of no cells still gets a piece).
int64_t resultWidth(const Session &session)
{
    return std::max<int64_t>(1, int64_t(session.grid.GridCols) * session.grid.CellSize);
}

int64_t resultHeight(const Session &session)
{
    return std::max<int64_t>(1, int64_t(session.grid.GridRows) * session.grid.CellSize);
}

bool isWhiteRow(const uint8_t *p, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != 255)
            return false;
    return true;
}

// Crops to the box of the pixels that are not pure white, in place; an all-white picture stays. Rows are
// taken whole from the top and the bottom, and each remaining row is searched only as far as the box
// found so far, so a large result with narrow margins costs little more than one look at its edges.
QRect trimWhite(Picture &picture)
{
    const int width = picture.width(), height = picture.height();
    int top = 0, bottom = height - 1;
    while (top < height && isWhiteRow(picture.row(top), picture.rowBytes()))
        ++top;
    if (top == height)
        return QRect(0, 0, width, height);
    while (bottom > top && isWhiteRow(picture.row(bottom), picture.rowBytes()))
        --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t *row = picture.row(y);
        for (int x = 0; x < left; ++x) {
            const uint8_t *p = row + size_t(x) * 3;
            if ((p[0] & p[1] & p[2]) != 255) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            const uint8_t *p = row + size_t(x) * 3;
            if ((p[0] & p[1] & p[2]) != 255) {
                right = x;
                break;
            }
        }
    }
    if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1)
        return QRect(0, 0, width, height);
    picture.cropInPlace(left, top, right + 1, bottom + 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The mean colour of a piece as cut.
raster::Rgb meanColour(const Picture &piece)
{
    uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < piece.height(); ++y) {
        const uint8_t *p = piece.row(y);
        for (int x = 0; x < piece.width(); ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
    }
    const uint64_t n = std::max<uint64_t>(1, uint64_t(piece.width()) * uint64_t(piece.height()));
    return raster::Rgb{uint8_t((sum[2] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[0] + n / 2) / n)};
}

// Gives the pixels whose centres lie inside a laid piece (w x h about centre, turned by degrees
// anticlockwise on the screen) the piece's label: later pieces cover earlier ones, as on the canvas.
void markPiece(session::CellMap &cells, int32_t label, QPointF centre, int w, int h, double degrees)
{
    const double theta = degrees * std::numbers::pi / 180, c = std::cos(theta), s = std::sin(theta);
    const double reachX = (w * std::abs(c) + h * std::abs(s)) / 2, reachY = (w * std::abs(s) + h * std::abs(c)) / 2;
    const int x0 = std::max(0, int(std::floor(centre.x() - reachX))), x1 = std::min(cells.width, int(std::ceil(centre.x() + reachX)));
    const int y0 = std::max(0, int(std::floor(centre.y() - reachY))), y1 = std::min(cells.height, int(std::ceil(centre.y() + reachY)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The pixel centre turned back into the piece, as the layer samples it.
            const double dx = x + 0.5 - centre.x(), dy = y + 0.5 - centre.y();
            const double u = c * dx - s * dy, v = s * dx + c * dy;
            if (std::abs(u) <= w / 2.0 && std::abs(v) <= h / 2.0)
                cells.at(x, y) = label;
        }
}

// The piece cut from [left, right) x [top, bottom) of the working picture, stretched to the whole piece.
void cutPiece(Picture &piece, const Picture &working, int left, int top, int right, int bottom)
{
    if (right - left == piece.width() && bottom - top == piece.height()) {
        for (int y = 0; y < piece.height(); ++y)
            std::memcpy(piece.row(y), working.row(top + y) + size_t(left) * 3, piece.rowBytes());
        return;
    }
    raster::Canvas(piece).copyRect(0, 0, piece.width(), piece.height(), working, left, top, right, bottom);
}

// The 1-pixel frame round the piece, in the white of the piece's brush.
void frame(Picture &piece)
{
    const int w = piece.width(), h = piece.height();
    std::memset(piece.row(0), 255, piece.rowBytes());
    std::memset(piece.row(h - 1), 255, piece.rowBytes());
    for (int y = 1; y < h - 1; ++y) {
        piece.setPixel(0, y, raster::kWhite);
        piece.setPixel(w - 1, y, raster::kWhite);
    }
}

// Restores Busy as it was on entry, however the run ends.
class BusyScope
{
public:
    explicit BusyScope(Session &session) : m_session(session), m_was(session.Busy) { session.Busy = true; }
    ~BusyScope() { m_session.Busy = m_was; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    Session &m_session;
    bool m_was;
};

} // namespace

BrokenGlassSizes brokenGlassSizes(const Session &session)
{
    const double W = double(resultWidth(session)), H = double(resultHeight(session));
    BrokenGlassSizes z{};
    z.a = brokenGlassRatio(control(session, "OrientBar"));
    int q = roundEven(std::exp(-0.09 * control(session, "SizeBar")) * 50);
    if (z.a < 1)
        q = roundEven(z.a * q);
    // No more pieces across than there are pixels, so no piece rounds to nothing.
    z.q = int(std::clamp<double>(q, 1, W));
    z.r = std::max(1, roundEven(W / z.q));
    const int provisional = std::max(1, roundEven(z.r * z.a));
    z.n = int(std::clamp<double>(roundEven(H / provisional), 1, H));
    z.s = std::max(1, roundEven(H / z.n));
    const int rand = control(session, "RandBar");
    if (rand != 0) {
        const double half = std::sqrt(z.r / 2.0 * (z.r / 2.0) + z.s / 2.0 * (z.s / 2.0));
        z.mx = roundEven(half - z.r / 2.0 + roundEven(rand / 20.0 * z.r));
        z.my = roundEven(half - z.s / 2.0 + roundEven(rand / 20.0 * z.s));
    }
    z.h = session.RimWidth;
    z.hr = roundEven(z.h / 2.0);
    return z;
}

GlassLaying &glassLaying(Session &session)
{
    return session.state<GlassLaying>();
}

const GlassLaying &glassLaying(const Session &session)
{
    return const_cast<Session &>(session).state<GlassLaying>();
}

BrokenGlassResult CreateBrokenGlass(Session &session, const Picture *mask)
{
    // What the output as shapes reads: the pieces as laid and the cell map of what each one covers.
    GlassLaying &laying = glassLaying(session);
    laying = {};
    session.cellMap = {};
    if (!session.PictureLoaded || session.LoadedBitmap.isEmpty())
        return {};
    const BrokenGlassSizes z = brokenGlassSizes(session);
    const int64_t W = resultWidth(session), H = resultHeight(session);
    const int64_t canvasWidth = W + 2 * int64_t(z.mx) + z.h, canvasHeight = H + 2 * int64_t(z.my) + z.h;
    if (canvasWidth > raster::kMaxPicturePixels || canvasHeight > raster::kMaxPicturePixels ||
        canvasWidth * canvasHeight > raster::kMaxPicturePixels) {
        session.lastNotice =
            QStringLiteral("The broken glass would be %1 x %2 pixels, more than the %3 million "
                           "pixels a picture may have. Choose a smaller paper or grid.")
                .arg(canvasWidth)
                .arg(canvasHeight)
                .arg(raster::kMaxPicturePixels / 1000000);
        session.host->showMessage(session::MessageType::Error, session.lastNotice);
        return {};
    }
    const BusyScope busy(session);
    GeneratorSupport support(session);

    const int angle = control(session, "AngleBar"), rand = control(session, "RandBar");
    const int rotation = control(session, "RotBar");
    const bool shade = ticked(session, "ShadeBox"), outline = ticked(session, "OutlineBox");
    const int shadow = roundEven(session.controls.value(QStringLiteral("SpinShade")));
    const bool layered = rand != 0 && (shade || rotation > 0);

    const Picture working = raster::resample(session.LoadedBitmap, int(W), int(H));
    Picture &canvas = session.ResultBitmap;
    canvas.reset(int(canvasWidth), int(canvasHeight), raster::kWhite);
    raster::Canvas paper(canvas);
    Picture maskPiece;
    if (ticked(session, "FrameBox") && mask && !mask->isEmpty())
        maskPiece = raster::resample(*mask, z.r, z.s);
    session::CellMap &cells = session.cellMap;
    if (session.recordCells && !session.VideoRendering) {
        laying.size = QSize(int(canvasWidth), int(canvasHeight));
        cells.width = int(canvasWidth);
        cells.height = int(canvasHeight);
        cells.labels.assign(size_t(cells.width) * size_t(cells.height), 0);
        cells.colours.assign(1, raster::kWhite);
    }
    const auto record = [&](const Picture &cut, LaidPiece laid) {
        if (cells.isEmpty())
            return;
        const auto label = int32_t(cells.colours.size());
        cells.colours.push_back(meanColour(cut));
        markPiece(cells, label, laid.centre, cut.width(), cut.height(), laid.degrees);
        laying.pieces.push_back(std::move(laid));
    };
    const auto unturned = [&](const Picture &cut, int x, int y) {
        LaidPiece laid;
        laid.picture = cut.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        laid.centre = QPointF(x + cut.width() / 2.0, y + cut.height() / 2.0);
        return laid;
    };

    const int total = z.q * z.n;
    support.gaugeMaximum(total);
    // The pieces are laid in the order of random keys; the key sort decides among equal keys.
    std::vector<int> keys(size_t(total) + 1), items(size_t(total) + 1);
    for (int k = 1; k <= total; ++k) {
        keys[size_t(k)] = support.rnd(total);
        items[size_t(k)] = k;
    }
    raster::SortByKey(keys, items, total);

    Picture piece(z.r, z.s);
    for (int i = 1; i <= total; ++i) {
        const int k = items[size_t(i)];
        const int R = (k - 1) / z.q + 1, C = k - (R - 1) * z.q;
        const int64_t gridX = int64_t(C - 1) * z.r, gridY = int64_t(R - 1) * z.s;

        // Where the piece is cut: its own place, moved either way by less than AngleBar / 200 of its size.
        support.reseed();
        const int ax = roundEven(angle / 200.0 * z.r), ay = roundEven(angle / 200.0 * z.s);
        int dx = support.rnd(ax);
        dx -= support.rnd(ax);
        int dy = support.rnd(ay);
        dy -= support.rnd(ay);
        int left = int(std::max<int64_t>(0, gridX + dx)), top = int(std::max<int64_t>(0, gridY + dy));
        const int right = int(std::min<int64_t>(W, gridX + z.r + dx));
        const int bottom = int(std::min<int64_t>(H, gridY + z.s + dy));
        // A place beyond the picture (more pieces than fit) takes the picture's last column or row.
        left = std::min(left, right - 1);
        top = std::min(top, bottom - 1);
        cutPiece(piece, working, left, top, right, bottom);
        if (outline)
            frame(piece);

        if (rand == 0) {
            paper.draw(int(gridX + z.hr), int(gridY + z.hr), piece);
            record(piece, unturned(piece, int(gridX + z.hr), int(gridY + z.hr)));
        } else {
            support.reseed();
            const int bx = roundEven(rand / 20.0 * z.r), by = roundEven(rand / 20.0 * z.s);
            int ex = support.rnd(bx);
            ex -= support.rnd(bx);
            int ey = support.rnd(by);
            ey -= support.rnd(by);
            const int x = int(std::max<int64_t>(0, gridX + ex) + z.hr + z.mx / 2);
            const int y = int(std::max<int64_t>(0, gridY + ey) + z.hr + z.my / 2);
            if (layered) {
                raster::Layer layer(piece, x, y);
                if (!maskPiece.isEmpty())
                    layer.applyMask(maskPiece);
                LaidPiece laid;
                if (!cells.isEmpty()) {
                    laid.picture = layer.image();
                    laid.masked = !maskPiece.isEmpty();
                    laid.centre = QPointF(x + z.r / 2.0, y + z.s / 2.0);
                }
                const int degrees = support.rnd(rotation);
                laid.degrees = support.rnd(100) < 50 ? degrees : -degrees;
                layer.turn(laid.degrees);
                if (shade)
                    layer.addShadow(shadow, QPoint(shadow, shadow), 1.0);
                layer.mergeInto(canvas);
                if (!cells.isEmpty() && shade) {
                    laid.shadow = layer.shadowImage();
                    laid.shadowAt = layer.shadowBounds().topLeft();
                    laid.shadowRadius = shadow;
                    laid.shadowOffset = QPoint(shadow, shadow);
                }
                record(piece, std::move(laid));
            } else {
                // The frame is already on the piece.
                paper.draw(x, y, piece);
                record(piece, unturned(piece, x, y));
            }
        }
        support.gauge(i);
        support.processEvents();
    }

    if (ticked(session, "CBTrim")) {
        const QRect kept = trimWhite(canvas);
        if (!cells.isEmpty() && kept.size() != laying.size) {
            for (LaidPiece &laid : laying.pieces) {
                laid.centre -= QPointF(kept.topLeft());
                laid.shadowAt -= kept.topLeft();
            }
            for (int y = 0; y < kept.height(); ++y)
                std::copy_n(cells.labels.begin() + ptrdiff_t(size_t(y + kept.top()) * size_t(cells.width) + size_t(kept.left())),
                            kept.width(), cells.labels.begin() + ptrdiff_t(size_t(y) * size_t(kept.width())));
            cells.labels.resize(size_t(kept.width()) * size_t(kept.height()));
            cells.width = kept.width();
            cells.height = kept.height();
            laying.size = kept.size();
        }
    }
    session.host->showResult(canvas);
    session.host->fitZoom();
    support.gauge(0);
    return {total, z.q, z.n};
}

} // namespace tg::geometry
