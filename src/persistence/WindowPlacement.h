#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace tg::session {
class SettingsFile;
}

namespace tg::persistence {

using session::SettingsFile;

/**
 * Where the windows were when the program last closed, kept in a section of
 * our own, [Window]: Left and Top (the main window's outer top-left corner),
 * Width and Height (its client area below the menu bar), Maximized, and
 * ControlLeft and ControlTop (the floating control window's outer top-left
 * corner). Each part is optional: one that is missing or does not read as a
 * sane number is left out, and the window uses its own default for it.
 */
struct WindowPlacement
{
    std::optional<QPoint> position;
    std::optional<QSize> clientSize;
    bool maximized = false;
    std::optional<QPoint> controlWindowPosition;
};

/// Reads [Window]; a coordinate beyond ±1,000,000 or a size outside 1..1,000,000 is left out.
WindowPlacement readWindowPlacement(const SettingsFile &file);

/// Writes the parts that are set and Maximized; the parts left out keep what the file has. Does not save.
void writeWindowPlacement(SettingsFile &file, const WindowPlacement &placement);

/**
 * A window rectangle moved (and, where it is larger, shrunk) so it lies
 * wholly inside the available screen area it overlaps most. nullopt when it
 * overlaps none of them: a place off every screen is no place to restore.
 * Without any screen the rectangle is returned as it is.
 */
std::optional<QRect> keepOnScreens(const QRect &window, const QList<QRect> &availableAreas);

} // namespace tg::persistence
