#include "geometry/MotifGenerator.h"

#include "geometry/DrawingBoard.h"

#include "geometry/GeneratorSupport.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tg::geometry {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;


QString slotName(const char *prefix, int k)
{
    return QString::fromLatin1(prefix) + QString::number(k);
}

/// The turtle that draws the motif: its position in pixels of the motif picture and its heading
/// (0 points down, growing turns towards the right), kept in single precision.
class Turtle
{
public:
    Turtle(MotifState &state, raster::Canvas &canvas, QSize size)
        : m_state(state), m_canvas(canvas), m_width(size.width()), m_height(size.height()),
          m_cx(size.width() / 2), m_cy(size.height() / 2), m_x(m_cx), m_y(m_cy)
    {
        m_canvas.moveTo(m_x, m_y);
    }

    void shape(int type, int L, int I)
    {
        switch (type) {
        case 1:
            turnAndLine(L, I);
            break;
        case 2:
            arc(L, I);
            break;
        case 3:
            wave(L, I);
            break;
        case 4:
            zigzag(L, I);
            break;
        default:
            break; // 0 and anything unknown draw nothing
        }
    }

private:
    // Moves the turtle; false when the point lies off the picture, which ends the shape. The turtle
    // stays there, so the next shape starts from that point; only the pen stays at the last point drawn.
    bool step(int x, int y)
    {
        m_x = x;
        m_y = y;
        if (x < 0 || y < 0 || x > m_width || y > m_height)
            return false;
        m_canvas.lineTo(x, y);
        m_state.Motif.push_back(QPoint(x - m_cx, y - m_cy));
        ++m_state.MotifCount;
        return true;
    }

    void turnAndLine(int L, int I)
    {
        m_h = float(m_h + L / 25.0 * kTwoPi);
        const double d = I / 25.0 * 100;
        step(m_x + roundEven(std::sin(double(m_h)) * d), m_y + roundEven(std::cos(double(m_h)) * d));
    }

    void arc(int L, int I)
    {
        const double turn = (12.5 - I) / 12.5 / 10 * kTwoPi;
        const double d = 2.0 * L / 25 * 100 / 10;
        for (int i = 0; i < 10; ++i) {
            m_h = float(m_h + turn);
            if (!step(m_x + roundEven(std::sin(double(m_h)) * d), m_y + roundEven(std::cos(double(m_h)) * d)))
                return;
        }
    }

    // Types 3 and 4 lay the points along the heading from the shape's start: R along it, S across.
    bool along(int x0, int y0, int R, int S)
    {
        const double sh = std::sin(double(m_h));
        const double ch = std::cos(double(m_h));
        return step(x0 + roundEven(R * sh - S * ch), y0 + roundEven(R * ch + S * sh));
    }

    void wave(int L, int I)
    {
        const int x0 = m_x, y0 = m_y;
        for (int u = 0; u <= 10 * I; ++u) {
            const int R = roundEven(u * L / 4.0);
            const int S = roundEven(std::sin(u * kTwoPi / 10) * L);
            if (!along(x0, y0, R, S))
                return;
        }
    }

    void zigzag(int L, int I)
    {
        // The quarter turn in single precision: sin(2 * step) is then a tiny negative number that
        // rounds to 0 with any length, so the points alternate between the axis and L either side.
        constexpr float kQuarterTurn = float(std::numbers::pi / 2);
        const int x0 = m_x, y0 = m_y;
        for (int u = 0; u <= 2 * I; ++u) {
            const int R = roundEven(u * L / 2.0);
            const int S = roundEven(std::sin(u * double(kQuarterTurn)) * L);
            if (!along(x0, y0, R, S))
                return;
        }
    }

    MotifState &m_state;
    raster::Canvas &m_canvas;
    const int m_width, m_height;
    const int m_cx, m_cy;
    int m_x, m_y;
    float m_h = 0;
};

/// Clears a flag when the drawing ends, however it ends.
class DrawingGuard
{
public:
    explicit DrawingGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~DrawingGuard() { m_flag = false; }
    DrawingGuard(const DrawingGuard &) = delete;
    DrawingGuard &operator=(const DrawingGuard &) = delete;

private:
    bool &m_flag;
};

} // namespace

MotifState &motifState(session::Session &session)
{
    return session.state<MotifState>();
}

void DrawMotif(session::Session &session, QSize pictureSize)
{
    MotifState &st = motifState(session);
    if (st.drawing)
        return;
    DrawingGuard guard(st.drawing);

    st.Motif.assign(1, QPoint());
    st.MotifCount = 0;
    st.picture.reset(std::max(pictureSize.width(), 0), std::max(pictureSize.height(), 0), raster::kWhite);
    raster::Canvas canvas(st.picture);
    canvas.setPen(raster::kBlack, 2);

    const session::ControlModel &ui = session.controls;
    Turtle turtle(st, canvas, pictureSize);
    for (int k = 1; k <= kMotifSlots; ++k)
        if (ui.checked(slotName("CBPat", k)))
            turtle.shape(ui.intValue(slotName("PatBox", k)), ui.intValue(slotName("LenBar", k)),
                         ui.intValue(slotName("IntBar", k)));

    session.host->showPreview(QStringLiteral("DrawImage"), st.picture);
}

bool anyMotifSlotActive(const session::Session &session)
{
    for (int k = 1; k <= kMotifSlots; ++k)
        if (session.controls.checked(slotName("CBPat", k)))
            return true;
    return false;
}

int TileMotif(session::Session &session)
{
    GeneratorSupport support(session);
    support.reseed();
    const MotifState &st = motifState(session);
    const session::ControlModel &ui = session.controls;

    const int S = session.grid.GridCols * session.grid.CellSize;
    session.DrawBitmap.reset(std::max(S, 0), std::max(S, 0), raster::kWhite);
    raster::Canvas canvas(session.DrawBitmap);
    canvas.setPen(raster::kBlack, 1);
    const double c = paperLongSide(session) / 1240.0;
    const int q = std::max(ui.intValue(QStringLiteral("DensBar")), 1);
    const int k = ui.intValue(QStringLiteral("GeomBox"));

    // The motif at paper scale, and its half extent. The low ends start from S and the high ends from 0,
    // as they always have: a motif that lies on one side of the centre is not centred on its tile.
    std::vector<QPoint> points;
    points.reserve(size_t(st.MotifCount));
    int maxX = 0, maxY = 0, minX = S, minY = S;
    for (int i = 1; i <= st.MotifCount; ++i) {
        const QPoint p(roundEven(c * st.Motif[size_t(i)].x()), roundEven(c * st.Motif[size_t(i)].y()));
        points.push_back(p);
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
    }
    const int hw = roundEven((maxX - minX) / 2.0);
    const int hh = roundEven((maxY - minY) / 2.0);
    const int shiftRange = roundEven(hw / 4.0 * c);
    const int liftRange = roundEven(hh / 4.0 * c);
    const bool randomShift = k >= 2;
    const bool brickRows = k == 1 || k == 3;

    // Two tiles before the square and four beyond it, so that shifted tiles still cover its edges.
    int tiles = 0;
    for (int a = -2; a <= q + 4; ++a) {
        for (int b = -2; b <= q + 4; ++b) {
            const int ox = roundEven(double(a) * S / q) - hw;
            const int oy = roundEven(double(b) * S / q) - hh;
            int jx = 0, jy = 0;
            if (randomShift) {
                const int sx = support.rnd(100) <= 50 ? 1 : -1;
                const int sy = support.rnd(100) <= 50 ? 1 : -1;
                jx = sx * support.rnd(shiftRange);
                jy = sy * support.rnd(liftRange);
            }
            if (brickRows && b % 2 == 0)
                jx += roundEven(double(S) / q / 2);
            canvas.moveTo(ox + jx, oy + jy);
            for (const QPoint &p : points)
                canvas.lineTo(p.x() + ox + jx, p.y() + oy + jy);
            ++tiles;
        }
    }

    session.host->showResult(session.DrawBitmap);
    session.host->fitZoom();
    return tiles;
}

void RandomizeGeometry(session::Session &session)
{
    GeneratorSupport support(session);
    support.reseed();
    // Every number is drawn before any control is set: the handlers the controls fire may reseed.
    struct Slot
    {
        int shape, length, intensity;
    };
    std::array<Slot, kMotifSlots> drawn{};
    for (Slot &s : drawn) {
        s.shape = support.rnd(4) + 1;
        const int r = s.shape <= 2 ? 20 : 4;
        s.length = support.rnd(r) + 5;
        s.intensity = support.rnd(r) + 5;
    }
    session::ControlModel &ui = session.controls;
    for (int k = 1; k <= kMotifSlots; ++k) {
        const Slot &s = drawn[size_t(k - 1)];
        ui.setItemIndex(slotName("PatBox", k), s.shape);
        ui.setValue(slotName("LenBar", k), s.length);
        ui.setValue(slotName("IntBar", k), s.intensity);
    }
}

} // namespace tg::geometry
