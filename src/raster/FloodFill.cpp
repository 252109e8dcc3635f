#include "raster/FloodFill.h"

#include "raster/LargeAllocator.h"

#include <algorithm>
#include <vector>

namespace tg::raster {

namespace {

struct Seed
{
    int x;
    int y;
};

// Visit marks: a pixel has been filled in this call when its stamp equals the call's
// generation. The buffer survives between calls, so a small fill on a big picture does not
// clear a picture-sized array; it is wiped only when the generation counter wraps. A 32-bit
// counter never wraps within a run: a 16-bit one made a fine grid wipe the buffer every
// 65,535 cells, which cost more than the fills themselves.
struct FillScratch
{
    std::vector<uint32_t, LargeAllocator<uint32_t>> stamps;
    uint32_t generation = 0;
    std::vector<Seed> stack;
};

thread_local FillScratch t_scratch;

// Marked = false: the brush is the border colour, so filled pixels turn into border and need
// no marks. Marked = true: the general case.
template <bool Marked>
void scanlineFill(Picture &picture, int x0, int y0, Rgb border, Rgb brush, FillScratch &scratch,
                  std::vector<Span> *spans = nullptr)
{
    const int width = picture.width(), height = picture.height();
    uint32_t *const stamps = Marked ? scratch.stamps.data() : nullptr;
    const uint32_t generation = scratch.generation;
    const auto open = [&](const uint8_t *row, int y, int x) {
        const uint8_t *p = row + size_t(x) * 3;
        if (p[0] == border.b && p[1] == border.g && p[2] == border.r)
            return false;
        if constexpr (Marked)
            return stamps[size_t(y) * size_t(width) + size_t(x)] != generation;
        return true;
    };

    std::vector<Seed> &stack = scratch.stack;
    stack.clear();
    stack.push_back({x0, y0});
    while (!stack.empty()) {
        const Seed seed = stack.back();
        stack.pop_back();
        uint8_t *row = picture.row(seed.y);
        if (!open(row, seed.y, seed.x))
            continue; // filled since it was pushed
        int left = seed.x, right = seed.x;
        while (left > 0 && open(row, seed.y, left - 1))
            --left;
        while (right < width - 1 && open(row, seed.y, right + 1))
            ++right;
        uint8_t *p = row + size_t(left) * 3;
        for (int x = left; x <= right; ++x, p += 3) {
            p[0] = brush.b;
            p[1] = brush.g;
            p[2] = brush.r;
        }
        if constexpr (Marked) {
            uint32_t *mark = stamps + size_t(seed.y) * size_t(width);
            std::fill(mark + left, mark + right + 1, generation);
        }
        if (spans)
            spans->push_back({seed.y, left, right});
        // One seed per run of open pixels above and below the span. A run's pixels stay open
        // until a span covers them, and a span takes the whole run, so one seed is enough.
        for (const int y : {seed.y - 1, seed.y + 1}) {
            if (y < 0 || y >= height)
                continue;
            const uint8_t *next = picture.row(y);
            int x = left;
            while (x <= right) {
                if (!open(next, y, x)) {
                    ++x;
                    continue;
                }
                stack.push_back({x, y});
                while (x <= right && open(next, y, x))
                    ++x;
            }
        }
    }
}

} // namespace

namespace {

void fill(Picture &picture, int x, int y, Rgb border, Rgb brush, std::vector<Span> *spans)
{
    if (spans)
        spans->clear();
    if (!picture.contains(x, y) || picture.pixel(x, y) == border)
        return;
    FillScratch &scratch = t_scratch;
    if (brush == border) {
        scanlineFill<false>(picture, x, y, border, brush, scratch, spans);
        return;
    }
    const size_t pixels = size_t(picture.width()) * size_t(picture.height());
    if (scratch.stamps.size() < pixels)
        scratch.stamps.assign(pixels, 0);
    if (++scratch.generation == 0) {
        std::fill(scratch.stamps.begin(), scratch.stamps.end(), uint32_t(0));
        scratch.generation = 1;
    }
    scanlineFill<true>(picture, x, y, border, brush, scratch, spans);
}

} // namespace

void borderFill(Picture &picture, int x, int y, Rgb border, Rgb brush)
{
    fill(picture, x, y, border, brush, nullptr);
}

void borderFill(Picture &picture, int x, int y, Rgb border, Rgb brush, std::vector<Span> &spans)
{
    fill(picture, x, y, border, brush, &spans);
}

void paintSpans(Picture &picture, const std::vector<Span> &spans, Rgb colour)
{
    for (const Span &s : spans) {
        uint8_t *p = picture.row(s.y) + size_t(s.left) * 3;
        for (int x = s.left; x <= s.right; ++x, p += 3) {
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
        }
    }
}

namespace detail {

void setFillGenerationForTests(uint32_t generation)
{
    t_scratch.generation = generation;
}

} // namespace detail

} // namespace tg::raster
