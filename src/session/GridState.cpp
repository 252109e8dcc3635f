#include "session/GridState.h"

#include "raster/Numbers.h"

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

void GridState::recordQuad(int i, int j)
{
    // One coordinate from each diagonal: the centre for a parallelogram.
    const float sx = float((double(NodeX(i, j)) + double(NodeX(i - 1, j - 1))) / 2);
    const float sy = float((double(NodeY(i, j - 1)) + double(NodeY(i - 1, j))) / 2);
    CellSeedX(i, j) = sx;
    CellSeedY(i, j) = sy;
    cells.push(roundEven(sx), roundEven(sy));
}

} // namespace tg::session
