/*
 * Sorts keys[1..n] ascending by Shell sort and moves items in step; index 0 is never read or
 * written, so both vectors need at least n + 1 entries.
 */
#include "raster/KeySort.h"

#include <cstddef>

namespace tg::raster {

using std::size_t;

void SortByKey(std::vector<int> &keys, std::vector<int> &items, int n)
{
    int h = 1;
    while (h <= n)
        h = 3 * h + 1;
    do {
        h /= 3;
        for (int i = h + 1; i <= n; ++i) {
            const int v = keys[size_t(i)], t = items[size_t(i)];
            int j = i;
            while (keys[size_t(j - h)] > v) {
                keys[size_t(j)] = keys[size_t(j - h)];
                items[size_t(j)] = items[size_t(j - h)];
                j -= h;
                // Stops once j - h would fall below 1, the first slot that is sorted.
                if (h >= j)
                    break;
            }
            keys[size_t(j)] = v;
            items[size_t(j)] = t;
        }
    } while (h != 1);
}

} // namespace tg::raster
