/*
 * Keeps square, row-major float node tables and the cell list's parallel X, Y and R arrays. Both
 * only ever grow, and the new parts start at zero; the work is split across cores. prepareNodes
 * sizes the four node tables for n nodes per side and zeros the node coordinates. recordQuad and
 * recordQuads then read NodeX and NodeY to compute each quad's seed, storing it in CellSeedX and
 * CellSeedY and appending it, rounded, to the cell list.
 */
#include "session/GridState.h"

#include "raster/Numbers.h"
#include "raster/Parallel.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace tg::session {

namespace {

// Sets [from, to) of each table to zero, on all cores for a large range.
template <typename T> void zeroOnAllCores(std::initializer_list<T *> tables, size_t from, size_t to)
{
    constexpr size_t kStep = size_t(1) << 16;
    // Work is split into chunks of 65536 entries, rounded up. For example, 100000 entries give two
    // steps, and the second stops at `to`.
    const int steps = int((to - from + kStep - 1) / kStep);
    raster::parallelFor(
        0, steps,
        [&](int first, int last) {
            const size_t begin = from + size_t(first) * kStep,
                         end = std::min(to, from + size_t(last) * kStep);
            for (T *table : tables)
                std::fill(table + begin, table + end, T(0));
        },
        4);
}

} // namespace

void NodeTable::ensureSide(int side)
{
    side = std::max(side, kClassicNodesPerSide + 1);
    if (side <= m_side)
        return;
    decltype(m_data) grown;
    grown.resize(size_t(side) * size_t(side)); // left as it comes: every entry is written below
    raster::parallelFor(
        0, side,
        [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                float *row = grown.data() + size_t(i) * size_t(side);
                // The row stride changes with the new size, so rows are copied one at a time.
                // Going from side 3 to 5, row 1 keeps its 3 values followed by 2 zeros, and row 4
                // is all zeros.
                const int kept = i < m_side ? m_side : 0;
                if (kept > 0)
                    std::copy_n(m_data.data() + size_t(i) * size_t(m_side), size_t(kept), row);
                std::fill(row + kept, row + side, 0.0f);
            }
        },
        64);
    m_data.swap(grown);
    m_side = side;
}

void NodeTable::clearFrom1(int last)
{
    // Zeros rows 1..last and columns 1..last, leaving row 0 and column 0 as they were. Clamping
    // last keeps the writes inside the table.
    last = std::min(last, m_side - 1);
    raster::parallelFor(
        1, last + 1,
        [&](int first, int end) {
            for (int i = first; i < end; ++i)
                std::fill_n(m_data.data() + size_t(i) * size_t(m_side) + 1, size_t(last), 0.0f);
        },
        64);
}

CellList::CellList()
{
    ensure(kClassicCellEntries - 1);
}

void CellList::ensure(int32_t index)
{
    if (size_t(index) < X.size())
        return;
    const size_t had = X.size();
    // The arrays at least double in size: with 100 entries, index 150 grows them to 200, while
    // index 300 grows them to 301.
    const size_t n = std::max(size_t(index) + 1, had * 2);
    X.resize(n);
    Y.resize(n);
    R.resize(n);
    zeroOnAllCores({X.data(), Y.data(), R.data()}, had, n);
}

GridState::GridState()
{
    NodeX.ensureSide(0);
    NodeY.ensureSide(0);
    CellSeedX.ensureSide(0);
    CellSeedY.ensureSide(0);
}

void GridState::prepareNodes(int n)
{
    NodeX.ensureSide(n + 1);
    NodeY.ensureSide(n + 1);
    CellSeedX.ensureSide(n + 1);
    CellSeedY.ensureSide(n + 1);
    // At least the classic extent is cleared, even when n is smaller.
    const int last = std::max(kClassicNodesPerSide, n);
    NodeX.clearFrom1(last);
    NodeY.clearFrom1(last);
}

namespace {

// One coordinate from each diagonal: the centre for a parallelogram.
void seedOfQuad(const GridState &g, int i, int j, float &sx, float &sy)
{
    // sx comes from the diagonal between (i,j) and (i-1,j-1), and sy from the other diagonal
    // between (i,j-1) and (i-1,j). Both are averaged in double before narrowing to float.
    sx = float((double(g.NodeX(i, j)) + double(g.NodeX(i - 1, j - 1))) / 2);
    sy = float((double(g.NodeY(i, j - 1)) + double(g.NodeY(i - 1, j))) / 2);
}

} // namespace

void GridState::recordQuad(int i, int j)
{
    float sx, sy;
    seedOfQuad(*this, i, j, sx, sy);
    CellSeedX(i, j) = sx;
    CellSeedY(i, j) = sy;
    cells.push(roundEven(sx), roundEven(sy));
}

void GridState::recordQuads(int n)
{
    // With fewer than two nodes per side there is no quad to record.
    if (n < 2)
        return;
    // Quad (i, j) takes the entry it would take recorded one after another.
    const int32_t first = cells.Top + 1;
    const int32_t perColumn = n - 1;
    cells.ensure(first + perColumn * perColumn - 1);
    raster::parallelFor(2, n + 1, [&](int firstColumn, int lastColumn) {
        for (int i = firstColumn; i < lastColumn; ++i)
            for (int j = 2; j <= n; ++j) {
                float sx, sy;
                seedOfQuad(*this, i, j, sx, sy);
                CellSeedX(i, j) = sx;
                CellSeedY(i, j) = sy;
                // Columns i = 2..n and rows j = 2..n give (n-1)^2 entries. For n = 4 and first =
                // 10, quad (3,2) lands at 10 + 3 + 0 = 13. Each quad writes only its own k and its
                // own seed cells, so the threads need no locking.
                const size_t k = size_t(first + (i - 2) * perColumn + (j - 2));
                cells.X[k] = roundEven(sx);
                cells.Y[k] = roundEven(sy);
                cells.R[k] = 0;
            }
    });
    // Top holds the index of the last entry in use, so it is moved past the whole block only after
    // every entry has been written.
    cells.Top = first + perColumn * perColumn - 1;
}

} // namespace tg::session
