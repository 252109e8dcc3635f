// The render frame both pendulum figures share: canvas, styles, colours, the blend with the source
// picture, the big graph and the animation.

#include "pendulum/Pendulum.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"
#include "raster/Resample.h"
#include "session/SaveFolder.h"
#include "session/Session.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace tg::pendulum {

using raster::Canvas;
using raster::Picture;
using raster::Rgb;
using session::MessageType;
using session::Session;

namespace {

// Size of the box LoadHarmSource fits the source picture into, keeping its aspect. SourceFrame is
// measured in that fitted size, and MergeWithSource scales it back to source pixels.
constexpr int kFitBoxWidth = 161;
constexpr int kFitBoxHeight = 117;
// Pixel count above which LoadHarmSource shrinks the source picture before keeping it. For
// example, a 10000 x 5000 picture (50 million pixels) is resampled by the square root of 0.5, to
// 7071 x 3535.
constexpr double kHarmSourcePixels = 25e6;

// Reads the control's integer value as a hex colour.
Rgb controlColour(const Session &s, const char *name)
{
    return Rgb::fromHex(uint32_t(s.controls.intValue(QString::fromLatin1(name))));
}

// Value 1 means a black pen on white paper, with the optional blend with the source picture.
// Values 2 to 10 select formulas in sampleColour, and any other value gives random colours in the
// Multi style.
int colourMode(const Session &s)
{
    return s.controls.intValue(QStringLiteral("MultiColorBox"));
}

// RB1 wins if RB1 and RB3 are both checked; with neither checked the style is Bezier.
Style chosenStyle(const Session &s)
{
    if (s.controls.checked(QStringLiteral("RB1")))
        return Style::Line;
    if (s.controls.checked(QStringLiteral("RB3")))
        return Style::Multi;
    return Style::Bezier;
}

// Draws from 0 to n - 1 with the session's engine. An n of zero or less gives 0 without drawing,
// so the random sequence does not advance.
int uniform(Session &s, int n)
{
    return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(s.random);
}

// Rounds, then limits the value to 0..255, so a blend that overshoots saturates instead of
// wrapping.
uint8_t clampByte(double v)
{
    return uint8_t(std::clamp(roundEven(v), 0, 255));
}

// The low eight bits of a rounded value (colour modes 5 to 7 off the canvas).
uint8_t lowByte(double v)
{
    // Off the canvas fx or fy exceeds 1, so the value can pass 255 and wraps. For example, fx =
    // 1.2 gives 306, whose low byte is 50.
    return uint8_t(int64_t(std::nearbyint(v)) & 0xFF);
}

// Clears the busy flag however a pass ends.
struct BusyGuard
{
    PendulumState &st;
    // Runs on every return from frame, including the refusal and abort returns, so the next slider
    // step can draw again.
    ~BusyGuard() { st.DrawingBusy = false; }
};

// The pintograph gets an error about impossible parameters; the harmonograph gets a warning that
// only the part inside the range is drawn.
void tellCutShort(Session &s, Figure figure)
{
    if (figure == Figure::Pintograph)
        s.host->showMessage(MessageType::Error, QStringLiteral("Parameters are physically not possible "));
    else
        s.host->showMessage(
            MessageType::Warning,
            QStringLiteral("The figure leaves the range of numbers the drawing can hold (the "
                           "start offset or an angle is too large); only the part before that "
                           "is drawn."));
}

// The factors of a canvas's size, so that a refusal names what to make smaller: the viewer always, the
// accuracy of a big graph and the harmonograph's multiplier where they enlarge it.
QString whatMakesTheCanvas(Session &s, Figure figure)
{
    const PendulumState &st = state(s);
    QStringList factors{
        QStringLiteral("the viewer's %1 x %2 pixels").arg(s.viewerSize.width()).arg(s.viewerSize.height())};
    QStringList smaller{QStringLiteral("viewer")};
    // Only a multiplier above the square root of 2 counts as enlarging: 1.4 is left out and 1.5 is
    // named.
    const double multiplier = s.controls.value(QStringLiteral("MultSpin"));
    if (figure == Figure::Harmonograph && multiplier / std::sqrt(2.0) > 1) {
        factors << QStringLiteral("the multiplier %1").arg(multiplier);
        smaller << QStringLiteral("multiplier");
    }
    if (st.GraphScale > 1) {
        factors << QStringLiteral("the accuracy %1").arg(st.GraphScale);
        smaller << QStringLiteral("accuracy");
    }
    if (smaller.size() > 1)
        smaller.removeFirst(); // a big graph or a multiplier is what the user chose; the viewer stays named
    // With accuracy 4 and no multiplier the result reads "the viewer's 800 x 600 pixels times the
    // accuracy 4; choose a smaller accuracy".
    return factors.join(QStringLiteral(" times ")) + QStringLiteral("; choose a smaller ") +
           smaller.join(QStringLiteral(" or "));
}

// Draws one figure into a new picture. It checks the canvas against the picture budget, computes
// the points, strokes them in the chosen style, then blends or captions the picture. It shows the
// result, saves a big graph as JPEG and keeps the Drawing record that drawingAsSvg reads.
void frame(Session &s, Figure figure)
{
    PendulumState &st = state(s);
    // A pass already running (processEvents can deliver another slider change) or a form that is
    // not ready makes this call return without drawing.
    if (st.DrawingBusy || !s.FormReady)
        return;
    st.DrawingBusy = true;
    BusyGuard guard{st};
    s.startRandomRun();
    session::ControlModel &ui = s.controls;

    // GraphScale is raised by drawBigGraph for one pass and is 1 for previews.
    const QSize size = figure == Figure::Harmonograph ? harmonographCanvas(s, st.GraphScale)
                                                      : pintographCanvas(s, st.GraphScale);
    // The size is refused before any picture memory is allocated; the notice is also kept in
    // lastNotice.
    if (!canvasFitsBudget(size.width(), size.height())) {
        s.lastNotice =
            QStringLiteral("The drawing would be %1 x %2 pixels, more than the %3 million pixels a "
                           "picture may have: %4.")
                .arg(size.width())
                .arg(size.height())
                .arg(raster::kMaxPicturePixels / 1000000)
                .arg(whatMakesTheCanvas(s, figure));
        s.host->showMessage(MessageType::Error, s.lastNotice);
        return;
    }

    const int mode = colourMode(s);
    // Mode 1 overrides both colour controls with black on white.
    const Rgb paper = mode == 1 ? raster::kWhite : controlColour(s, "ColCanv");
    const Rgb penColour = mode == 1 ? raster::kBlack : controlColour(s, "ColPen");
    // The pen is at least one pixel wide even when PenThick rounds to 0.
    const int penWidth = std::max(1, roundEven(ui.value(QStringLiteral("PenThick"))));

    s.showStatusText(figure == Figure::Harmonograph ? QStringLiteral("Harmonograph...")
                                                    : QStringLiteral("Pantograph..."));

    // These state fields are set before the points are computed.
    st.SubSteps = ui.checked(QStringLiteral("CBInterPol")) ? 1 : st.GraphScale;
    const session::Control &dens = ui.at(QStringLiteral("HarmDensBar"));
    // The bar's value is mirrored across its range, so moving it up lowers the divisor. For
    // example, a range of 1..100 at 30 gives 71.
    st.DensityDivisor = int(dens.minimum + dens.maximum) - dens.intValue();
    st.canvasSize = size;
    // Computing the points may set cutShort. The earlier value is kept to tell whether the figure
    // has only now started to leave the range, and to restore the flag on an abort.
    const bool wasCutShort = st.cutShort;
    const BoundingBox box =
        figure == Figure::Harmonograph ? harmonographPoints(s, size) : pintographPoints(s, size);
    // An abort during a big graph draws and saves nothing and leaves the previous Drawing record
    // in place.
    if (st.BigGraphRun && s.abortRequested()) {
        st.cutShort = wasCutShort;
        s.setGauge(0);
        s.showStatus(10);
        return;
    }
    // A preview is drawn at every slider step: say it once when the figure starts to leave the range.
    if (st.cutShort && (st.GraphScale > 1 || !wasCutShort))
        tellCutShort(s, figure);

    // A big harmonograph keeps only its figure and a margin. Only that window of the canvas is
    // made and drawn (the lines land on the same pixels), which spares filling, and paying for,
    // the memory of the whole canvas.
    // Colour mode 1 keeps the whole canvas, with or without a picture to merge: the picture, when there
    // is one, is laid over all of it.
    const bool merged = mode == 1 && st.HarmSourceLoaded;
    const QRect window = st.GraphScale > 1 && figure == Figure::Harmonograph && mode != 1
                             ? FigureCrop(size, box, st.GraphScale)
                             : QRect();
    // An empty window (no crop, or a figure wholly outside the canvas) falls back to the whole
    // canvas.
    const QRect area = window.isEmpty() ? QRect(QPoint(0, 0), size) : window;
    Picture picture(area.width(), area.height(), paper);
    Canvas canvas(picture);
    canvas.setPen(penColour, penWidth);
    // Points stay in whole-canvas coordinates; the window's corner is handed over so lines land
    // where they would on the full canvas.
    canvas.setLineOrigin(area.topLeft());

    s.showStatusText(QStringLiteral("Enlarging..."));
    Drawing drawing;
    drawing.figure = figure;
    drawing.style = chosenStyle(s);
    drawing.paper = paper;
    drawing.pen = penColour;
    drawing.penWidth = penWidth;
    // The Drawing keeps its own copy of the points for the SVG export; the reference below reads
    // the state's vector.
    drawing.points = st.PendulumPoints;
    const std::vector<QPoint> &points = st.PendulumPoints;
    switch (drawing.style) {
    case Style::Line:
        canvas.polyline(points);
        break;
    case Style::Bezier:
        canvas.polyBezier(points);
        break;
    case Style::Multi:
        // The full canvas size is passed so the colour gradients are measured against the whole
        // canvas, not the window. The coloured steps are recorded for the SVG.
        DrawMultiColour(s, picture, points, st.PointTop, &drawing.steps, area.topLeft(), size);
        break;
    }

    // At scale 1 the picture is a preview: it is shown at 100% and never saved.
    if (st.GraphScale == 1) {
        if (mode == 1 && st.HarmSourceLoaded) {
            MergeWithSource(s, picture);
            drawing.mergedWithPicture = true;
        }
        drawing.size = QSize(picture.width(), picture.height());
        st.shown = picture;
        s.host->showResult(picture);
        s.host->setZoomPercent(100);
    } else {
        if (merged) {
            MergeWithSource(s, picture);
            drawing.mergedWithPicture = true;
        }
        drawing.origin = area.topLeft();
        if (ui.checked(QStringLiteral("CBPrint"))) {
            const QString caption = SettingsCaption(s);
            Canvas text(picture);
            QFont font = text.font();
            font.setPointSize(16);
            text.setFont(font);
            text.setFontColour(raster::kBlack);
            // The caption sits 4 x scale from the left and 8 x scale above the bottom. At scale 3
            // on a picture 3000 high it starts at (12, 2976).
            const QPoint at(4 * st.GraphScale, picture.height() - 8 * st.GraphScale);
            const QSize extent = text.textExtent(caption);
            // The paper-coloured box behind the text covers the lines under the caption.
            text.setBrush(paper);
            text.fillRect(at.x(), at.y(), at.x() + extent.width(), at.y() + extent.height());
            text.textOut(at.x(), at.y(), caption);
            drawing.caption = caption;
            // Kept in whole-canvas coordinates; drawingAsSvg subtracts the origin again.
            drawing.captionAt = at + drawing.origin;
        }
        double shrink = 1.0;
        if (ui.checked(QStringLiteral("CBAlias"))) {
            // The picture is shrunk to smooth the lines; bigGraphScale added 2 to the scale to
            // make up for it.
            shrink = figure == Figure::Harmonograph ? 0.85 : 0.75;
            const int w = std::max(1, roundEven(shrink * picture.width()));
            const int h = std::max(1, roundEven(shrink * picture.height()));
            // The factor is taken from the rounded width so the SVG's scale matches the real
            // picture. For example, 4001 wide at 0.75 gives 3001 and a factor of 3001 / 4001.
            shrink = double(w) / picture.width();
            picture = raster::resample(picture, w, h);
        }
        drawing.scale = shrink;
        drawing.size = QSize(picture.width(), picture.height());
        s.setGauge(4);
        s.processEvents();
        st.shown = picture;
        s.host->showResult(picture);
        // An empty path (scale 1, or no path given) skips saving. The JPEG is written at quality
        // 95.
        if (!st.BigGraphPath.isEmpty()) {
            session::makeFolderOf(st.BigGraphPath);
            const Status saved =
                raster::writePictureFile(st.BigGraphPath, picture, raster::PictureFormat::Jpeg, 95);
            // A failed save keeps its message in lastNotice, which also suppresses the "Saved"
            // status below.
            if (!saved) {
                s.lastNotice = saved.message();
                s.host->showMessage(MessageType::Error, saved.message());
            }
        }
        s.host->fitZoom();
        s.setGauge(0);
        s.processEvents();
    }
    // The record is replaced only by a pass that got this far; the refusal and abort returns keep
    // the previous one.
    st.drawing = std::move(drawing);

    s.setGauge(0);
    s.showStatus(10);
    // A big graph goes to the pictures folder without a dialog: say where it went.
    if (!st.BigGraphPath.isEmpty() && s.lastNotice.isEmpty() && !s.VideoRendering)
        s.showStatusText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(st.BigGraphPath)));
    // The autosave callback runs only when it is set and CBKeep is checked.
    if (ui.checked(QStringLiteral("CBKeep")) && st.autosave)
        st.autosave(s);
}

} // namespace

// All pendulum state lives in the session and is reached through this.
PendulumState &state(Session &session)
{
    return session.state<PendulumState>();
}

void DrawHarmonograph(Session &session)
{
    frame(session, Figure::Harmonograph);
}

void DrawPintograph(Session &session)
{
    frame(session, Figure::Pintograph);
}

void RedrawPendulumFigure(Session &session)
{
    // Nothing is drawn before InitPendulumDrawing. Any GeometryType other than the harmonograph's
    // draws the pintograph.
    if (!state(session).initialised)
        return;
    if (session.grid.GeometryType == int(Figure::Harmonograph))
        DrawHarmonograph(session);
    else
        DrawPintograph(session);
}

int bigGraphScale(const Session &session)
{
    const bool alias = session.controls.checked(QStringLiteral("CBAlias"));
    // An Enlargement of 3 with CBAlias gives 5, and a harmonograph is then shrunk by 0.85, ending
    // at 4.25 times the viewer.
    return roundEven(session.controls.value(QStringLiteral("Enlargement"))) + (alias ? 2 : 0);
}

void drawBigGraph(Session &session, const QString &savePath)
{
    PendulumState &st = state(session);
    st.BigGraphRun = true;
    st.GraphScale = bigGraphScale(session);
    // A scale of 1 gives an ordinary preview with no file written.
    st.BigGraphPath = st.GraphScale > 1 ? savePath : QString();
    struct Restore
    {
        PendulumState &st;
        // Resets the run flag and the scale on every exit from this function, so later slider
        // steps draw previews again.
        ~Restore()
        {
            st.BigGraphRun = false;
            st.GraphScale = 1;
        }
    } restore{st};
    RedrawPendulumFigure(session);
}

void MakeBigGraph(Session &session)
{
    const bool harmonograph = session.grid.GeometryType == int(Figure::Harmonograph);
    // A fixed file name per figure in the pictures folder.
    drawBigGraph(session, QDir(session.folders.pictures)
                              .filePath(harmonograph ? QStringLiteral("HarmonoGraph.jpg")
                                                     : QStringLiteral("PintoGraph.jpg")));
}

namespace {

// What a colour step reads of the controls, read once per drawing instead of once per step.
struct ColourContext
{
    // Mode and the two HSVBox colours the gradient modes 8 to 10 blend.
    int mode = 0;
    Rgb first, second;
};

ColourContext colourContext(const Session &s)
{
    return {colourMode(s), controlColour(s, "HSVBox1"), controlColour(s, "HSVBox2")};
}

// fx and fy are the distance from the canvas centre as a fraction of the half width or height: 0
// at the centre, 1 at the edges, more than 1 off the canvas. On an 800-wide canvas, x = 600 gives
// fx = 0.5.
Rgb sampleColour(Session &s, const ColourContext &ctx, QPoint current, QPoint previous, int segmentStart,
                 QSize canvas)
{
    const double x = current.x(), y = current.y();
    const double halfW = canvas.width() / 2.0, halfH = canvas.height() / 2.0;
    const double fx = halfW > 0 ? std::abs(x - halfW) / halfW : 0.0;
    const double fy = halfH > 0 ? std::abs(y - halfH) / halfH : 0.0;
    const double R1 = ctx.first.r, G1 = ctx.first.g, B1 = ctx.first.b;
    const double R2 = ctx.second.r, G2 = ctx.second.g, B2 = ctx.second.b;
    switch (ctx.mode) {
    case 2:
    case 3: {
        // d is the step between successive Bezier samples. Mode 2 brightens with longer steps,
        // capped at 220 (d = 2 gives 100). Mode 3 darkens them (d = 2 gives 205) and reaches 0
        // from d = 10.2.
        const double d = std::hypot(double(current.x() - previous.x()), double(current.y() - previous.y()));
        const uint8_t v = ctx.mode == 2 ? uint8_t(std::min(roundEven(50 * d), 220))
                                        : uint8_t(std::max(roundEven(255 - 25 * d), 0));
        return {v, v, v};
    }
    case 4: {
        // The index of a segment's first point is read as degrees, so the grey repeats every 360
        // points: index 90 gives 255 and index 270 gives 0.
        const uint8_t v = uint8_t(roundEven((std::sin(segmentStart * std::numbers::pi / 180) + 1) * 255 / 2));
        return {v, v, v};
    }
    case 5:
        return {255, lowByte(255 * fx), lowByte(255 * fy)};
    case 6:
        return {lowByte(255 * fx), lowByte(255 * fy), 255};
    case 7:
        return {lowByte(255 * fx), 255, lowByte(255 * fy)};
    case 8:
        // Red and green move from the first colour to the second. Blue is a sum that can pass 255
        // and clamps: B1 = B2 = 200 at the corners gives 400, drawn as 255.
        return {clampByte(R1 + (R2 - R1) * fx), clampByte(G1 + (G2 - G1) * fy), clampByte(B1 * fx + B2 * fy)};
    case 9:
        return {clampByte(R1 + (R2 - R1) * fy), clampByte(G1 + (G2 - G1) * fx), clampByte(B1 * fy + B2 * fx)};
    case 10:
        return {clampByte(R1 * fy + R2 * fx), clampByte(G2 + (G1 - G2) * fx), clampByte(B1 + (B2 - B1) * fy)};
    default: {
        // Each channel is drawn separately from 0..254, so every sample advances the engine three
        // times.
        const uint8_t r = uint8_t(uniform(s, 255));
        const uint8_t g = uint8_t(uniform(s, 255));
        const uint8_t b = uint8_t(uniform(s, 255));
        return {r, g, b};
    }
    }
}

} // namespace

// Reads the controls on every call, unlike the loop in DrawMultiColour, which reads them once.
Rgb SampleColour(Session &s, QPoint current, QPoint previous, int segmentStart, QSize canvas)
{
    return sampleColour(s, colourContext(s), current, previous, segmentStart, canvas);
}

// Takes the points as cubic Bezier segments sharing their ends (0-3, 3-6, ...) up to index top. It
// samples 50 positions per segment at t = 0, 0.02 ... 0.98 and draws a line piece to each position
// in its own colour. t = 1 is skipped because the next segment starts there.
void DrawMultiColour(Session &s, Picture &picture, const std::vector<QPoint> &points, int top,
                     std::vector<ColouredStep> *steps, QPoint origin, QSize drawingSize)
{
    Canvas canvas(picture);
    canvas.setPen(canvas.penColour(), std::max(1, roundEven(s.controls.value(QStringLiteral("PenThick")))));
    canvas.setLineOrigin(origin);
    // An empty drawingSize means the picture is the whole canvas.
    const QSize size = drawingSize.isEmpty() ? QSize(picture.width(), picture.height()) : drawingSize;
    const ColourContext context = colourContext(s);
    // Starts at (0, 0), so in modes 2 and 3 the first sample's step is measured from the origin.
    QPoint previous;
    if (steps)
        steps->reserve(size_t(std::max(0, top)) / 3 * 50);
    for (int j = 0; j + 3 < int(points.size()) && j < top; j += 3) {
        const double x0 = points[j].x(), y0 = points[j].y(), x1 = points[j + 1].x(), y1 = points[j + 1].y();
        const double x2 = points[j + 2].x(), y2 = points[j + 2].y(), x3 = points[j + 3].x(),
                     y3 = points[j + 3].y();
        for (int k = 0; k < 50; ++k) {
            const double t = k / 50.0, u = 1 - t;
            const QPoint b(
                roundEven(u * u * u * x0 + 3 * x1 * u * u * t + 3 * x2 * u * t * t + t * t * t * x3),
                roundEven(u * u * u * y0 + 3 * y1 * u * u * t + 3 * y2 * u * t * t + t * t * t * y3));
            const Rgb colour = sampleColour(s, context, b, previous, j, size);
            canvas.setPenColour(colour);
            // Only the very first sample moves the pen. Every later one draws from the pen's
            // position, so pieces join across segments.
            if (j == 0 && k == 0) {
                canvas.moveTo(b.x(), b.y());
            } else {
                const QPoint from = canvas.penPos();
                canvas.lineTo(b.x(), b.y());
                if (steps)
                    steps->push_back({from, b, colour});
            }
            previous = b;
        }
    }
}

// Screen blend: 255 - (255 - a)(255 - b) / 255 per byte. White paper (a = 255) stays white, and a
// black line (a = 0) takes the picture's byte, so the picture shows through the lines. For
// example, b = 100 gives 100.
void MergeWithSource(Session &s, Picture &canvas)
{
    PendulumState &st = state(s);
    if (!st.HarmSourceLoaded || colourMode(s) != 1 || st.HarmSource.isEmpty() || st.fitted.isEmpty())
        return;
    s.setGaugeMaximum(4);
    s.setGauge(0);
    s.processEvents();
    s.showStatusText(QStringLiteral("Merging with source..."));
    const int sw = st.HarmSource.width(), sh = st.HarmSource.height();
    const double dw = st.fitted.width(), dh = st.fitted.height();
    const QRect &f = st.SourceFrame;
    // SourceFrame is measured in the fitted size and is scaled to source pixels. With a fitted
    // width of 161 for a source 1610 wide, a frame left of 10 becomes column 100.
    const int x1 = std::max(0, roundEven(f.left() / dw * sw));
    const int y1 = std::max(0, roundEven(f.top() / dh * sh));
    const int x2 = std::min(sw, roundEven((f.left() + f.width()) / dw * sw));
    const int y2 = std::min(sh, roundEven((f.top() + f.height()) / dh * sh));
    // Columns x1..x2 and rows y1..y2, both ends included but not beyond the picture.
    const int right = std::min(x2, sw - 1), bottom = std::min(y2, sh - 1);
    // A frame that falls outside the source leaves the canvas unblended.
    if (right < x1 || bottom < y1)
        return;
    s.setGauge(1);
    s.showStatusText(QStringLiteral("Starting resizing..."));
    const Picture piece =
        raster::resample(st.HarmSource.copy(x1, y1, right + 1, bottom + 1), canvas.width(), canvas.height());
    s.showStatusText(QStringLiteral("Starting to merge..."));
    s.setGauge(2);
    for (int y = 0; y < canvas.height(); ++y) {
        uint8_t *a = canvas.row(y);
        const uint8_t *b = piece.row(y);
        for (size_t i = 0; i < canvas.rowBytes(); ++i)
            a[i] = uint8_t(255 - (255 - a[i]) * (255 - b[i]) / 255);
    }
    s.showStatusText(QStringLiteral("Merging completed..."));
    s.setGauge(3);
}

QRect FigureCrop(QSize canvas, const BoundingBox &box, int graphScale)
{
    // The margin is 20 pixels per scale unit. 64-bit sums keep the box plus or minus the margin
    // from overflowing before it is clamped to the canvas; with scale 4, a minX of 100 gives left
    // 20.
    const int64_t m = 20 * int64_t(graphScale);
    const int64_t left = std::max<int64_t>(0, box.minX - m), top = std::max<int64_t>(0, box.minY - m);
    const int64_t right = std::min<int64_t>(canvas.width(), box.maxX + m);
    const int64_t bottom = std::min<int64_t>(canvas.height(), box.maxY + m);
    // A box wholly outside the canvas gives an empty rectangle.
    if (right <= left || bottom <= top)
        return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QPoint CropToFigure(Picture &canvas, const BoundingBox &box, int graphScale)
{
    // An empty crop leaves the picture untouched and returns (0, 0); otherwise the kept area's
    // corner is returned so callers can shift coordinates.
    const QRect keep = FigureCrop(QSize(canvas.width(), canvas.height()), box, graphScale);
    if (keep.isEmpty())
        return {};
    canvas.cropInPlace(keep.left(), keep.top(), keep.left() + keep.width(), keep.top() + keep.height());
    return keep.topLeft();
}

QString SettingsCaption(const Session &s)
{
    auto f = [&](const char *name) {
        // Each value is right-aligned in three characters, so an Ampl1 of 5 reads "  5".
        return QStringLiteral("%1").arg(s.controls.intValue(QString::fromLatin1(name)), 3);
    };
    auto pendulum = [&](int n) {
        const QString i = QString::number(n);
        auto v = [&](const QString &base) {
            return QStringLiteral("%1").arg(s.controls.intValue(base + i), 3);
        };
        return v(QStringLiteral("Ampl")) + QLatin1Char(' ') + v(QStringLiteral("Freq")) + QLatin1Char(' ') +
               v(QStringLiteral("Phas")) + QLatin1Char(' ') + v(QStringLiteral("Damp"));
    };
    // Pendulums 1 to 4 are labelled A, B, Hor and Ver, followed by the two angles.
    return QStringLiteral("A: ") + pendulum(1) + QStringLiteral("  B: ") + pendulum(2) +
           QStringLiteral("  Hor: ") + pendulum(3) + QStringLiteral("  Ver: ") + pendulum(4) +
           QStringLiteral("  Angles: ") + f("Angl1") + QLatin1Char(' ') + f("Angl2");
}

void LoadHarmSource(Session &s, const Picture &picture)
{
    PendulumState &st = state(s);
    // An empty picture keeps any source loaded earlier.
    if (picture.isEmpty())
        return;
    // Colour mode 1 blends a part of it into drawings of a few thousand pixels; a poster-sized picture is
    // kept at a size that serves them, not as a second full copy.
    const double pixels = double(picture.width()) * picture.height();
    if (pixels <= kHarmSourcePixels) {
        st.HarmSource = picture;
    } else {
        // One factor for both sides keeps the aspect, and truncating to int keeps the count at or
        // under the limit.
        const double f = std::sqrt(kHarmSourcePixels / pixels);
        st.HarmSource = raster::resample(picture, std::max(1, int(picture.width() * f)),
                                         std::max(1, int(picture.height() * f)));
    }
    const double w = picture.width(), h = picture.height();
    // A 3220 x 2000 picture is wider than the box, so it fits as 161 x 100.
    if (double(kFitBoxWidth) / kFitBoxHeight >= w / h)
        st.fitted = QSize(roundEven(w / h * kFitBoxHeight), kFitBoxHeight);
    else
        st.fitted = QSize(kFitBoxWidth, roundEven(h / w * kFitBoxWidth));
    st.fitted = st.fitted.expandedTo(QSize(1, 1));
    // The result's aspect falls back to the default viewer size while unset.
    const int aw = st.ResultAspectWidth > 0 ? st.ResultAspectWidth : session::kDefaultViewerSize.width();
    const int ah = st.ResultAspectHeight > 0 ? st.ResultAspectHeight : session::kDefaultViewerSize.height();
    const double q = double(aw) / ah;
    const double dw = st.fitted.width(), dh = st.fitted.height();
    // With a fitted 161 x 100 and q = 4/3 the picture is wider, so the frame is full height: 133
    // wide and starting at 14, giving (14, 0, 133, 100).
    if (dw / dh >= q)
        st.SourceFrame = QRect(roundEven((dw - q * dh) / 2), 0, roundEven(q * dh), int(dh));
    else
        // The largest centred rectangle of aspect q: as wide as the picture, dw / q high.
        st.SourceFrame = QRect(0, roundEven((dh - dw / q) / 2), int(dw), roundEven(dw / q));
    st.HarmSourceLoaded = true;
}

void InitPendulumDrawing(Session &s)
{
    PendulumState &st = state(s);
    // Resets the scale and drops any loaded source. The aspect is taken from the viewer, at least
    // 1 x 1.
    st.GraphScale = 1;
    st.HarmSourceLoaded = false;
    st.HarmSource = Picture();
    st.ResultAspectWidth = std::max(1, s.viewerSize.width());
    st.ResultAspectHeight = std::max(1, s.viewerSize.height());
    // Only page controls that exist are reset, without notifying.
    for (const char *pages : {"PageControl1", "PageControl2", "PageControl3"})
        if (s.controls.find(QString::fromLatin1(pages)))
            s.controls.setValueSilently(QString::fromLatin1(pages), 0);
    LoadPendulumPresets(s);
    // From here on RedrawPendulumFigure draws.
    st.initialised = true;
}

void ShowAnimation(Session &s)
{
    PendulumState &st = state(s);
    // Needs at least one Bezier segment; the flag stops a second animation from starting inside
    // processEvents.
    if (st.PendulumPoints.size() < 4 || st.animating)
        return;
    st.animating = true;
    struct Done
    {
        PendulumState &st;
        ~Done() { st.animating = false; }
    } done{st};
    const QSize size = s.viewerSize.expandedTo(QSize(1, 1));
    Picture picture(size.width(), size.height(), controlColour(s, "ColCanv"));
    Canvas canvas(picture);
    canvas.setPen(Rgb::fromHex(0x808080),
                  std::max(1, roundEven(2 * s.controls.value(QStringLiteral("PenThick")))));
    // j runs 0, 3 ... 99, so at most 34 segments are shown, one frame each; all 34 need 103
    // points.
    for (int j = 0; j <= 99 && j + 3 < int(st.PendulumPoints.size()); j += 3) {
        canvas.polyBezier({st.PendulumPoints.begin() + j, st.PendulumPoints.begin() + j + 4});
        s.processEvents();
        s.host->showFrame(picture, 100);
        if (s.abortRequested())
            break;
    }
    // The last frame becomes the shown picture.
    st.shown = picture;
}

} // namespace tg::pendulum
