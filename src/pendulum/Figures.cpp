// The point steps of the two figures: from the controls to the list of integer points.

#include "pendulum/Pendulum.h"
#include "raster/Numbers.h"
#include "raster/Parallel.h"
#include "raster/PictureFile.h"
#include "session/Session.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

namespace tg::pendulum {

namespace {

constexpr double kPi = std::numbers::pi;

// Integer coordinates the drawing code takes; a figure that goes further is cut where it does.
constexpr double kCoordinateLimit = double(1 << 30);
// Rounded coordinates are held in doubles while the bounding box is found; beyond this they are not
// whole numbers any more.
constexpr double kExactLimit = 9007199254740992.0; // 2^53

// Points are kept as doubles until they are checked, so a non-finite or oversized coordinate can
// be found before anything is converted to int.
struct RawPoint
{
    double x, y;
};

// These three read a control by its Latin-1 name: as an int, as a double, or whether it is ticked.
int controlInt(const session::Session &s, const char *name)
{
    return s.controls.intValue(QString::fromLatin1(name));
}

double controlValue(const session::Session &s, const char *name)
{
    return s.controls.value(QString::fromLatin1(name));
}

bool ticked(const session::Session &s, const char *name)
{
    return s.controls.checked(QString::fromLatin1(name));
}

// The point count of a pass: ((sub * Round(Amount)) div 3) * 3, in 64 bits.
int64_t pointTop(const session::Session &s, int sub)
{
    // nearbyint rounds in the current rounding mode, which is half-to-even by default. With sub =
    // 4 and Amount = 1000.4: amount = 1000, and 4000 / 3 * 3 = 3999. So N = 3999, and the pass
    // computes 4000 = 3·1333 + 1 points, a whole chain of cubic segments.
    const int64_t amount = int64_t(std::nearbyint(controlValue(s, "Amount")));
    return (int64_t(sub) * amount) / 3 * 3;
}

// Progress of the big graph: the gauge and the window's chance to react. Every point would flood
// the window with messages for nothing it can show; every 256th keeps it live. True when the user
// stopped the big graph.
bool bigGraphStopped(session::Session &s, const PendulumState &st, int64_t i)
{
    // The test is true for i = 0, 256, 512 and so on. Outside a big graph it always returns false,
    // so previews never touch the gauge or the event loop.
    if (!st.BigGraphRun || (i & 255) != 0)
        return false;
    s.setGauge(int(i));
    s.processEvents();
    return s.abortRequested();
}

// Ends a pass: the bounding box of the kept points, the stretch of " Fill-out", and the points as
// integers. Points from the first one that is not a finite whole number within the limits are dropped
// (the list keeps a whole number of curve segments).
BoundingBox finish(session::Session &s, std::vector<RawPoint> &raw, int64_t firstBad, QSize canvas,
                   bool fillOut, bool boxFromCentre)
{
    PendulumState &st = state(s);
    // Example: the first bad point is at 8, so kept = 8. Since 8 is below the list size, it
    // becomes (8 − 1) / 3 * 3 + 1 = 7, ending on a segment end. A bad point at 0 keeps nothing.
    int64_t kept = firstBad < 0 ? int64_t(raw.size()) : firstBad;
    // The list stays a chain of cubic segments: 3k + 1 points.
    if (kept < int64_t(raw.size()))
        kept = kept >= 1 ? (kept - 1) / 3 * 3 + 1 : 0;
    raw.resize(size_t(kept));
    // This is set whenever the pass ended early, including a user stop of the big graph (there
    // firstBad = i + 1).
    st.cutShort = firstBad >= 0;

    BoundingBox box;
    // The harmonograph's box always contains the canvas centre. The other start is inverted (min
    // at the canvas size, max at 0), so it is left as it is when no points remain.
    if (boxFromCentre) {
        box.minX = box.maxX = canvas.width() / 2;
        box.minY = box.maxY = canvas.height() / 2;
    } else {
        box.minX = canvas.width();
        box.maxX = 0;
        box.minY = canvas.height();
        box.maxY = 0;
    }
    for (const RawPoint &p : raw) {
        // Each kept coordinate is a rounded value within 2^53, so the int64 conversion is exact.
        box.minX = std::min<int64_t>(box.minX, int64_t(p.x));
        box.maxX = std::max<int64_t>(box.maxX, int64_t(p.x));
        box.minY = std::min<int64_t>(box.minY, int64_t(p.y));
        box.maxY = std::max<int64_t>(box.maxY, int64_t(p.y));
    }

    // Both spans must be nonzero, or the divisions below would divide by zero. Example: x from 100
    // to 300 on a canvas 800 wide. A point at 200 maps to nearbyint(800 · 100 / 200) = 400, and
    // stretched points lie in 0..W and 0..H.
    const bool stretch = fillOut && box.maxX != box.minX && box.maxY != box.minY;
    if (stretch) {
        const double W = canvas.width(), H = canvas.height();
        const double spanX = double(box.maxX - box.minX), spanY = double(box.maxY - box.minY);
        for (RawPoint &p : raw) {
            p.x = std::nearbyint(W * (p.x - double(box.minX)) / spanX);
            p.y = std::nearbyint(H * (p.y - double(box.minY)) / spanY);
        }
    }

    // Without the stretch, coordinates far beyond any canvas end the figure too.
    size_t count = raw.size();
    // After a stretch every point lies within the canvas, so only unstretched figures can fail
    // here. A point failing at i = 11 keeps (11 − 1) / 3 * 3 + 1 = 10 points.
    for (size_t i = 0; i < raw.size(); ++i)
        if (std::abs(raw[i].x) > kCoordinateLimit || std::abs(raw[i].y) > kCoordinateLimit) {
            count = i >= 1 ? (i - 1) / 3 * 3 + 1 : 0;
            st.cutShort = true;
            break;
        }
    // Every copied value is within ±2^30, so the int conversion keeps it exactly.
    st.PendulumPoints.resize(count);
    for (size_t i = 0; i < count; ++i)
        st.PendulumPoints[i] = QPoint(int(raw[i].x), int(raw[i].y));
    // PointTop is the last index. It is 0 both for an empty list and for a single point.
    st.PointTop = count == 0 ? 0 : int(count - 1);

    // The box is only rebuilt when the limit dropped points; otherwise the first box already
    // covers exactly the kept list.
    if (stretch) {
        box = {0, 0, canvas.width(), canvas.height()};
    } else if (count < raw.size()) {
        // The box of what is kept.
        box = boxFromCentre ? BoundingBox{canvas.width() / 2, canvas.height() / 2, canvas.width() / 2,
                                          canvas.height() / 2}
                            : BoundingBox{canvas.width(), canvas.height(), 0, 0};
        for (const QPoint &p : st.PendulumPoints) {
            box.minX = std::min<int64_t>(box.minX, p.x());
            box.maxX = std::max<int64_t>(box.maxX, p.x());
            box.minY = std::min<int64_t>(box.minY, p.y());
            box.maxY = std::max<int64_t>(box.maxY, p.y());
        }
    }
    st.box = box;
    return box;
}

// The callers round before testing, so this only has to reject infinities, NaN and magnitudes past
// 2^53.
bool whole(double v)
{
    return std::isfinite(v) && std::abs(v) <= kExactLimit;
}

} // namespace

bool canvasFitsBudget(int64_t width, int64_t height)
{
    // Through the short-circuit, the area product is only formed once both sides have passed their
    // own checks.
    return width > 0 && height > 0 && width <= raster::kMaxPicturePixels &&
           height <= raster::kMaxPicturePixels && width * height <= raster::kMaxPicturePixels;
}

QSize harmonographCanvas(const session::Session &session, int graphScale)
{
    // The multiplier is divided by √2 in float. Example: MultSpin 1.414, scale 1 and an 800 × 600
    // viewer give about 800 × 600. The 2e9 cap keeps the result below the int maximum.
    const float m = float(controlValue(session, "MultSpin")) / std::sqrt(2.0f);
    const double w = double(graphScale) * m * session.viewerSize.width();
    const double h = double(graphScale) * m * session.viewerSize.height();
    return QSize(int(std::min(std::nearbyint(w), 2e9)), int(std::min(std::nearbyint(h), 2e9)));
}

QSize pintographCanvas(const session::Session &session, int graphScale)
{
    // The products are formed in 64 bits, so a large scale cannot overflow int before the cap.
    const int64_t w = int64_t(graphScale) * session.viewerSize.width();
    const int64_t h = int64_t(graphScale) * session.viewerSize.height();
    return QSize(int(std::min<int64_t>(w, 2000000000)), int(std::min<int64_t>(h, 2000000000)));
}

BoundingBox harmonographPoints(session::Session &s, QSize canvas)
{
    PendulumState &st = state(s);
    const int scale = st.GraphScale;
    const int sub = st.SubSteps;
    const double D = st.DensityDivisor;
    const int64_t N = pointTop(s, sub);
    s.setGaugeMaximum(int(N));

    const double W = canvas.width(), H = canvas.height();
    // Amplitudes are scaled by the canvas aspect H / W; a zero width falls back to 1.
    const double k = W > 0 ? H / W : 1.0;
    // The offset shifts the time by whole point steps. Offset 2.5 gives 7.5, which rounds
    // half-to-even to 8.
    const double off = std::nearbyint(3.0 * controlValue(s, "Offset"));
    const double ap = controlValue(s, "Angl1") * kPi / 180, aq = controlValue(s, "Angl2") * kPi / 180;
    const double r = controlValue(s, "HarmRotBar") * kPi / 180, at = controlValue(s, "Angl5") * kPi / 180;
    // The halves use integer division before becoming doubles: a width of 801 gives a centre of
    // 400.
    const double cx = canvas.width() / 2, cy = canvas.height() / 2;

    struct Swing
    {
        bool on;
        double amplitude, frequency, phase, damping;
    };
    Swing swing[4];
    for (int n = 0; n < 4; ++n) {
        const QString i = QString::number(n + 1);
        // Amplitude is multiplied by the graph scale in 64 bits. Frequency, phase and damping stay
        // as the controls give them.
        swing[n] = {s.controls.checked(QStringLiteral("CB") + i),
                    double(int64_t(s.controls.intValue(QStringLiteral("Ampl") + i)) * scale),
                    double(s.controls.intValue(QStringLiteral("Freq") + i)),
                    double(s.controls.intValue(QStringLiteral("Phas") + i)),
                    double(s.controls.intValue(QStringLiteral("Damp") + i))};
    }
    const double cosP = std::cos(ap), sinP = std::sin(ap), cosQ = std::cos(aq), sinQ = std::sin(aq);
    const double cosR = std::cos(r), sinR = std::sin(r);

    // Each point depends only on its index. A preview (a slider step) works the points out on every
    // worker and keeps those before the first that is not drawable; a big graph goes in order, as it
    // shows progress and may be stopped.
    const auto point = [&](int64_t i) -> RawPoint {
        const double t = (double(i) + off) / sub;
        double e[4];
        for (int n = 0; n < 4; ++n) {
            const Swing &p = swing[n];
            // Each pendulum gives A·sin(f/D·t + phase/10)·exp(−damping/8500·t). For example,
            // damping 85 gives a decay factor of exp(−0.01·t).
            e[n] = p.on ? p.amplitude * std::sin(p.frequency / D * t + p.phase / 10) *
                              std::exp(-p.damping / 8500 * t)
                        : 0.0;
        }
        // Pendulums 1 and 2 are mixed by Angl1, and pendulums 3 and 4 by Angl2.
        const double Xp = cosP * e[0] + sinP * e[1], Yp = sinP * e[0] + cosP * e[1];
        const double Xq = cosQ * e[2] + sinQ * e[3], Yq = sinQ * e[2] + cosQ * e[3];
        // The figure turns by an angle that grows linearly from 0 at the first point to Angl5 · 10
        // (in radians) at point N.
        const double phi = N > 0 ? double(i) / double(N) * at * 10 : 0.0;
        const double X = (Xp + Xq) * k, Y = (Yp + Yq) * k;
        // Rounding at each stage keeps every coordinate a whole number, which whole() and finish
        // rely on.
        const double U = std::nearbyint(std::cos(phi) * X + std::sin(phi) * Y);
        const double V = std::nearbyint(std::sin(phi) * X + std::cos(phi) * Y);
        // The figure is turned by HarmRotBar and moved to the canvas centre.
        return {std::nearbyint(cosR * U - sinR * V) + cx, std::nearbyint(sinR * U + cosR * V) + cy};
    };
    const auto drawable = [](const RawPoint &p) { return whole(p.x) && whole(p.y); };

    std::vector<RawPoint> raw(size_t(N + 1));
    int64_t firstBad = -1;
    // The parallel path hands out int indices, so it needs N below the int maximum. Big graphs
    // take the ordered path, because only that one reports progress and can be stopped.
    if (!st.BigGraphRun && N < int64_t(std::numeric_limits<int>::max())) {
        std::vector<int64_t> bad(size_t(raster::workerCount()), -1);
        std::atomic<int> slot{0};
        raster::parallelFor(0, int(N + 1), [&](int first, int last) {
            // Each call of the body claims the next slot through the atomic counter, so no two
            // calls write the same entry of bad.
            int64_t &mine = bad[size_t(slot++)];
            for (int i = first; i < last; ++i) {
                raw[size_t(i)] = point(i);
                if (!drawable(raw[size_t(i)])) {
                    // Each range stops at its own first bad point. Ranges are contiguous, so the
                    // smallest recorded index is the first bad point overall. Points computed past
                    // it in later ranges are dropped by finish.
                    mine = i;
                    break;
                }
            }
        }, 512);
        for (int64_t b : bad)
            if (b >= 0 && (firstBad < 0 || b < firstBad))
                firstBad = b;
    } else {
        for (int64_t i = 0; i <= N; ++i) {
            raw[size_t(i)] = point(i);
            if (!drawable(raw[size_t(i)])) {
                firstBad = i;
                break;
            }
            // The point has already passed the check, so a stop keeps it: firstBad = i + 1.
            if (bigGraphStopped(s, st, i)) {
                firstBad = i + 1;
                break;
            }
        }
    }
    // Fill-out follows CBBound, and the box grows out from the canvas centre.
    return finish(s, raw, firstBad, canvas, ticked(s, "CBBound"), true);
}

PintographGeometry pintographGeometry(const session::Session &s)
{
    // An inner radius only counts when its box is ticked.
    const float a = ticked(s, "CBInnerA") ? float(controlInt(s, "Radius1")) : 0.0f;
    const float b = ticked(s, "CBInnerB") ? float(controlInt(s, "Radius2")) : 0.0f;
    PintographGeometry g;
    g.leftRadius = a + float(controlInt(s, "Radius3"));
    g.rightRadius = b + float(controlInt(s, "Radius4"));
    // Example: inner A = 30 ticked, Radius3 = 60, inner B off, Radius4 = 80. This gives radii 90
    // and 80, and a distance of round(170) + DiskDist.
    g.distance = std::nearbyint(a + float(controlInt(s, "Radius3")) + b + float(controlInt(s, "Radius4"))) +
                 float(controlInt(s, "DiskDist"));
    g.rodLength = 2 * std::nearbyint(a + b) + float(controlInt(s, "PentaLen"));
    // With the margin as the larger radius, the left crank at (M, M) never goes below coordinate
    // 0.
    g.margin = std::max(g.leftRadius, g.rightRadius);
    return g;
}

BoundingBox pintographPoints(session::Session &s, QSize canvas)
{
    PendulumState &st = state(s);
    const int scale = st.GraphScale;
    const int sub = st.SubSteps;
    const int64_t N = pointTop(s, sub);
    s.setGaugeMaximum(int(N));

    const float off = float(std::nearbyint(3.0 * controlValue(s, "Offset")));
    const float r = float(controlValue(s, "HarmRotBar")) * float(kPi) / 180;
    const float speed1 = float(controlInt(s, "Speed1"));
    // The sub-steps cancel: ta = Speed1 · (i + off) degrees. With Speed1 = 3, each point turns
    // crank A by 3°.
    const float wa = float(sub) * speed1;
    const float wb = (float(controlInt(s, "OffBar")) / 50 + 1) * wa;
    const float wp = float(sub) * float(controlInt(s, "Speed3"));
    const PintographGeometry machine = pintographGeometry(s);
    const float ra = machine.leftRadius, rb = machine.rightRadius, dist = machine.distance;
    const float L = machine.rodLength, M = machine.margin;
    const bool fillOut = ticked(s, "CBBound");
    const float cosR = std::cos(r), sinR = std::sin(r);
    const float deg = float(kPi) / 180;

    std::vector<RawPoint> raw(size_t(N + 1));
    int64_t firstBad = -1;
    for (int64_t i = 0; i <= N; ++i) {
        const float t = (float(i) + off) / float(sub);
        const float ta = wa * t * deg;
        const float Ax = ra * std::sin(ta) + M, Ay = ra * std::cos(ta) + M;
        // Disk B turns the other way, and its centre sits dist to the right of A's centre.
        const float tb = -wb * t * deg;
        const float Bx = rb * std::sin(tb) + M + dist, By = rb * std::cos(tb) + M;
        const float alpha = std::atan2(By - Ay, Bx - Ax);
        // Q is the midpoint of A and B, moved a distance L perpendicular to the line AB.
        const float Qx = (Ax + Bx) / 2 - L * std::sin(alpha), Qy = (Ay + By) / 2 + L * std::cos(alpha);
        // The paper turns linearly, up to Speed3 / 20 radians at point N (the sub-step factors
        // cancel).
        const float psi = N > 0 ? float(i) / float(N) / float(sub) * wp / 20 : 0.0f;
        const float Px = std::cos(psi) * Qx + std::sin(psi) * Qy,
                    Py = std::sin(psi) * Qx + std::cos(psi) * Qy;
        double x, y;
        // With fill-out, the figure rotation is applied here. Without it, the rotation is applied
        // later about the middle of the box. Multiplying by the scale after rounding makes every
        // coordinate a multiple of the scale.
        if (fillOut) {
            x = std::nearbyint(double(cosR * Px - sinR * Py)) * scale;
            y = std::nearbyint(double(sinR * Px + cosR * Py)) * scale;
        } else {
            x = std::nearbyint(double(Px)) * scale;
            y = std::nearbyint(double(Py)) * scale;
        }
        // Unlike the harmonograph, every pass goes in order. bigGraphStopped returns false for
        // previews.
        if (!whole(x) || !whole(y)) {
            firstBad = i;
            break;
        }
        raw[size_t(i)] = {x, y};
        if (bigGraphStopped(s, st, i)) {
            firstBad = i + 1;
            break;
        }
    }

    if (!fillOut) {
        // Centre the figure on the canvas at the middle of its box, turned by the figure rotation.
        double minX = canvas.width(), maxX = 0, minY = canvas.height(), maxY = 0;
        const size_t kept = firstBad < 0 ? raw.size() : size_t(firstBad);
        for (size_t i = 0; i < kept; ++i) {
            minX = std::min(minX, raw[i].x);
            maxX = std::max(maxX, raw[i].x);
            minY = std::min(minY, raw[i].y);
            maxY = std::max(maxY, raw[i].y);
        }
        const double ex = (maxX + minX) / 2, ey = (maxY + minY) / 2;
        const double cx = canvas.width() / 2, cy = canvas.height() / 2;
        for (size_t i = 0; i < kept; ++i) {
            const double dx = raw[i].x - ex, dy = raw[i].y - ey;
            raw[i].x = std::nearbyint(double(cosR) * dx - double(sinR) * dy) + cx;
            raw[i].y = std::nearbyint(double(sinR) * dx + double(cosR) * dy) + cy;
        }
    }
    // The box starts inverted rather than at the centre; finish then stretches it or cuts it at
    // the limit.
    return finish(s, raw, firstBad, canvas, fillOut, false);
}

} // namespace tg::pendulum
