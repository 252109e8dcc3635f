#pragma once

#include <cmath>
#include <cstdint>

namespace tg {

/// Round to the nearest integer, ties to even (the rounding of every "Round" in the program).
inline int32_t roundEven(double x)
{
    return int32_t(std::nearbyint(x));
}

/// Truncation toward zero.
inline int32_t trunc(double x)
{
    return int32_t(x);
}

} // namespace tg
