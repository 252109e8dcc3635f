#pragma once

#include "raster/Picture.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tg::session {
struct Session;
class SettingsFile;
} // namespace tg::session

namespace tg::pendulum {

/// The two figures and their geometry codes.
enum class Figure { Harmonograph = 15, Pintograph = 16 };

enum class Style { Line, Bezier, Multi };

/// One short step of the " Multi" style: a line from `from` to `to` in `colour`. The first step of a
/// drawing only moves the pen (from == to) and draws nothing.
struct ColouredStep
{
    QPoint from;
    QPoint to;
    raster::Rgb colour;
};

/**
 * What the last pass drew, in the coordinates of the saved or shown picture: enough to write the same
 * figure as a vector drawing.
 */
struct Drawing
{
    Figure figure = Figure::Harmonograph;
    Style style = Style::Bezier;
    QSize size;       ///< of the picture the pass left
    double scale = 1; ///< canvas pixels to picture pixels (anti-aliasing shrinks)
    QPoint origin;    ///< canvas pixel that became the picture's (0, 0) (the crop)
    raster::Rgb paper = raster::kWhite;
    raster::Rgb pen = raster::kBlack;
    int penWidth = 1;                ///< in canvas pixels
    std::vector<QPoint> points;      ///< canvas pixels
    std::vector<ColouredStep> steps; ///< " Multi" only, canvas pixels
    QString caption;                 ///< the settings line printed on the canvas, empty when none
    QPoint captionAt;                ///< its top-left corner, canvas pixels
    bool mergedWithPicture = false;
};

/// The bounding box of a pass: the smallest and largest x and y of its points.
struct BoundingBox
{
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

/// Everything the pendulum drawings keep between passes (one per session).
struct PendulumState
{
    std::vector<QPoint> PendulumPoints;
    int PointTop = 0;
    int GraphScale = 1;
    int SubSteps = 1;
    int DensityDivisor = 10;
    bool SuppressRedraw = false;
    bool DrawingBusy = false;
    bool BigGraphRun = false;
    /// The animation is playing (a second press of "Animate" waits for it).
    bool animating = false;
    QString BigGraphPath;
    BoundingBox box;
    QSize canvasSize;

    raster::Picture HarmSource;
    bool HarmSourceLoaded = false;
    QSize fitted;      ///< the source picture fitted into the 161 x 117 box
    QRect SourceFrame; ///< the part of the fitted picture colour mode 1 uses
    int ResultAspectWidth = 0;
    int ResultAspectHeight = 0;
    bool initialised = false;

    /// {Speed, Offset, Rotation} per pantograph preset; rows of missing presets hold zeros.
    std::array<std::array<int32_t, 3>, 21> PintoPresets{};
    /// The presets file ("ColorPresets.dat" in the data folder); empty: the program has none.
    QString presetsPath;

    /// What the last pass drew (for the vector drawing).
    Drawing drawing;
    /// The last pass stopped early because the figure left the range of numbers.
    bool cutShort = false;
    /// The picture the last pass left (the preview or the big graph, as the viewer shows it).
    raster::Picture shown;
    /// Saves the pendulum settings block after a pass while "Autosave current settings" is ticked (set by
    /// whoever owns the settings file).
    std::function<void(session::Session &)> autosave;
};

PendulumState &state(session::Session &session);

/// The big graph's picture must fit this budget (the picture reader's) before anything is allocated.
bool canvasFitsBudget(int64_t width, int64_t height);

// --- The figures ------------------------------------------------------------------------------------

/// Canvas size of a pass at the session's viewer size and the given scale.
QSize harmonographCanvas(const session::Session &session, int graphScale);
QSize pintographCanvas(const session::Session &session, int graphScale);

/// The pantograph's machine as the controls set it up: crank radii, disk distance, rod length, margin.
struct PintographGeometry
{
    float leftRadius = 0, rightRadius = 0, distance = 0, rodLength = 0, margin = 0;
};
PintographGeometry pintographGeometry(const session::Session &session);

/**
 * The point steps: fill `PendulumPoints`/`PointTop` for the canvas and return the bounding box.
 * A figure whose numbers leave the finite range (extreme offsets and angles) keeps the points before
 * the first such point (`cutShort`).
 */
BoundingBox harmonographPoints(session::Session &session, QSize canvas);
BoundingBox pintographPoints(session::Session &session, QSize canvas);

// --- The render frame and its parts ------------------------------------------------------------------

/// One pass of either figure at the state's GraphScale: preview or big graph (the render frame).
void DrawHarmonograph(session::Session &session);
void DrawPintograph(session::Session &session);
/// DrawHarmonograph in code 15, DrawPintograph otherwise; nothing before the first activation.
void RedrawPendulumFigure(session::Session &session);
/// The big graph at `Enlargement` (plus 2 with anti-aliasing), saved as a JPEG in the pictures folder.
void MakeBigGraph(session::Session &session);
/// The scale MakeBigGraph draws at.
int bigGraphScale(const session::Session &session);
/// The big graph saved as a JPEG of quality 95 at savePath (not saved when empty or at scale 1).
void drawBigGraph(session::Session &session, const QString &savePath);
/// Draws the first 34 curve segments slowly into a viewer-sized picture.
void ShowAnimation(session::Session &session);

/// The colour of one " Multi" step (the eleven colour modes).
raster::Rgb SampleColour(session::Session &session, QPoint current, QPoint previous, int segmentStart,
                         QSize canvas);
/// The " Multi" style: 50 steps per curve segment, each in its own colour. The picture may be a window
/// of the drawing: at origin of a drawing of drawingSize (the picture's own size when empty), which is
/// the size the colour modes see.
void DrawMultiColour(session::Session &session, raster::Picture &canvas, const std::vector<QPoint> &points,
                     int top, std::vector<ColouredStep> *steps = nullptr, QPoint origin = {},
                     QSize drawingSize = {});
/// Colour mode 1: the source picture blended into the drawing by the screen rule.
void MergeWithSource(session::Session &session, raster::Picture &canvas);
/// The part of a canvas a big harmonograph keeps: its figure plus a margin of 20 pixels per scale step,
/// within the canvas; empty when nothing would be left (the canvas is then kept whole).
QRect FigureCrop(QSize canvas, const BoundingBox &box, int graphScale);
/// Crops the big harmonograph to FigureCrop; returns where the kept part was on the canvas.
QPoint CropToFigure(raster::Picture &canvas, const BoundingBox &box, int graphScale);
/// One line with the four pendulums and the two mixing angles.
QString SettingsCaption(const session::Session &session);
/// Keeps a copy of the new source picture for colour mode 1 and places the frame used from it.
void LoadHarmSource(session::Session &session, const raster::Picture &picture);
/// Records the viewer's start aspect, turns the pages to their first tab and reads the presets.
void InitPendulumDrawing(session::Session &session);

// --- Handlers -------------------------------------------------------------------------------------------

void UpdateGraph(session::Session &session);
void UpdatePintoGraph(session::Session &session);
void SyncDisks(session::Session &session, const QString &sender);
void SyncPendulums(session::Session &session);
void SyncPaper(session::Session &session);
void UpdateHarmLabels(session::Session &session);
void UpdatePintoLabels(session::Session &session);
/// Both: the value labels of the pendulum panel follow their controls.
void refreshPendulumLabels(session::Session &session);
void SetPantoPreset(session::Session &session);
/// Random settings for the active figure, then a redraw; `seed` replaces the clock.
void CreateRandom(session::Session &session);
void ColPenMouseDown(session::Session &session, const QString &sender);
void HSVBox1MouseUp(session::Session &session);

/// Whether a control belongs to the pendulum drawings: it sits on the pendulum panel, or it is the
/// multiplier that scales the harmonograph's canvas.
bool isPendulumControl(const session::Session &session, const QString &name);

/// Wires the pendulum controls' handlers and registers codes 15 and 16 with the mosaic run.
void wirePendulum(session::Session &session);

// --- Settings and colour presets --------------------------------------------------------------------------

/// Writes the pendulum settings block (sections Pendulum1..4, P-Settings, Angles, Panto); nothing before
/// the window is ready.
void SavePendulumSettings(session::Session &session, session::SettingsFile &file);
/// Reads the block into the controls; missing or unreadable keys give the block's defaults, key by key.
void LoadPendulumSettings(session::Session &session, const session::SettingsFile &file);
/// The presets file a data folder gets when it has none.
QByteArray defaultPresetsText();

/// Reads the presets file into `PresetBox` and the pantograph presets (nothing without the file).
void LoadPendulumPresets(session::Session &session);
void SetPresetColor(session::Session &session);
void SaveNewPreset(session::Session &session);

// --- Vector drawing ----------------------------------------------------------------------------------

/// The last pass as an SVG document of the same size as its picture.
QByteArray drawingAsSvg(const Drawing &drawing);

/// Colours in the settings and presets files: red + 256 green + 65536 blue.
inline int32_t colourToStored(raster::Rgb c)
{
    return int32_t(c.r) | (int32_t(c.g) << 8) | (int32_t(c.b) << 16);
}
inline raster::Rgb colourFromStored(int64_t v)
{
    return raster::Rgb{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)};
}

} // namespace tg::pendulum
