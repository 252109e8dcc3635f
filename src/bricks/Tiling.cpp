// Covering the reduced grid with stones: the randomised Ministeck laying and the ranked LEGO brick bond.

#include "bricks/Bricks.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace tg::bricks {

using session::Session;

namespace {

// Marks a free cell in OccupancyMap; a laid cell holds its colour's value instead. ReducedGrid
// starts from the same value.
constexpr uint32_t kFree = 0xFF000000u;

// Returns a grid with width and height swapped. Clockwise, cell (x, y) moves to (height - 1 - y,
// x); counterclockwise, it moves to (y, width - 1 - x). In a 3 x 2 grid, (0, 0) goes to (1, 0)
// clockwise and to (0, 2) counterclockwise.
void CellGridRotate(CellGrid &g, bool clockwise)
{
    CellGrid out;
    out.reset(g.height, g.width, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (clockwise)
                out.at(g.height - 1 - y, x) = g.at(x, y);
            else
                out.at(y, g.width - 1 - x) = g.at(x, y);
        }
    g = std::move(out);
}

// The working state of one tiling.
struct Tiling
{
    Session &s;
    BrickState &st;
    // A copy of ReducedGrid that turns together with OccupancyMap, so fits compares the two cell
    // by cell in the same orientation.
    CellGrid colours;  // ColourGrid
    // True while both grids lie turned clockwise; lay uses it to map blocks back to unrotated
    // coordinates.
    bool rotated = false;

    explicit Tiling(Session &session) : s(session), st(state(session)) {}

    int S() const { return st.BrickCellSize; }
    CellGrid &occupancy() { return st.OccupancyMap; }

    void rotate(bool clockwise)
    {
        CellGridRotate(colours, clockwise);
        CellGridRotate(st.OccupancyMap, clockwise);
        rotated = clockwise;
    }

    // Whether the cols x rows block at (x, y) of the grids as they lie is inside, of colour c and free.
    bool fits(int x, int y, int cols, int rows, uint32_t c)
    {
        if (x < 0 || y < 0 || x + cols > colours.width || y + rows > colours.height)
            return false;
        for (int j = y; j < y + rows; ++j)
            for (int i = x; i < x + cols; ++i)
                if (colours.at(i, j) != c || st.OccupancyMap.at(i, j) != kFree)
                    return false;
        return true;
    }

    // Marks the block, paints it and records it in its origin cell, in unrotated coordinates.
    void lay(int x, int y, int cols, int rows, int colour, int stone)
    {
        const uint32_t value = st.dataset.colours[size_t(colour)].value();
        for (int j = y; j < y + rows; ++j)
            for (int i = x; i < x + cols; ++i)
                st.OccupancyMap.at(i, j) = value;
        int ox = x, oy = y, columns = cols, height = rows;
        if (rotated) {
            ox = y;
            // A rotated cell (x, y) came from unrotated (y, BrickRows - 1 - x), so a block cols
            // wide from x starts at row BrickRows - x - cols. With 10 rows, x = 2 and cols = 3
            // cover rows 5 to 7.
            oy = st.BrickRows - x - cols;
            columns = rows;
            height = cols;
        }
        DrawBrick(s, ox * S(), oy * S(), columns * S(), height * S(), colour);
        // Only the origin cell gets a record; countUncovered and partsList read the block's size
        // from there.
        st.record(ox, oy) = {colour, columns, height, stone};
    }

    void fillOnes(int colour, int stone)
    {
        // Loops over unrotated sizes, so callers use it only once the grids are turned back. Each
        // free cell of this colour becomes a 1x1 stone.
        const uint32_t value = st.dataset.colours[size_t(colour)].value();
        for (int y = 0; y < st.BrickRows; ++y)
            for (int x = 0; x < st.BrickColumns; ++x)
                if (colours.at(x, y) == value && st.OccupancyMap.at(x, y) == kFree) {
                    st.OccupancyMap.at(x, y) = value;
                    DrawBrick(s, x * S(), y * S(), S(), S(), colour);
                    st.record(x, y) = {colour, 1, 1, stone};
                }
    }
};

bool isSingle(const CellRecord &r)
{
    return r.columns == 1 && r.rows == 1;
}

// The first stone of this size other than the L stone, or -1 when there is none.
int findStone(const ColourDataset &d, int rows, int columns)
{
    for (size_t i = 0; i < d.stones.size(); ++i)
        if (int(i) != d.lShapeStone && d.stones[i].rows == rows && d.stones[i].columns == columns)
            return int(i);
    return -1;
}

// Resets every per-run grid to the current size before a tiling: all cells free, records empty,
// the picture white, and the gauge at one step per colour.
void start(Tiling &t)
{
    BrickState &st = t.st;
    const int W = st.BrickColumns, H = st.BrickRows, S = st.BrickCellSize;
    t.colours = st.ReducedGrid;
    st.OccupancyMap.reset(W, H, kFree);
    st.CellRecords.assign(size_t(W) * size_t(H), CellRecord{});
    st.BrickPicture.reset(W * S, H * S, raster::kWhite);
    t.s.setGaugeMaximum(int(st.dataset.colours.size()) - 1);
}

// An L-shape cell (columns -2) covers itself. Any other record covers its rows x columns from its
// origin, clipped to the grid; a size of 0 or below covers nothing, as with a cleared pair
// partner.
void countUncovered(BrickState &st)
{
    const int W = st.BrickColumns, H = st.BrickRows;
    std::vector<bool> covered(size_t(W) * size_t(H), false);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const CellRecord &r = st.record(x, y);
            if (r.columns == -2) {
                covered[size_t(y) * size_t(W) + size_t(x)] = true;
                continue;
            }
            for (int j = y; j < std::min(H, y + std::max(0, r.rows)); ++j)
                for (int i = x; i < std::min(W, x + std::max(0, r.columns)); ++i)
                    covered[size_t(j) * size_t(W) + size_t(i)] = true;
        }
    st.uncoveredCells = int(std::count(covered.begin(), covered.end(), false));
}

// --- Ministeck ---------------------------------------------------------------------------------------

void layRandomStones(Tiling &t, int colour)
{
    BrickState &st = t.st;
    const ColourDataset &d = st.dataset;
    const int m = int(d.stones.size());
    if (m == 0)
        return;
    // A fixed seed gives each call its own reproducible stream (seed + 0, seed + 1, and so on);
    // otherwise the clock seeds it.
    const uint32_t seed = st.fixedSeed ? st.seed + st.seedings
                                       : uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    ++st.seedings;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, m - 1);
    bool anyOneRow = false, anyOther = false;
    for (int k = 0; k < m; ++k) {
        anyOneRow = anyOneRow || (k != d.lShapeStone && d.stones[size_t(k)].rows == 1);
        anyOther = anyOther || k != d.lShapeStone;
    }
    // With only the L stone in the dataset, every pick would be skipped and no row would advance,
    // so nothing is laid.
    if (!anyOther)
        return;
    const uint32_t value = d.colours[size_t(colour)].value();

    // Four passes, starting at columns 0 to 3. Passes 0 and 2 lay on the upright grids, passes 1
    // and 3 on the grids turned clockwise. Each odd pass turns them back, so they end upright.
    for (int p = 0; p < 4; ++p) {
        const int width = t.colours.width, height = t.colours.height;
        int y = 0;
        while (y < height) {
            int x = p;
            // The row advances by the rows of the last stone picked in it, laid or not, and by at
            // least 1.
            int lastRows = 1;
            while (x < width) {
                int k = pick(random);
                // Only one-row stones go in the last row; if there are none, that row is left to
                // fillOnes. Redrawing ends because anyOneRow shows such a stone exists.
                if (y == height - 1) {
                    if (!anyOneRow)
                        break;
                    while (d.stones[size_t(k)].rows != 1 || k == d.lShapeStone)
                        k = pick(random);
                }
                if (k == d.lShapeStone)
                    continue;
                const Stone &stone = d.stones[size_t(k)];
                const int rows = stone.rows, cols = stone.columns;
                lastRows = std::max(1, rows);
                if (cols < 1 || rows < 1) {
                    x += std::max(1, cols);
                    continue;
                }
                // A stone that overhangs the edge ends the row.
                if (x + cols > width) {
                    x += cols;
                    continue;
                }
                const int tall = rows == 1 ? 1 : 2;
                if (t.fits(x, y, cols, tall, value))
                    t.lay(x, y, cols, rows, colour, k);
                x += cols;
            }
            y += lastRows;
        }
        t.rotate(p == 0 || p == 2);
        if (p == 1 || p == 3)
            t.rotated = false;
    }
}

} // namespace

void CellGrid::rotateClockwise()
{
    CellGridRotate(*this, true);
}

void CellGrid::rotateCounterClockwise()
{
    CellGridRotate(*this, false);
}

// Turns a 1x1 corner with two 1x1 neighbours of its colour into one L. Only interior cells are
// tried as corners, so both arms stay inside. Orientations 1 to 4 are right and up, right and
// down, down and left, and up and left; the first that matches wins.
void FindLShapes(Session &session)
{
    BrickState &st = state(session);
    const int W = st.BrickColumns, H = st.BrickRows, S = st.BrickCellSize;
    struct Arm
    {
        int dx, dy, code;
    };
    const Arm arms[4][2] = {
        {{1, 0, 8}, {0, -1, 5}},
        {{1, 0, 8}, {0, 1, 6}},
        {{0, 1, 6}, {-1, 0, 7}},
        {{0, -1, 5}, {-1, 0, 7}},
    };
    const int stone = st.dataset.lShapeStone;
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= H - 2; ++y) {
            CellRecord &corner = st.record(x, y);
            if (!isSingle(corner))
                continue;
            for (int k = 1; k <= 4; ++k) {
                const Arm &a = arms[k - 1][0], &b = arms[k - 1][1];
                CellRecord &first = st.record(x + a.dx, y + a.dy);
                CellRecord &second = st.record(x + b.dx, y + b.dy);
                if (!isSingle(first) || !isSingle(second) || first.colourIndex != corner.colourIndex ||
                    second.colourIndex != corner.colourIndex)
                    continue;
                const int c = corner.colourIndex;
                DrawLShape(session, x * S, y * S, S, S, k, c);
                // The corner keeps the L stone and stores its orientation in rows. The arms get
                // columns -2, an arm code and no stone, so partsList counts one part per L and no
                // arm joins a second L.
                corner = {c, -2, k, stone};
                first = {c, -2, a.code, -1};
                second = {c, -2, b.code, -1};
                break;
            }
        }
}

// Joins two horizontally adjacent 1x1 records of one colour into a 2 x 1 brick at the left cell,
// then does the same vertically. The partner's record is cleared to size 0, which is not single,
// so a cell joins at most one pair.
void MergeOnePairs(Session &session)
{
    BrickState &st = state(session);
    const int W = st.BrickColumns, H = st.BrickRows, S = st.BrickCellSize;
    // This is -1 when the dataset has no 1 x 2 stone; partsList then counts no part for these
    // pairs.
    const int pair = findStone(st.dataset, 1, 2);
    for (int x = 1; x <= W - 2; ++x)
        for (int y = 1; y <= H - 1; ++y) {
            CellRecord &a = st.record(x, y), &b = st.record(x + 1, y);
            if (isSingle(a) && isSingle(b) && a.colourIndex == b.colourIndex) {
                const int c = a.colourIndex;
                DrawBrick(session, x * S, y * S, 2 * S, S, c);
                b = {0, 0, 0, -1};
                a = {c, 2, 1, pair};
            }
        }
    for (int x = 1; x <= W - 1; ++x)
        for (int y = 1; y <= H - 2; ++y) {
            CellRecord &a = st.record(x, y), &b = st.record(x, y + 1);
            if (isSingle(a) && isSingle(b) && a.colourIndex == b.colourIndex) {
                const int c = a.colourIndex;
                DrawBrick(session, x * S, y * S, S, 2 * S, c);
                b = {0, 0, 0, -1};
                a = {c, 1, 2, pair};
            }
        }
}

// Each colour that occurs is laid on its own. Occupancy is freed, and random stones are laid once,
// or twice when fewer singles are wanted. The rest is filled with 1x1 stones, then L shapes and
// pairs are made from singles. An abort skips every remaining colour, but the gauge still steps.
void TileMinisteck(Session &session)
{
    Tiling t(session);
    BrickState &st = t.st;
    start(t);
    const ColourDataset &d = st.dataset;
    const bool fewerSingles = session.controls.checked(QStringLiteral("CBMIni1x1"));
    const bool lShapes = session.controls.checked(QStringLiteral("CBMiniLshap"));
    for (int c = 0; c < int(d.colours.size()); ++c) {
        session.setGauge(c);
        if (session.abortRequested() || st.ColourHistogram[size_t(c)] == 0)
            continue;
        st.OccupancyMap.reset(st.BrickColumns, st.BrickRows, kFree);
        layRandomStones(t, c);
        if (fewerSingles)
            layRandomStones(t, c);
        // Every 1x1 stone runs fillOnes, but the first one fills all the free cells.
        for (size_t k = 0; k < d.stones.size(); ++k)
            if (int(k) != d.lShapeStone && d.stones[k].rows == 1 && d.stones[k].columns == 1)
                t.fillOnes(c, int(k));
        if (lShapes)
            FindLShapes(session);
        if (fewerSingles)
            MergeOnePairs(session);
        session.processEvents();
    }
    countUncovered(st);
    ShowBrickPicture(session, 100);
}

// --- LEGO --------------------------------------------------------------------------------------------

namespace {

// Lays a brick bond: rows of P x Q stones, each next row shifted by P / 2, so with P = 4 rows
// start at columns 0, 2, 0, 2. A sweep ends once y + 1 reaches the height, and a second sweep
// starts again at row 2. The two modes repeat this on the upright and the clockwise-turned grids.
void layStone(Tiling &t, int colour, int stone)
{
    const Stone &s = t.st.dataset.stones[size_t(stone)];
    const int Q = s.rows, P = s.columns;
    const uint32_t value = t.st.dataset.colours[size_t(colour)].value();
    for (int mode = 0; mode < 2; ++mode) {
        const int width = t.colours.width, height = t.colours.height;
        int y = 0, shift = 0, rounds = 2;
        while (true) {
            for (int x = shift; x < width; x += P)
                if (x + P <= width && t.fits(x, y, P, Q, value))
                    t.lay(x, y, P, Q, colour, stone);
            y += Q;
            shift = shift == 0 ? P / 2 : 0;
            if (y + 1 < height)
                continue;
            y = 2;
            shift = 0;
            if (--rounds <= 0)
                break;
        }
        t.rotate(mode == 0);
        if (mode == 1)
            t.rotated = false;
    }
}

} // namespace

void TileLego(Session &session)
{
    Tiling t(session);
    BrickState &st = t.st;
    start(t);
    const ColourDataset &d = st.dataset;
    const int m = int(d.stones.size()), n = int(d.colours.size());
    const int single = findStone(d, 1, 1);
    std::vector<int> keys(size_t(m) + 1), items(size_t(m) + 1);
    for (int c = 0; c < n; ++c) {
        session.setGauge(c);
        if (session.abortRequested() || st.ColourHistogram[size_t(c)] == 0)
            continue;
        st.OccupancyMap.reset(st.BrickColumns, st.BrickRows, kFree);
        // The stones of this colour by falling area.
        for (int i = 1; i <= m; ++i) {
            const Stone &s = d.stones[size_t(i - 1)];
            items[size_t(i)] = i;
            const int area = s.rows * s.columns;
            // The key is the listed count per unit of area x 100, rounded half to even; 5 listed
            // of an area of 8 give 62.5 → 62. A stone with no area gets the largest key.
            keys[size_t(i)] = area > 0 ? roundEven(d.availability[size_t(i - 1)][size_t(c)] * 100.0 / area)
                                       : std::numeric_limits<int>::max();
        }
        SortByKey(keys, items, m);
        for (int i = 1; i <= m; ++i) {
            const int k = items[size_t(i)] - 1;
            const Stone &s = d.stones[size_t(k)];
            // A stone the dataset does not list in this colour is not made in it: it is never laid.
            if (s.rows < 1 || s.columns < 1 || d.availability[size_t(k)][size_t(c)] == 0)
                continue;
            layStone(t, c, k);
            session.processEvents();
        }
        // Free cells of this colour left by the bricks become 1x1 stones, when the dataset has a
        // 1x1 stone.
        if (single >= 0)
            t.fillOnes(c, single);
    }

    // Finishing: the cells no brick covers (colours skipped by an abort) get the nearest colour as 1x1.
    const int W = st.BrickColumns, H = st.BrickRows, S = st.BrickCellSize;
    // Cells covered by a laid record become 0xFFFFFFFF; cells still at 0xFF000000 are filled
    // below.
    st.CoverageMap.reset(W, H, 0xFF000000u);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const CellRecord &r = st.record(x, y);
            if (r.columns >= 1 && r.rows >= 1)
                for (int j = y; j < std::min(H, y + r.rows); ++j)
                    for (int i = x; i < std::min(W, x + r.columns); ++i)
                        st.CoverageMap.at(i, j) = 0xFFFFFFFFu;
        }
    if (single >= 0) {
        std::vector<int> ckeys(size_t(n) + 1), citems(size_t(n) + 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (st.CoverageMap.at(x, y) != 0xFF000000u)
                    continue;
                double r = 0, g = 0, b = 0;
                int cells = 0;
                // Averages the reduced colours of the 3 x 3 block around the cell, clipped at the
                // edges, so a corner cell averages 4 cells. The colour with the least summed
                // absolute channel difference, read from slot 1 after SortByKey, is laid as a 1x1
                // brick.
                for (int j = std::max(0, y - 1); j <= std::min(H - 1, y + 1); ++j)
                    for (int i = std::max(0, x - 1); i <= std::min(W - 1, x + 1); ++i) {
                        const uint32_t v = t.colours.at(i, j);
                        r += (v >> 16) & 0xFF;
                        g += (v >> 8) & 0xFF;
                        b += v & 0xFF;
                        ++cells;
                    }
                r /= cells;
                g /= cells;
                b /= cells;
                for (int k = 0; k < n; ++k) {
                    const DatasetColour &c = d.colours[size_t(k)];
                    citems[size_t(k) + 1] = k + 1;
                    ckeys[size_t(k) + 1] =
                        roundEven(std::abs(r - c.red) + std::abs(g - c.green) + std::abs(b - c.blue));
                }
                SortByKey(ckeys, citems, n);
                const int best = citems[1] - 1;
                DrawBrick(session, x * S, y * S, S, S, best);
                st.record(x, y) = {best, 1, 1, single};
            }
    }
    countUncovered(st);
    // The stud overlay runs after every brick is drawn, because it multiplies into the finished
    // picture.
    if (session.controls.checked(QStringLiteral("CB3D")))
        OverlayStuds(session);
    ShowBrickPicture(session, 200);
}

// Counts one part per record that has a stone. L arms, cleared pair partners and cells never laid
// carry -1 and are skipped. The map keys order the output by colour, then stone index, and listed
// tells whether the dataset lists that stone in that colour.
std::vector<PartCount> partsList(const Session &session)
{
    const BrickState &st = state(session);
    std::map<std::pair<int, int>, PartCount> counts; // by colour, stone
    for (int x = 0; x < st.BrickColumns; ++x)
        for (int y = 0; y < st.BrickRows; ++y) {
            const CellRecord &r = st.record(x, y);
            if (r.stone < 0)
                continue;
            PartCount &p = counts[{r.colourIndex, r.stone}];
            const Stone &s = st.dataset.stones[size_t(r.stone)];
            p.colour = r.colourIndex;
            p.stone = s.id;
            p.columns = s.columns;
            p.rows = s.rows;
            p.listed = st.dataset.availability[size_t(r.stone)][size_t(r.colourIndex)] > 0;
            ++p.count;
        }
    std::vector<PartCount> out;
    for (auto &[key, p] : counts)
        out.push_back(p);
    return out;
}

} // namespace tg::bricks
