// One brick run: the grid sizes, the reduction of the picture to the dataset's colours (with optional
// dithering), the colour histogram, then the tiling of the mode.

#include "bricks/Bricks.h"
#include "raster/ColourDifference.h"
#include "raster/Numbers.h"
#include "raster/PictureFile.h"
#include "raster/Resample.h"
#include "session/Session.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tg::bricks {

using raster::Picture;
using raster::Rgb;
using raster::Lab;
using raster::toLab;
using raster::ciede2000;
using session::MessageType;
using session::Session;

namespace {

// The largest brick picture a run makes (and, with the stud overlay, a copy of it): 1.2 GB a picture.
constexpr qint64 kMaxBrickPixels = 400'000'000;

// Reads the CBPerceptual box; when it is checked, colours are matched by CIEDE2000 in Lab instead
// of by the RGB distances below.
bool perceptual(const Session &s)
{
    return s.controls.checked(QStringLiteral("CBPerceptual"));
}

// The checked colour nearest by CIEDE2000; the first of equal distances wins.
int nearestPerceptual(const Session &s, const std::vector<Lab> &labs, Rgb c)
{
    const Lab target = toLab(c);
    // Stays -1 when no colour is checked. NearestCheckedColour then falls back to index 1, and
    // ReduceToDataset calls this only when some colour is checked.
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < labs.size(); ++i) {
        if (!colourChecked(s, int(i)))
            continue;
        const double d = ciede2000(target, labs[i]);
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// One Lab value per dataset colour, in the dataset's order, so labs[i] pairs with colours[i] and
// with colourChecked(i).
std::vector<Lab> datasetLabs(const ColourDataset &d)
{
    std::vector<Lab> labs;
    labs.reserve(d.colours.size());
    for (const DatasetColour &c : d.colours)
        labs.push_back(toLab(c.rgb()));
    return labs;
}

// The picture the run reduces: the source file read again, or the picture in memory when there is no file
// (the built-in picture, a text picture).
std::optional<Picture> workingPicture(Session &s)
{
    // A text picture uses SourceBitmap. An empty picture yields nullopt, and CreateBrickPatterns
    // then stops without a message.
    if (s.TextPattern)
        return s.SourceBitmap.isEmpty() ? std::nullopt : std::optional<Picture>(s.SourceBitmap);
    if (s.PicturePath.isEmpty())
        return s.LoadedBitmap.isEmpty() ? std::nullopt : std::optional<Picture>(s.LoadedBitmap);
    auto read = raster::readPictureFile(s.PicturePath);
    if (!read) {
        s.lastNotice = QStringLiteral("The brick mosaic needs the source picture again, and %1 cannot be read: %2")
                           .arg(QFileInfo(s.PicturePath).fileName(), read.message());
        s.host->showMessage(MessageType::Error, s.lastNotice);
        return std::nullopt;
    }
    return std::move(*read);
}

} // namespace

// Rows keep the grid's aspect ratio, rounded half to even and at least 1. For example, a 40 x 30
// grid at 100 columns gives 30 / 40 x 100 = 75 rows. A grid with no cells gives columns x columns.
int brickRows(int gridCols, int gridRows, int columns)
{
    if (gridCols <= 0 || gridRows <= 0)
        return columns;
    return std::max(1, roundEven(double(gridRows) / gridCols * columns));
}

// Estimates the brick picture's size at 3 bytes a pixel. It is HorSize x BrickSize pixels wide and
// that width x GridRows / GridCols high. For HorSize 100, BrickSize 10 and a 40 x 30 grid, a 1000
// x 750 picture gives 2,250,000 / 1,024,000 ≈ 2.2 MB. With no grid columns, the previous estimate
// and caption stay.
void HorSizeChange(Session &session)
{
    session.refreshValueLabels();
    const session::GridState &g = session.grid;
    if (g.GridCols <= 0)
        return;
    const double side = double(session.controls.intValue(QStringLiteral("HorSize"))) *
                        session.controls.intValue(QStringLiteral("BrickSize"));
    const float megabytes = float(side * side * g.GridRows / 1000 / g.GridCols / 1024 * 3);
    session.sizeEstimateMb = megabytes;
    session.SizeText = session::sizeText(megabytes);
    session.controls.setCaption(QStringLiteral("SizePanel"), session.SizeText);
}

Rgb NearestCheckedColour(const Session &session, int r, int g, int b)
{
    const ColourDataset &d = state(session).dataset;
    if (d.colours.empty())
        return raster::kBlack;
    if (perceptual(session)) {
        const int best = nearestPerceptual(session, datasetLabs(d), Rgb{uint8_t(r), uint8_t(g), uint8_t(b)});
        // With nothing checked, the fallback is colour 1, or colour 0 in a one-colour dataset.
        return d.colours[size_t(best < 0 ? std::min<size_t>(1, d.colours.size() - 1) : size_t(best))].rgb();
    }
    // 3 x 256² is above the largest squared distance, 3 x 255² = 195,075, so the first checked
    // colour is always taken. Ties keep the earlier colour, since only a strictly smaller distance
    // replaces it.
    double best = 196608.0;
    size_t index = std::min<size_t>(1, d.colours.size() - 1);
    for (size_t i = 0; i < d.colours.size(); ++i) {
        if (!colourChecked(session, int(i)))
            continue;
        const DatasetColour &c = d.colours[i];
        const double dr = r - c.red, dg = g - c.green, db = b - c.blue;
        const double dist = dr * dr + dg * dg + db * db;
        if (dist < best) {
            index = i;
            best = dist;
        }
    }
    return d.colours[index].rgb();
}

// Floyd–Steinberg error diffusion on a copy, written back at the end. Only rows and columns 1 ..
// size - 2 are quantised, so the neighbours x ± 1 and y + 1 always lie inside. The outer border
// keeps its colours, and a picture under 3 pixels on a side comes back unchanged.
void DitherToDataset(Session &session, Picture &picture)
{
    const int w = picture.width(), h = picture.height();
    Picture p = picture;
    session.setGaugeMaximum(h - 2);
    // Adds a rounded share of the error to one channel of a neighbour, clamped to 0..255; any
    // error beyond the byte range is lost.
    const auto spread = [&p](int x, int y, int channel, double amount) {
        Rgb c = p.pixel(x, y);
        uint8_t *v = channel == 0 ? &c.r : channel == 1 ? &c.g : &c.b;
        *v = uint8_t(std::clamp(int(*v) + roundEven(amount), 0, 255));
        p.setPixel(x, y, c);
    };
    for (int y = 1; y <= h - 2; ++y) {
        session.setGauge(y);
        session.processEvents();
        for (int x = 1; x <= w - 2; ++x) {
            const Rgb old = p.pixel(x, y);
            const Rgb q = NearestCheckedColour(session, old.r, old.g, old.b);
            const uint8_t olds[3] = {old.r, old.g, old.b};
            const uint8_t news[3] = {q.r, q.g, q.b};
            for (int ch = 0; ch < 3; ++ch) {
                Rgb now = p.pixel(x, y);
                (ch == 0 ? now.r : ch == 1 ? now.g : now.b) = news[ch];
                p.setPixel(x, y, now);
                const int e = int(olds[ch]) - int(news[ch]);
                // The 7, 3, 5 and 1 sixteenths each round half to even. An error of 10 gives 4.375
                // → 4, 1.875 → 2, 3.125 → 3 and 0.625 → 1.
                spread(x + 1, y, ch, e * 7.0 / 16);
                spread(x - 1, y + 1, ch, e * 3.0 / 16);
                spread(x, y + 1, ch, e * 5.0 / 16);
                spread(x + 1, y + 1, ch, e * 1.0 / 16);
            }
        }
    }
    picture = std::move(p);
}

// Resamples to one pixel per brick cell, dithers if asked, then writes the chosen colour's value()
// into each ReducedGrid cell.
void ReduceToDataset(Session &session, const Picture &source, int width, int height)
{
    BrickState &st = state(session);
    const ColourDataset &d = st.dataset;
    Picture work = raster::resampleNearest(source, width, height);
    if (session.controls.checked(QStringLiteral("RBColorDither")))
        DitherToDataset(session, work);
    const int n = int(d.colours.size());
    // Cells start as 0xFF000000, the value the tiling treats as free; an empty dataset leaves
    // every cell that way.
    st.ReducedGrid.reset(width, height, 0xFF000000u);
    if (n == 0)
        return;
    const bool useLab = perceptual(session);
    const std::vector<Lab> labs = useLab ? datasetLabs(d) : std::vector<Lab>();
    bool anyChecked = false;
    for (int j = 0; j < n; ++j)
        anyChecked = anyChecked || colourChecked(session, j);
    std::vector<int> keys(size_t(n) + 1), items(size_t(n) + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = work.pixel(x, y);
            int chosen = 0;
            if (useLab && anyChecked) {
                chosen = nearestPerceptual(session, labs, p);
            } else {
                for (int j = 1; j <= n; ++j) {
                    items[size_t(j)] = j;
                    if (colourChecked(session, j - 1)) {
                        const DatasetColour &c = d.colours[size_t(j - 1)];
                        // Sorting the three channel differences weights the smallest by 3 and the
                        // largest by 1. For example, differences 10, 0, 40 sort to 0, 10, 40 and
                        // give 0 + 20 + 40 = 60.
                        int diff[3] = {std::abs(p.r - c.red), std::abs(p.g - c.green), std::abs(p.b - c.blue)};
                        std::sort(diff, diff + 3);
                        keys[size_t(j)] = 3 * diff[0] + 2 * diff[1] + diff[2];
                    } else {
                        // This is above the largest checked key, 6 x 255 = 1530, so an unchecked
                        // colour never outranks a checked one.
                        keys[size_t(j)] = 100000;
                    }
                }
                SortByKey(keys, items, n);
                // The item in slot 1 after sorting is taken as the best and turned back into a
                // 0-based colour index.
                chosen = items[1] - 1;
            }
            st.ReducedGrid.at(x, y) = d.colours[size_t(chosen)].value();
        }
    }
}

// The order of steps matters. Recipes and dataset load first, and the size limit is checked before
// the source is read. Shades are computed before any brick is drawn, and the histogram is built
// before tiling, which skips colours that never occur.
void CreateBrickPatterns(Session &session)
{
    BrickState &st = state(session);
    session::ControlModel &ui = session.controls;
    const Kind kind = session.grid.GeometryType == int(Kind::Ministeck) ? Kind::Ministeck : Kind::Lego;
    // A run with a seed of its own lays its random stones from it, so a project makes the same mosaic.
    if (session.runSeed) {
        st.fixedSeed = true;
        st.seed = *session.runSeed;
        // Resetting the count makes successive layRandomStones calls use seed, seed + 1, and so
        // on, so the same seed repeats the same layout.
        st.seedings = 0;
    }
    if (!st.recipesLoaded)
        LoadBrickRecipes(session);
    if (!st.datasetLoaded || st.datasetKind != kind)
        (void)LoadColourDataset(session, embeddedDataset(kind), kind);

    const int S = roundEven(ui.value(QStringLiteral("BrickSize")));
    const int W = ui.intValue(QStringLiteral("HorSize"));
    const int H = brickRows(session.grid.GridCols, session.grid.GridRows, W);
    // The 64-bit products keep the check from overflowing int. A 1000 x 1000 grid at 20 pixels a
    // cell is exactly 400 million pixels and is still allowed.
    if (qint64(W) * S * qint64(H) * S > kMaxBrickPixels) {
        session.lastNotice =
            QStringLiteral("The brick mosaic would be %1 x %2 pixels, more than the %3 million pixels it may have. "
                           "Choose fewer or smaller bricks.")
                .arg(qint64(W) * S)
                .arg(qint64(H) * S)
                .arg(kMaxBrickPixels / 1'000'000);
        session.host->showMessage(MessageType::Error, session.lastNotice);
        return;
    }
    std::optional<Picture> source = workingPicture(session);
    if (!source)
        return;

    st.BrickCellSize = S;
    st.BrickColumns = W;
    st.BrickRows = H;
    ComputeShades(session);
    ReduceToDataset(session, *source, W, H);
    source.reset();

    const ColourDataset &d = st.dataset;
    st.ColourHistogram.assign(d.colours.size(), 0);
    // A cell counts towards every colour whose value equals it, so colours of the same value share
    // their counts.
    for (uint32_t cell : st.ReducedGrid.cells)
        for (size_t j = 0; j < d.colours.size(); ++j)
            if (cell == d.colours[j].value())
                ++st.ColourHistogram[j];

    if (kind == Kind::Lego)
        TileLego(session);
    else
        TileMinisteck(session);
}

} // namespace tg::bricks
