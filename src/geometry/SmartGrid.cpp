/*
 * Splits a loaded picture into a quadtree of square blocks and paints each leaf with the mean
 * colour beneath it. analyse resamples the source to the result size (working) and then to an
 * analysis picture that is a whole number of largest blocks wide. It tests blocks from the largest
 * level down with blockIsEven and marks the blocks that exist in the session's SmartGridState
 * flags, then clears every flag except the leaves'. AnalyseSmartGrid shows the outlines from that
 * pass. SubmitSmartGrid reruns it and fills each leaf through forEachFlaggedBlock, blockCorners
 * and blockColour.
 */
#include "geometry/SmartGrid.h"

#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/Resample.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tg::geometry {

namespace {

using K = session::ControlKind;
using raster::Picture;
using raster::Rgb;
using session::ControlSpec;
using session::Session;

// clang-format off
const ControlSpec kSmartControls[] = {
    {"SmartBox",     K::GroupBox,    "PatPanel3", 0, 0, 1, 0, " Smart grid control"},
    {"SmartLbl1",    K::Label,       "SmartBox",  0, 0, 1, 0, "Smallest size"},
    {"CellSizeBar",  K::TrackBar,    "SmartBox",  2, 24, 1, 8, ""},
    {"SmartLbl5",    K::Label,       "SmartBox",  0, 0, 1, 0, "8"},
    {"SmartLbl2",    K::Label,       "SmartBox",  0, 0, 1, 0, "Number of levels"},
    {"NestBar",      K::TrackBar,    "SmartBox",  2, 8, 1, 3, ""},
    {"SmartLbl6",    K::Label,       "SmartBox",  0, 0, 1, 0, "3"},
    {"SmartLbl3",    K::Label,       "SmartBox",  0, 0, 1, 0, "Amount"},
    {"AmountBar",    K::TrackBar,    "SmartBox",  24, 512, 1, 32, ""},
    {"SmartLbl7",    K::Label,       "SmartBox",  0, 0, 1, 0, "32"},
    {"SmartLbl4",    K::Label,       "SmartBox",  0, 0, 1, 0, "Accuracy"},
    {"AccuBar",      K::TrackBar,    "SmartBox",  1, 5, 1, 5, ""},
    {"SmartLbl8",    K::Label,       "SmartBox",  0, 0, 1, 0, "5"},
    {"SmartPattern", K::RadioButton, "SmartBox",  0, 1, 1, 0, " Pattern"},
    {"SmartColors",  K::RadioButton, "SmartBox",  0, 1, 1, 1, " Colored"},
    {"Button23",     K::Button,      "SmartBox",  0, 0, 1, 0, "Submit"},
};
// clang-format on

const session::ControlHint kSmartHints[] = {
    {"CellSizeBar", "How far a block may reach beyond the picture's edge and still be kept whole."},
    {"NestBar", "How many block sizes there are: each level halves the block's side."},
    {"AmountBar", "How many of the largest blocks go across the picture."},
    {"AccuBar", "How alike a block's quarters must be to keep it whole: higher splits more."},
    {"SmartPattern", "Shows the blocks as a pattern."},
    {"SmartColors", "Shows the blocks in colour."},
    {"Button23", "Divides the picture into blocks again and paints them with the colours beneath."},
};

} // namespace

void registerSmartGridControls(session::ControlRegistry &registry)
{
    registry.addTable(kSmartControls);
    registry.addHints(kSmartHints);
}

SmartGridState &smartGridState(Session &session)
{
    return session.state<SmartGridState>();
}

// Coordinates or levels out of range read as unflagged, so callers may probe neighbour or parent
// indices without checking bounds.
bool SmartGridState::flag(int X, int Y, int level) const
{
    if (X < 0 || Y < 0 || X > columns || Y > rows || level < 0 || level > levels)
        return false;
    return flags[(size_t(level) * size_t(columns + 1) + size_t(X)) * size_t(rows + 1) + size_t(Y)] != 0;
}

// Returns false, so the block counts as uneven, when the picture is empty or when the block runs
// more than t - 1 pixels past the right or bottom edge.
bool blockIsEven(const Picture &analysis, int x, int y, int s, int t, int threshold)
{
    const int W = analysis.width(), H = analysis.height();
    if (W <= 0 || H <= 0)
        return false;
    if (x + s > W + t - 1 || y + s > H + t - 1)
        return false;
    // The sampling step grows with s, so blocks of every size are judged on a similar number of
    // points per side.
    const int sx = std::max(1, roundEven(s / 8.0 + 0.5));
    const int sy = sx;
    std::array<std::array<int64_t, 3>, 4> sums{};
    std::array<int64_t, 4> counts{};
    int lastRow = H - 1;
    // Rows run from y to y + s inclusive. A row past the bottom edge, which the tolerance allows,
    // reuses the last in-picture row sampled, or row H - 1 if none was sampled.
    for (int r = y; r <= y + s && r <= H + t - 1; r += sy) {
        const int row = r < H ? r : lastRow;
        if (r < H)
            lastRow = r;
        const uint8_t *pixels = analysis.row(row);
        for (int c = x; c <= x + s && c <= W + t - 1; c += sx) {
            const int column = std::min(c, W - 1);
            // Quarters are numbered 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right,
            // split at the block's centre. The samples at x + s, one past the block, fall in a
            // right quarter.
            const int quarter = (c < x + s / 2.0 ? 0 : 1) + (r < y + s / 2.0 ? 0 : 2);
            const uint8_t *p = pixels + size_t(column) * 3;
            // Stored as blue, green, red.
            sums[size_t(quarter)][0] += p[2];
            sums[size_t(quarter)][1] += p[1];
            sums[size_t(quarter)][2] += p[0];
            ++counts[size_t(quarter)];
        }
    }
    std::array<std::array<int, 3>, 4> means{};
    for (size_t q = 0; q < 4; ++q)
        for (size_t ch = 0; ch < 3; ++ch)
            means[q][ch] = counts[q] ? roundEven(double(sums[q][ch]) / double(counts[q])) : 0;
    // A quarter with no samples has mean 0. The block is even only if, in every channel, all six
    // pairs of quarter means differ by at most threshold. For example, with threshold 30, red
    // means of 100 and 131 make the block uneven.
    for (size_t ch = 0; ch < 3; ++ch)
        for (size_t a = 0; a < 4; ++a)
            for (size_t b = a + 1; b < 4; ++b)
                if (std::abs(means[a][ch] - means[b][ch]) > threshold)
                    return false;
    return true;
}

namespace {

struct Corners
{
    int x1, y1, x2, y2;
};

// A block's square in the working picture: (x, y) .. (x + s + 1, y + s + 1) of the analysis picture, scaled.
Corners blockCorners(const SmartGridState &st, int x, int y, int s)
{
    // The far corner uses s + 1, so neighbouring blocks overlap by one analysis pixel. For
    // example, with fx = 4, a block at x = 0 with s = 8 spans 0..36, and the next block starts at
    // 32.
    const double fx = double(st.working.width()) / std::max(1, st.analysisWidth);
    const double fy = double(st.working.height()) / std::max(1, st.analysisHeight);
    return {roundEven(x * fx), roundEven(y * fy), roundEven((x + s + 1) * fx), roundEven((y + s + 1) * fy)};
}

// The mean colour of the working picture over a block's area, copied into a patch of side s and sampled.
Rgb blockColour(const Picture &working, const Corners &c, int s)
{
    // Samples an s-by-s patch with the same step as blockIsEven, mapping each point linearly into
    // the rectangle. The sample count therefore depends on s and not on the working size.
    const int step = std::max(1, roundEven(s / 8.0 + 0.5));
    const int W = working.width(), H = working.height();
    int64_t red = 0, green = 0, blue = 0, count = 0;
    for (int v = 0; v < s; v += step)
        for (int u = 0; u < s; u += step) {
            // The patch pixel (u, v) stretched from the area (nearest source pixel).
            const int px = std::clamp(c.x1 + int(int64_t(u) * (c.x2 - c.x1) / s), 0, W - 1);
            const int py = std::clamp(c.y1 + int(int64_t(v) * (c.y2 - c.y1) / s), 0, H - 1);
            const Rgb p = working.pixel(px, py);
            red += p.r;
            green += p.g;
            blue += p.b;
            ++count;
        }
    if (count == 0)
        return raster::kWhite;
    return Rgb{uint8_t(roundEven(double(red) / count)), uint8_t(roundEven(double(green) / count)),
               uint8_t(roundEven(double(blue) / count))};
}

// Visits the flagged blocks from the largest level down, so smaller blocks are painted after
// larger ones and over them.
template <class F> void forEachFlaggedBlock(const SmartGridState &st, F f)
{
    const int L = st.levels;
    for (int j = L; j >= 1; --j) {
        const int count = 1 << (L - j);
        const int s = 4 << j;
        for (int X = 1; X <= st.across * count; ++X)
            for (int Y = 1; Y <= st.down * count; ++Y)
                if (st.flag(X, Y, j))
                    f(X, Y, j, (X - 1) * s, (Y - 1) * s, s);
    }
}

// The working picture, the sizes and the flags of the leaves; the outlines drawn. False without a picture.
bool analyse(Session &session, Picture *outlines)
{
    SmartGridState &st = smartGridState(session);
    if (!session.PictureLoaded || session.LoadedBitmap.isEmpty())
        return false;
    const session::ControlModel &ui = session.controls;
    const session::GridState &g = session.grid;
    const int w = std::max(1, g.GridCols * g.CellSize), h = std::max(1, g.GridRows * g.CellSize);
    st.working = raster::resample(session.LoadedBitmap, w, h);

    const int L = std::clamp(ui.intValue(QStringLiteral("NestBar")), 2, 8);
    const int P = 1 << L;
    const int t = ui.intValue(QStringLiteral("CellSizeBar"));
    st.levels = L;
    // Accuracy 1..5 gives thresholds 50, 45, 40, 35 and 30, so a higher setting tolerates less
    // difference and splits more.
    st.threshold = 50 - 5 * (std::clamp(ui.intValue(QStringLiteral("AccuBar")), 1, 5) - 1);
    // For example, Amount 32 with L = 3 (P = 8) gives 64 / 8 = 8 largest blocks across, with at
    // least 3.
    st.across = std::max(3, (2 * ui.intValue(QStringLiteral("AmountBar"))) / P);
    // Rows enough to cover the whole height, and no more than the columns allow for a very flat picture.
    st.down = std::max(1, roundEven(double(st.across) * h / w));
    // For example, with w = 1000, h = 650 and across = 8, 5.2 rounds to 5. Since 1000 / 650 ≈ 1.54
    // is below 8 / 5 = 1.6, down becomes 6.
    if (double(w) / h < double(st.across) / st.down)
        ++st.down;
    // Each largest block is 4P analysis pixels wide, which is 4 × 8 × 8 = 256 in the example. The
    // height follows the aspect: round(256 × 650 / 1000) = 166.
    st.analysisWidth = 4 * P * st.across;
    st.analysisHeight = std::max(1, roundEven(double(st.analysisWidth) * h / w));
    // A picture many times higher than wide would need an analysis picture of billions of pixels; it gets
    // fewer blocks across instead, so the analysis stays within 64 million pixels.
    constexpr double kAnalysisBudget = 64.0 * 1024 * 1024;
    if (double(st.analysisWidth) * st.analysisHeight > kAnalysisBudget) {
        const double shrink = std::sqrt(kAnalysisBudget / (double(st.analysisWidth) * st.analysisHeight));
        // Truncates across by the square root of the excess, then rebuilds down and the analysis
        // size exactly as above.
        st.across = std::max(1, int(st.across * shrink));
        st.down = std::max(1, roundEven(double(st.across) * h / w));
        if (double(w) / h < double(st.across) / st.down)
            ++st.down;
        st.analysisWidth = 4 * P * st.across;
        st.analysisHeight = std::max(1, roundEven(double(st.analysisWidth) * h / w));
    }
    const Picture analysis = raster::resample(st.working, st.analysisWidth, st.analysisHeight);

    st.columns = st.across * P;
    st.rows = st.down * P;
    // The flags are cleared on every run, with one plane per level 0..L sized for the finest
    // level. The set lambda drops out-of-range writes, just as flag ignores such reads.
    st.flags.assign(size_t(L + 1) * size_t(st.columns + 1) * size_t(st.rows + 1), 0);
    const auto set = [&st](int X, int Y, int level) {
        if (X >= 0 && Y >= 0 && X <= st.columns && Y <= st.rows)
            st.flags[(size_t(level) * size_t(st.columns + 1) + size_t(X)) * size_t(st.rows + 1) + size_t(Y)] = 1;
    };
    // Flags a sibling group of four blocks whose top-left block (X, Y) has odd indices.
    const auto setGroup = [&set](int X, int Y, int level) {
        set(X, Y, level);
        set(X + 1, Y, level);
        set(X, Y + 1, level);
        set(X + 1, Y + 1, level);
    };
    const bool video = session.VideoRendering;
    // Level j has across × 2^(L - j) blocks of side 4 × 2^j, so every level spans analysisWidth.
    // With L = 3 and across = 8, level 3 has 8 blocks of 32 and level 1 has 32 blocks of 8.
    for (int j = L; j >= 1; --j) {
        const int count = 1 << (L - j);
        const int s = 4 << j;
        if (!video)
            session.setGaugeMaximum(st.across * count);
        for (int X = 1; X <= st.across * count; ++X) {
            for (int Y = 1; Y <= st.down * count; ++Y) {
                if (st.flag(X, Y, j))
                    continue;
                // Largest blocks are never tested, so every one of them is flagged. At lower
                // levels, an even block stays unflagged, and an uneven block is flagged together
                // with its three siblings.
                if (j != L && blockIsEven(analysis, (X - 1) * s, (Y - 1) * s, s, t, st.threshold))
                    continue;
                // For example, block (6, 3) belongs to group (5, 3).
                int gx = X % 2 ? X : X - 1, gy = Y % 2 ? Y : Y - 1;
                setGroup(gx, gy, j);
                // Flags the ancestors' sibling groups up to level L - 1, since level L is already
                // full. For example, group (5, 3) has parent (3, 2), which moves to odd (3, 1) and
                // is flagged at level j + 1.
                for (int m = j + 1; m <= L - 1; ++m) {
                    gx = roundEven((gx + 1) / 2.0);
                    gy = roundEven((gy + 1) / 2.0);
                    if (gx % 2 == 0)
                        --gx;
                    if (gy % 2 == 0)
                        --gy;
                    setGroup(gx, gy, m);
                }
            }
            if (!video)
                session.setGauge(X);
        }
    }

    // Only the leaves keep their flags; the outlines are drawn larger blocks first.
    Picture unused;
    if (outlines)
        outlines->reset(w, h, raster::kWhite);
    raster::Canvas canvas(outlines ? *outlines : unused);
    canvas.setPen(raster::kBlack, 1);
    canvas.setBrush(raster::kWhite);
    for (int j = L; j >= 1; --j) {
        const int count = 1 << (L - j);
        const int s = 4 << j;
        for (int X = 1; X <= st.across * count; ++X)
            for (int Y = 1; Y <= st.down * count; ++Y) {
                if (!st.flag(X, Y, j))
                    continue;
                // The first block of each flagged group clears its parent's flag one level up,
                // after that parent's outline has been drawn, so only the leaves stay flagged. For
                // example, (5, 3) at level j clears (3, 2) at level j + 1.
                if (j < L && X % 2 && Y % 2) {
                    const int px = roundEven((X + 1) / 2.0), py = roundEven((Y + 1) / 2.0);
                    st.flags[(size_t(j + 1) * size_t(st.columns + 1) + size_t(px)) * size_t(st.rows + 1) +
                             size_t(py)] = 0;
                }
                if (outlines) {
                    const Corners c = blockCorners(st, (X - 1) * s, (Y - 1) * s, s);
                    canvas.rectangle(c.x1, c.y1, c.x2, c.y2);
                }
            }
    }
    st.blocks.assign(size_t(L + 1), 0);
    forEachFlaggedBlock(st, [&st](int, int, int j, int, int, int) { ++st.blocks[size_t(j)]; });
    if (!video)
        session.setGauge(0);
    return true;
}

} // namespace

// Shows the outline picture and fits the zoom. Without a loaded picture it returns before touching
// the viewer.
void AnalyseSmartGrid(Session &session)
{
    Picture outlines;
    if (!analyse(session, &outlines))
        return;
    session.host->showResult(outlines);
    session.host->fitZoom();
}

// Reruns the analysis from the current controls instead of reusing an earlier one, then paints the
// leaves onto a white picture of the working size.
void SubmitSmartGrid(Session &session)
{
    if (!analyse(session, nullptr))
        return;
    const SmartGridState &st = smartGridState(session);
    Picture blocks(st.working.width(), st.working.height(), raster::kWhite);
    raster::Canvas canvas(blocks);
    // For the output as shapes every block is a cell, labelled in the order it is painted: a later block
    // covers the rim an earlier one shares with it, in the map as in the picture.
    session::CellMap &cells = session.cellMap;
    cells = {};
    // Label 0 is the white background. Each painted block appends its colour, so a block's label
    // is its index in colours.
    if (session.recordCells && !session.VideoRendering) {
        cells.width = blocks.width();
        cells.height = blocks.height();
        cells.labels.assign(size_t(cells.width) * size_t(cells.height), 0);
        cells.colours.assign(1, raster::kWhite);
    }
    forEachFlaggedBlock(st, [&](int, int, int, int x, int y, int s) {
        const Corners c = blockCorners(st, x, y, s);
        const Rgb colour = blockColour(st.working, c, s);
        canvas.setPen(colour, 1);
        canvas.setBrush(colour);
        canvas.rectangle(c.x1, c.y1, c.x2, c.y2);
        if (cells.isEmpty() || c.x2 <= c.x1 || c.y2 <= c.y1)
            return;
        const auto label = int32_t(cells.colours.size());
        cells.colours.push_back(colour);
        // The rectangle is clipped to the map, and its right and bottom edges are excluded.
        const int left = std::clamp(c.x1, 0, cells.width), right = std::clamp(c.x2, 0, cells.width);
        for (int row = std::max(c.y1, 0); row < std::min(c.y2, cells.height); ++row)
            std::fill(cells.labels.begin() + ptrdiff_t(size_t(row) * size_t(cells.width) + size_t(left)),
                      cells.labels.begin() + ptrdiff_t(size_t(row) * size_t(cells.width) + size_t(right)), label);
    });
    session.ResultBitmap = std::move(blocks);
    // The result is shown unless a video is being rendered with the preview off. The zoom is
    // fitted in either case.
    if (!(session.VideoRendering && !session.controls.checked(QStringLiteral("ShowPreview"))))
        session.host->showResult(session.ResultBitmap);
    session.host->fitZoom();
}

} // namespace tg::geometry
