#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace tg::raster {

namespace detail {
void *allocateLarge(std::size_t bytes);
void freeLarge(void *p, std::size_t bytes);
} // namespace detail

/**
 * Allocator for picture-sized buffers. Large blocks are mapped on their own,
 * so they go back to the system as soon as they are freed, and aligned to
 * 2 MB, so transparent huge pages can back them where asked for
 * (TREVOGLYN_HUGE_PAGES; only when the kernel has them free at hand).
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

    // Growing a buffer leaves its new bytes as they come (default-initialised, not zeroed): picture
    // code writes every pixel it makes, and zeroing first would touch every page twice. Callers that
    // want zeros say so (assign, or a value to construct from).
    template <typename U> void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U> bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

} // namespace tg::raster
