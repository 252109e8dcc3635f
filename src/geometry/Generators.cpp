#include "geometry/Generators.h"

namespace tg::geometry {

Generator generatorFor(int code)
{
    switch (code) {
    case 0:
        return &pinchAndBlow;
    default:
        return nullptr;
    }
}

bool isNodeGridGeometry(int code)
{
    return code == 0 || code == 4 || code == 5;
}

} // namespace tg::geometry
