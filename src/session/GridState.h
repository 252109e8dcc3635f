#pragma once

#include "raster/LargeAllocator.h"

#include <QRect>
#include <cstdint>
#include <vector>

namespace tg::session {

/**
 * A square table of single-precision values indexed [i][j], i the column
 * (x direction) and j the row (y direction), indices 0..side-1. The table
 * grows with the grid of a run so that grids beyond 500 nodes per side work;
 * it never shrinks below 501 so the classic index range is always there.
 */
class NodeTable
{
public:
    void ensureSide(int side);
    int side() const { return m_side; }
    float &operator()(int i, int j) { return m_data[size_t(i) * size_t(m_side) + size_t(j)]; }
    float operator()(int i, int j) const { return m_data[size_t(i) * size_t(m_side) + size_t(j)]; }
    /// Sets entries 1..last x 1..last to 0.
    void clearFrom1(int last);

private:
    int m_side = 0;
    std::vector<float, raster::LargeAllocator<float>> m_data; // zeroed on all cores, not by the vector
};

/**
 * The cell list: one point inside every cell and, for circle geometries, its
 * radius. Entries 0..Top are in use. Writing past the end grows the list, so
 * there is no fixed cap on the cells of a run.
 */
struct CellList
{
    // A poster's list holds millions of entries; its new entries are zeroed on all cores.
    using Entries = std::vector<int32_t, raster::LargeAllocator<int32_t>>;
    Entries X;
    Entries Y;
    Entries R;
    int32_t Top = 0;

    CellList();
    /// Increments Top and writes the new entry.
    void push(int32_t x, int32_t y, int32_t r = 0)
    {
        ++Top;
        ensure(Top);
        X[size_t(Top)] = x;
        Y[size_t(Top)] = y;
        R[size_t(Top)] = r;
    }
    void ensure(int32_t index);
};

/// Classic capacities; the tables grow past them when a run needs it.
struct PaperSize
{
    const char *name;
    int shortSide;
    int longSide;
};

/// The paper sizes of the output size box, at 150 pixels per inch.
inline constexpr PaperSize kPaperSizes[] = {
    {"A5", 874, 1240},  {"A4", 1240, 1754}, {"A3", 1754, 2480},
    {"A2", 2480, 3508}, {"A1", 3508, 4967}, {"A0", 4967, 7022},
};

inline constexpr int kClassicNodesPerSide = 500;
inline constexpr int kClassicCellEntries = 250'001;

/// The grid state shared by the mosaic run and every geometry.
struct GridState
{
    uint8_t CellSize = 0;
    int32_t GridCols = 0;
    int32_t GridRows = 0;
    int32_t NodeCountX = 0;
    int32_t NodeCountY = 0;
    int32_t CanvasWidth = 0;
    int32_t CanvasHeight = 0;
    int32_t CentreOffsetX = 0;
    int32_t CentreOffsetY = 0;
    uint8_t GeometryType = 0;

    NodeTable NodeX;
    NodeTable NodeY;
    NodeTable CellSeedX;
    NodeTable CellSeedY;
    CellList cells;

    GridState();

    /// Makes room for n nodes per side and sets nodes 1..max(500, n) of both node tables to 0.
    void prepareNodes(int n);

    /// Records the quad whose far node is (i, j): its seed and a new cell-list entry.
    void recordQuad(int i, int j);
    /// recordQuad(i, j) for every i and j in 2..n, i the outer loop, on all cores.
    void recordQuads(int n);
};

} // namespace tg::session
