/*
 * Maps a geometry code to its generator function and tells which codes build a node grid.
 */
#include "geometry/Generators.h"

namespace tg::geometry {

Generator generatorFor(int code)
{
    switch (code) {
    case 0:
        return &pinchAndBlow;
    case 1:
        return &circular;
    case 2:
        return &twirlingSpiral;
    case 3:
        return &hexagons;
    case 4:
    case 5:
        return &tube;
    case 6:
        return &spheres;
    case 7:
        return &simpleSpheres;
    case 8:
        return &spirograph;
    default:
        // Any code outside 0..8, including the drawing board's 9 to 11, gets nullptr.
        return nullptr;
    }
}

bool isNodeGridGeometry(int code)
{
    return code == 0 || code == 4 || code == 5;
}

} // namespace tg::geometry
