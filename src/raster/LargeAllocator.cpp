#include "raster/LargeAllocator.h"

#include <QtGlobal>
#include <sys/mman.h>

namespace tg::raster::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLarge = std::size_t(4) << 20;
} // namespace

void *allocateLarge(std::size_t bytes)
{
    if (bytes < kLarge) {
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    static const bool hugePages = qEnvironmentVariableIsEmpty("TREVOGLYN_NO_HUGE_PAGES");
    if (hugePages)
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages everything still works
    return p;
}

void freeLarge(void *p, std::size_t)
{
    std::free(p);
}

} // namespace tg::raster::detail
