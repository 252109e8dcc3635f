#include "raster/FloodFill.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace tg::raster {

namespace {

struct Seed
{
    int x;
    int y;
};

// Visit marks: one bit a pixel, set for the pixels this call has filled. Every call clears the
// bits it set (along the spans it painted) before it returns, so the buffer is all clear between
// calls and a small fill on a big picture costs no picture-sized wipe. A bit a pixel keeps the
// buffer a thirty-second of a poster's four bytes a pixel, so it stays in cache and costs no page
// faults of its own.
struct FillScratch
{
    std::vector<uint64_t> marks;
    std::vector<Seed> stack;
    // The seeds of a search on border bits, y in the high half and x in the low: stored and read back
    // whole, the seed pushed last reaches the read that takes it straight from the store.
    std::vector<uint64_t> packedSeeds;
    std::vector<Span> spans; // the painted runs, when the caller does not ask for them
};

thread_local FillScratch t_scratch;

// Sets or clears the bits [first, last] of a row of marks.
template <bool Set>
void markRange(uint64_t *marks, size_t first, size_t last)
{
    size_t w0 = first >> 6, w1 = last >> 6;
    const uint64_t head = ~uint64_t(0) << (first & 63);
    const uint64_t tail = ~uint64_t(0) >> (63 - (last & 63));
    auto apply = [&](size_t w, uint64_t bits) {
        if constexpr (Set)
            marks[w] |= bits;
        else
            marks[w] &= ~bits;
    };
    if (w0 == w1) {
        apply(w0, head & tail);
        return;
    }
    apply(w0, head);
    for (size_t w = w0 + 1; w < w1; ++w)
        marks[w] = Set ? ~uint64_t(0) : 0;
    apply(w1, tail);
}

// Where a fill may go and how its marks are laid out: the rectangle [left, right) x [top, bottom),
// with the mark of pixel (x, y) at bit (y - top) * markWidth + (x - left). A window smaller than
// the picture gives up (escaped) as soon as a run reaches one of its sides that is not the picture's.
struct FillWindow
{
    int left;
    int top;
    int right;
    int bottom;
    size_t markWidth;
    bool escaped = false;

    static FillWindow of(const Picture &picture)
    {
        return {0, 0, picture.width(), picture.height(), size_t(picture.width())};
    }
    size_t mark(int x, int y) const { return size_t(y - top) * markWidth + size_t(x - left); }
    // Whether the run [left, right] of row y, in a picture of width x height, reaches a side of the
    // window that is not the picture's: the fill may go on beyond it.
    bool reachesOut(int y, int runLeft, int runRight, int width, int height) const
    {
        return (runLeft == left && left > 0) || (runRight == right - 1 && right < width) ||
               (y == top && top > 0) || (y == bottom - 1 && bottom < height);
    }
};

// Marked = false: the brush is the border colour, so filled pixels turn into border and need
// no marks. Marked = true: the general case; the caller clears the marks afterwards.
// Paint = false: only the runs are found (Pic is then a const picture); a pixel's openness depends
// on the border colour and the marks alone, so the runs are the same as when painting.
template <bool Marked, bool Paint = true, typename Pic = Picture>
void scanlineFill(Pic &picture, int x0, int y0, Rgb border, Rgb brush, FillScratch &scratch, FillWindow &window,
                  std::vector<Span> *spans = nullptr)
{
    static_assert(Marked || Paint, "without painting, only the marks stop a fill");
    const int width = picture.width(), height = picture.height();
    uint64_t *const marks = Marked ? scratch.marks.data() : nullptr;
    // A row as the checks need it: its pixels, and the mark of its pixel 0 (the pixel's own mark is
    // that plus x), worked out once a row instead of once a pixel.
    struct Row
    {
        const uint8_t *pixels;
        size_t mark0;
    };
    const auto rowAt = [&](int y) {
        return Row{picture.row(y), size_t(y - window.top) * window.markWidth - size_t(window.left)};
    };
    const uint32_t borderBytes = uint32_t(border.b) | uint32_t(border.g) << 8 | uint32_t(border.r) << 16;
    const auto open = [&](const Row &row, int x) {
        const uint8_t *p = row.pixels + size_t(x) * 3;
        if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) == borderBytes)
            return false;
        if constexpr (Marked) {
            const size_t i = row.mark0 + size_t(x);
            return ((marks[i >> 6] >> (i & 63)) & 1) == 0;
        }
        return true;
    };

    std::vector<Seed> &stack = scratch.stack;
    stack.clear();
    stack.push_back({x0, y0});
    while (!stack.empty()) {
        const Seed seed = stack.back();
        stack.pop_back();
        const Row here = rowAt(seed.y);
        if (!open(here, seed.x))
            continue; // filled since it was pushed
        int left = seed.x, right = seed.x;
        while (left > window.left && open(here, left - 1))
            --left;
        while (right < window.right - 1 && open(here, right + 1))
            ++right;
        if (window.reachesOut(seed.y, left, right, width, height)) {
            window.escaped = true;
            return;
        }
        // Recorded before it is marked: should the record run out of memory, no mark is left behind.
        if (spans)
            spans->push_back({seed.y, left, right});
        if constexpr (Paint) {
            uint8_t *p = picture.row(seed.y) + size_t(left) * 3;
            for (int x = left; x <= right; ++x, p += 3) {
                p[0] = brush.b;
                p[1] = brush.g;
                p[2] = brush.r;
            }
        }
        if constexpr (Marked)
            markRange<true>(marks, window.mark(left, seed.y), window.mark(right, seed.y));
        // One seed per run of open pixels above and below the span. A run's pixels stay open
        // until a span covers them, and a span takes the whole run, so one seed is enough.
        for (const int y : {seed.y - 1, seed.y + 1}) {
            if (y < window.top || y >= window.bottom)
                continue;
            const Row next = rowAt(y);
            int x = left;
            while (x <= right) {
                if (!open(next, x)) {
                    ++x;
                    continue;
                }
                stack.push_back({x, y});
                while (x <= right && open(next, x))
                    ++x;
            }
        }
    }
}

} // namespace

namespace {

// The marks of a search of the window, there for it (all clear) and cleared again along the runs it
// found however it ends (it can run out of memory for its stack, or escape its window), so the next
// search finds them all clear.
class MarksInUse
{
public:
    MarksInUse(FillScratch &scratch, const FillWindow &window, std::vector<Span> &found)
        : m_scratch(scratch), m_window(window), m_found(found)
    {
        const size_t marks = (window.markWidth * size_t(window.bottom - window.top) + 63) / 64;
        if (scratch.marks.size() < marks)
            scratch.marks.assign(marks, 0);
        found.clear();
    }
    MarksInUse(const MarksInUse &) = delete;
    MarksInUse &operator=(const MarksInUse &) = delete;
    ~MarksInUse()
    {
        for (const Span &s : m_found)
            markRange<false>(m_scratch.marks.data(), m_window.mark(s.left, s.y), m_window.mark(s.right, s.y));
    }

private:
    FillScratch &m_scratch;
    const FillWindow &m_window;
    const std::vector<Span> &m_found;
};

// The general fill (Paint) or search (!Paint), with marks.
template <bool Paint, typename Pic>
void markedFill(Pic &picture, int x, int y, Rgb border, Rgb brush, FillScratch &scratch, FillWindow &window,
                std::vector<Span> &found)
{
    const MarksInUse marks(scratch, window, found);
    scanlineFill<true, Paint>(picture, x, y, border, brush, scratch, window, &found);
}

void fill(Picture &picture, int x, int y, Rgb border, Rgb brush, std::vector<Span> *spans)
{
    if (spans)
        spans->clear();
    if (!picture.contains(x, y) || picture.pixel(x, y) == border)
        return;
    FillScratch &scratch = t_scratch;
    FillWindow whole = FillWindow::of(picture);
    if (brush == border) {
        scanlineFill<false>(picture, x, y, border, brush, scratch, whole, spans);
        return;
    }
    markedFill<true>(picture, x, y, border, brush, scratch, whole, spans ? *spans : scratch.spans);
}

// The search of markedFill<false> on border bits: the same seeds in the same order, so the same runs.
// The window's left side and its mark rows are whole words, so a pixel's mark sits at the same bit of
// its word as its border bit, and both are read sixty-four pixels at a time.
void searchBits(const BorderBits &border, int x0, int y0, FillScratch &scratch, FillWindow &window,
                std::vector<Span> &found)
{
    const MarksInUse marks(scratch, window, found);
    const size_t markWords = window.markWidth / 64;
    uint64_t *const markBits = scratch.marks.data();
    const size_t firstWord = size_t(window.left) >> 6;
    // Border or visited: the pixels a run stops at, a word of them.
    const auto closed = [&](int y, size_t w) {
        return border.bits[size_t(y) * border.words + w] |
               markBits[size_t(y - window.top) * markWords + (w - firstWord)];
    };
    const auto open = [&](int x, int y) { return ((closed(y, size_t(x) >> 6) >> (x & 63)) & 1) == 0; };

    std::vector<uint64_t> &stack = scratch.packedSeeds;
    const auto push = [&](int x, int y) { stack.push_back(uint64_t(uint32_t(y)) << 32 | uint32_t(x)); };
    stack.clear();
    push(x0, y0);
    while (!stack.empty()) {
        const uint64_t packed = stack.back();
        stack.pop_back();
        const Seed seed{int(uint32_t(packed)), int(uint32_t(packed >> 32))};
        if (!open(seed.x, seed.y))
            continue; // found since it was pushed
        // Left: just past the nearest closed pixel before the seed, or the window's side.
        int left = window.left;
        {
            size_t w = size_t(seed.x) >> 6;
            uint64_t c = closed(seed.y, w) & ((uint64_t(1) << (seed.x & 63)) - 1);
            while (true) {
                if (c != 0) {
                    left = int(w * 64) + 64 - std::countl_zero(c);
                    break;
                }
                if (w * 64 <= size_t(window.left))
                    break;
                c = closed(seed.y, --w);
            }
        }
        // Right: just before the nearest closed pixel after the seed, or the window's side.
        int right = window.right - 1;
        {
            size_t w = size_t(seed.x) >> 6;
            uint64_t c = closed(seed.y, w) & ~((uint64_t(2) << (seed.x & 63)) - 1);
            while (true) {
                if (c != 0) {
                    right = std::min(right, int(w * 64) + std::countr_zero(c) - 1);
                    break;
                }
                if ((w + 1) * 64 >= size_t(window.right))
                    break;
                c = closed(seed.y, ++w);
            }
        }
        if (window.reachesOut(seed.y, left, right, border.width, border.height)) {
            window.escaped = true;
            return;
        }
        // Recorded before it is marked: should the record run out of memory, no mark is left behind.
        found.push_back({seed.y, left, right});
        markRange<true>(markBits, window.mark(left, seed.y), window.mark(right, seed.y));
        // One seed per run of open pixels above and below the span, at the run's first pixel.
        for (const int y : {seed.y - 1, seed.y + 1}) {
            if (y < window.top || y >= window.bottom)
                continue;
            const size_t lastWord = size_t(right) >> 6;
            uint64_t before = 0; // whether the pixel before the word's first is open and in the span
            for (size_t w = size_t(left) >> 6; w <= lastWord; ++w) {
                uint64_t openBits = ~closed(y, w);
                if (w == size_t(left) >> 6)
                    openBits &= ~uint64_t(0) << (left & 63);
                if (w == lastWord)
                    openBits &= ~uint64_t(0) >> (63 - (right & 63));
                for (uint64_t starts = openBits & ~((openBits << 1) | before); starts != 0; starts &= starts - 1)
                    push(int(w * 64) + std::countr_zero(starts), y);
                before = openBits >> 63;
            }
        }
    }
}

} // namespace

struct RegionFinder::Scratch
{
    FillScratch whole; // marks for the whole picture
    FillScratch near;  // marks for a window around the seed, which small regions never leave
};

RegionFinder::RegionFinder() : m_scratch(std::make_unique<Scratch>()) {}

RegionFinder::~RegionFinder() = default;

void RegionFinder::find(const Picture &picture, int x, int y, Rgb border, std::vector<Span> &spans)
{
    spans.clear();
    if (!picture.contains(x, y) || picture.pixel(x, y) == border)
        return;
    // Most regions are small: their marks then stay in a few cache lines of their own.
    constexpr int kReach = 64;
    FillWindow near{std::max(0, x - kReach), std::max(0, y - kReach), std::min(picture.width(), x + kReach),
                    std::min(picture.height(), y + kReach), 2 * kReach};
    markedFill<false>(picture, x, y, border, border, m_scratch->near, near, spans);
    if (!near.escaped)
        return;
    FillWindow whole = FillWindow::of(picture);
    markedFill<false>(picture, x, y, border, border, m_scratch->whole, whole, spans);
}

void RegionFinder::find(const BorderBits &border, int x, int y, std::vector<Span> &spans)
{
    spans.clear();
    if (x < 0 || y < 0 || x >= border.width || y >= border.height || border.isBorder(x, y))
        return;
    // As above, with the window's left side on a word: it reaches at least as far each way.
    constexpr int kReach = 64;
    const int left = std::max(0, x - kReach) & ~63;
    FillWindow near{left, std::max(0, y - kReach), std::min(border.width, x + kReach),
                    std::min(border.height, y + kReach), 3 * 64};
    searchBits(border, x, y, m_scratch->near, near, spans);
    if (!near.escaped)
        return;
    FillWindow whole{0, 0, border.width, border.height, border.words * 64};
    searchBits(border, x, y, m_scratch->whole, whole, spans);
}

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

} // namespace tg::raster
