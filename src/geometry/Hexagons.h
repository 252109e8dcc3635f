#pragma once

#include <vector>

namespace tg::geometry {

class GeneratorSupport;

/// The dimensions of the honeycomb for a canvas width and the sliders P1..P3.
struct HexagonLayout
{
    int a = 0;      ///< half the width of a hexagon
    int b = 0;      ///< vertical step between two point rows
    int rows = 0;   ///< point rows, always even
    int cols = 0;   ///< points per row
    int glass = 0;  ///< half-size of the glass patch
    int jitter = 0; ///< every point moves by -jitter..jitter-1 pixels in x and in y
};

HexagonLayout hexagonLayout(int width, int p1, int p2, int p3);

/**
 * The jittered lattice points, numbered from 1 row by row; entry 0 is unused.
 * The store holds exactly rows x cols points, so no hexagon size or canvas
 * is too large for it.
 */
struct HexagonLattice
{
    std::vector<int> X;
    std::vector<int> Y;
    int count() const { return int(X.size()) - 1; }
};

/// Places the points with the support's random generator; false when the run was aborted meanwhile.
bool makeHexagonLattice(GeneratorSupport &support, const HexagonLayout &layout, HexagonLattice &lattice);

} // namespace tg::geometry
