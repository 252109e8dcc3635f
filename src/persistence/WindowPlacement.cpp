/*
 * Moves the window placement between the [Window] section of the settings file and
 * WindowPlacement, and fits a restored rectangle onto the screens. Reading drops every part whose
 * numbers are missing or out of range. Writing changes only the parts that are set, and only in
 * memory. keepOnScreens picks the screen area that shares the most pixels with the window and
 * clamps the window into it.
 */
#include "persistence/WindowPlacement.h"

#include "session/SettingsFile.h"

#include <algorithm>
#include <limits>

namespace tg::persistence {

namespace {

const QString kWindow = QStringLiteral("Window");
// Far beyond any desktop, and small enough that no sum of a place and a size overflows.
constexpr int kMaxCoordinate = 1'000'000;
// The fallback for a missing key. It lies below -kMaxCoordinate, so it also fails the range test
// and cannot pass as a real coordinate.
constexpr int kMissing = std::numeric_limits<int>::min();

// Both coordinates must read and lie within ±kMaxCoordinate; otherwise neither is used.
std::optional<QPoint> readPoint(const SettingsFile &file, const QString &xKey, const QString &yKey)
{
    const int x = file.readInt(kWindow, xKey, kMissing);
    const int y = file.readInt(kWindow, yKey, kMissing);
    const auto sane = [](int v) { return v != kMissing && v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    if (!sane(x) || !sane(y))
        return std::nullopt;
    return QPoint(x, y);
}

// The area is computed in 64 bits because two sides near a million multiply past the range of int.
qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

WindowPlacement readWindowPlacement(const SettingsFile &file)
{
    WindowPlacement p;
    p.position = readPoint(file, QStringLiteral("Left"), QStringLiteral("Top"));
    const int width = file.readInt(kWindow, QStringLiteral("Width"), 0);
    const int height = file.readInt(kWindow, QStringLiteral("Height"), 0);
    // Width and height are kept or dropped together.
    if (width >= 1 && width <= kMaxCoordinate && height >= 1 && height <= kMaxCoordinate)
        p.clientSize = QSize(width, height);
    p.maximized = file.readBool(kWindow, QStringLiteral("Maximized"), false);
    p.controlWindowPosition = readPoint(file, QStringLiteral("ControlLeft"), QStringLiteral("ControlTop"));
    return p;
}

void writeWindowPlacement(SettingsFile &file, const WindowPlacement &p)
{
    if (p.position) {
        file.writeInt(kWindow, QStringLiteral("Left"), p.position->x());
        file.writeInt(kWindow, QStringLiteral("Top"), p.position->y());
    }
    if (p.clientSize) {
        file.writeInt(kWindow, QStringLiteral("Width"), p.clientSize->width());
        file.writeInt(kWindow, QStringLiteral("Height"), p.clientSize->height());
    }
    file.writeBool(kWindow, QStringLiteral("Maximized"), p.maximized);
    if (p.controlWindowPosition) {
        file.writeInt(kWindow, QStringLiteral("ControlLeft"), p.controlWindowPosition->x());
        file.writeInt(kWindow, QStringLiteral("ControlTop"), p.controlWindowPosition->y());
    }
}

// On a tie the first area with the largest overlap wins, because only a strictly larger overlap
// replaces it.
std::optional<QRect> keepOnScreens(const QRect &window, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return window;
    const QRect *best = nullptr;
    qint64 bestOverlap = 0;
    for (const QRect &area : availableAreas) {
        const qint64 o = overlap(window, area);
        if (o > bestOverlap) {
            bestOverlap = o;
            best = &area;
        }
    }
    if (!best)
        return std::nullopt;
    // Bounding the size first keeps each clamp's lower limit at or below its upper one. For
    // example, a 400x300 window at x 1900 on a 1920-wide area starting at 0 keeps its size and
    // moves to x 1520.
    const QSize size = window.size().boundedTo(best->size());
    const int x = std::clamp(window.x(), best->left(), best->left() + best->width() - size.width());
    const int y = std::clamp(window.y(), best->top(), best->top() + best->height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace tg::persistence
