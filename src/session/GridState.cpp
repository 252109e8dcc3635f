#include "session/GridState.h"

#include "raster/Numbers.h"
#include "raster/Parallel.h"

#include <algorithm>
#include <cstring>

namespace tg::session {

void NodeTable::ensureSide(int side)
{
    side = std::max(side, kClassicNodesPerSide + 1);
    if (side <= m_side)
        return;
    std::vector<float> grown(size_t(side) * size_t(side), 0.0f);
    for (int i = 0; i < m_side; ++i)
        std::copy_n(m_data.data() + size_t(i) * size_t(m_side), size_t(m_side),
                    grown.data() + size_t(i) * size_t(side));
    m_data.swap(grown);
    m_side = side;
}

void NodeTable::clearFrom1(int last)
{
    last = std::min(last, m_side - 1);
    for (int i = 1; i <= last; ++i)
        std::fill_n(m_data.data() + size_t(i) * size_t(m_side) + 1, size_t(last), 0.0f);
}

CellList::CellList()
{
    ensure(kClassicCellEntries - 1);
}

void CellList::ensure(int32_t index)
{
    if (size_t(index) < X.size())
        return;
    const size_t n = std::max(size_t(index) + 1, X.size() * 2);
    X.resize(n, 0);
    Y.resize(n, 0);
    R.resize(n, 0);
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
    const int last = std::max(kClassicNodesPerSide, n);
    NodeX.clearFrom1(last);
    NodeY.clearFrom1(last);
}

namespace {

// One coordinate from each diagonal: the centre for a parallelogram.
void seedOfQuad(const GridState &g, int i, int j, float &sx, float &sy)
{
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
                const size_t k = size_t(first + (i - 2) * perColumn + (j - 2));
                cells.X[k] = roundEven(sx);
                cells.Y[k] = roundEven(sy);
                cells.R[k] = 0;
            }
    });
    cells.Top = first + perColumn * perColumn - 1;
}

} // namespace tg::session
