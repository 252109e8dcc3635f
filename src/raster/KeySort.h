#pragma once

#include <vector>

namespace tg::raster {

/**
 * Sorts entries 1..n of keys in ascending order, moving items along (a Shell sort with the gaps 1, 4, 13,
 * ...). Which of two equal keys comes first is part of what callers rely on: random orders drawn from
 * keys come out the same for the same keys.
 */
void SortByKey(std::vector<int> &keys, std::vector<int> &items, int n);

} // namespace tg::raster
