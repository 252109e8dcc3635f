#include "raster/LargeAllocator.h"

#include "raster/PageReuse.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <utility>

namespace tg::raster::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLarge = std::size_t(4) << 20;

// How many 2 MB pages the kernel could hand out right now without compacting memory: the free
// blocks of order 9 (2 MB) and 10 (4 MB) of every zone in /proc/buddyinfo. -1 when unknown.
long freeHugePages()
{
    std::FILE *f = std::fopen("/proc/buddyinfo", "r");
    if (!f)
        return -1;
    long pages = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // "Node 0, zone   Normal   c0 c1 ... c10": the counts follow the zone name.
        const char *zone = std::strstr(line, "zone");
        if (!zone)
            continue;
        std::istringstream in(zone + 4);
        std::string name;
        in >> name;
        long count[11] = {};
        int order = 0;
        while (order < 11 && in >> count[order])
            ++order;
        if (order == 11)
            pages += count[9] + 2 * count[10];
    }
    std::fclose(f);
    return pages;
}

// Huge pages are asked for only when the kernel has them free. With the usual defrag setting
// ("madvise"), a region marked for huge pages is compacted for on the spot when memory is
// fragmented, which can stall the first touch of a picture for a third of a second after a
// memory-hungry program ran; ordinary pages cost a little more per touch but never stall.
bool hugePagesAtHand(std::size_t bytes)
{
    const long free = freeHugePages();
    const long wanted = long(bytes / kHugePage);
    // Leave a margin: other allocations of the same run take from the same free blocks.
    return free >= 0 && free >= 2 * wanted + 16;
}

std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// The pages of a freed picture kept for the next large buffer of about their size (keepPagesForNext).
struct KeptPages
{
    std::mutex mutex;
    void *block = nullptr;
    std::size_t bytes = 0; // as mapped
};

KeptPages &kept()
{
    static KeptPages pages;
    return pages;
}

// Set while keepPagesForNext frees its picture on this thread.
thread_local bool keepWhatIsFreed = false;

// The kept pages as a block of `bytes` (as mapped), or null when there are none of about that size.
void *takeKept(std::size_t bytes)
{
    KeptPages &k = kept();
    const std::lock_guard lock(k.mutex);
    if (!k.block || bytes * 4 < k.bytes * 3)
        return nullptr; // a much smaller buffer leaves them for one of their size
    void *block = std::exchange(k.block, nullptr);
    const std::size_t had = std::exchange(k.bytes, 0);
    if (bytes * 4 > had * 5) {
        munmap(block, had); // a much larger one: they would only add to what the run holds
        return nullptr;
    }
    if (bytes < had) {
        munmap(static_cast<char *>(block) + bytes, had - bytes);
    } else if (bytes > had) {
        // The pages move over as they are; only the part added is fresh.
        void *grown = mremap(block, had, bytes, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) {
            munmap(block, had);
            return nullptr;
        }
        block = grown;
    }
    return block;
}
} // namespace

void *allocateLarge(std::size_t bytes)
{
    if (bytes < kLarge) {
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Mapped on its own, whatever the heap's settings: a picture freed goes back to the system at
    // once, so a run's resident memory is the pictures it holds, not the most it ever held. Aligned
    // to 2 MB (the excess mapped around it is unmapped again) so huge pages can back it.
    const std::size_t rounded = mappedSize(bytes);
    if (void *reused = takeKept(rounded))
        return reused;
    void *mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = start + rounded + kHugePage - (aligned + rounded); tail > 0)
        munmap(reinterpret_cast<void *>(aligned + rounded), tail);
    void *p = reinterpret_cast<void *>(aligned);
    // Off unless asked for: on the machines measured last, faulting in huge pages cost more system time than
    // the fewer page faults saved (an A0 render took 3.0 s with them, 1.9 s without; an A3 render right
    // after a memory-hungry program 0.45 s against 0.21 s).
    static const bool hugePages = !qEnvironmentVariableIsEmpty("TREVOGLYN_HUGE_PAGES") &&
                                  qEnvironmentVariableIsEmpty("TREVOGLYN_NO_HUGE_PAGES");
    if (hugePages && hugePagesAtHand(rounded))
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages everything still works
    return p;
}

void freeLarge(void *p, std::size_t bytes)
{
    if (!p)
        return;
    if (bytes < kLarge) {
        std::free(p);
        return;
    }
    if (keepWhatIsFreed) {
        KeptPages &k = kept();
        const std::lock_guard lock(k.mutex);
        if (k.block)
            munmap(k.block, k.bytes);
        k.block = p;
        k.bytes = mappedSize(bytes);
        return;
    }
    munmap(p, mappedSize(bytes));
}

} // namespace tg::raster::detail

namespace tg::raster {

void keepPagesForNext(Picture &&picture)
{
    Picture freed = std::move(picture);
    detail::keepWhatIsFreed = true;
    freed = Picture();
    detail::keepWhatIsFreed = false;
}

void releaseKeptPages()
{
    detail::KeptPages &k = detail::kept();
    const std::lock_guard lock(k.mutex);
    if (k.block)
        munmap(k.block, k.bytes);
    k.block = nullptr;
    k.bytes = 0;
}

} // namespace tg::raster
