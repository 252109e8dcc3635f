#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tg::raster {

namespace detail {
void *allocateLarge(std::size_t bytes);
void freeLarge(void *p, std::size_t bytes);
} // namespace detail

/**
 * Allocator for picture-sized buffers. Large blocks are aligned to 2 MB and,
 * when the kernel has free 2 MB pages at hand, marked for transparent huge
 * pages, so the first touch of a poster-sized picture costs a few hundred
 * page faults instead of tens of thousands; when memory is fragmented they
 * stay ordinary pages rather than wait for the kernel to compact memory.
 * Small blocks come from the ordinary heap.
 */
template <typename T> struct LargeAllocator
{
    using value_type = T;

    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U> &) noexcept {}

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(detail::allocateLarge(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { detail::freeLarge(p, n * sizeof(T)); }

    template <typename U> bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

} // namespace tg::raster
