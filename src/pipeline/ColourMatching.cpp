#include "pipeline/ColourMatching.h"

#include "pipeline/Effects.h"
#include "pipeline/PictureOps.h"
#include "raster/Canvas.h"
#include "raster/FloodFill.h"
#include "raster/LargeAllocator.h"
#include "raster/Numbers.h"
#include "raster/Parallel.h"
#include "raster/Resample.h"
#include "session/GlassPatch.h"
#include "session/PatternColour.h"
#include "session/Session.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tg::pipeline {

using session::applyGlassPatch;
using session::ControlModel;
using session::PatternColour;
using session::Session;

using raster::Canvas;
using raster::Picture;
using raster::Rgb;

namespace {

constexpr int kSampleHalfWidth = 10;
constexpr int kSampleStep = 2;
/// A line pixel of the cell map that took the blurred picture, until it joins a neighbour.
constexpr int32_t kBlurredLinePixel = INT32_MIN;

bool isSphereCode(int code)
{
    return code == 6 || code == 7;
}

// Cells that follow each other down a column touch new rows of the picture for every cell;
// asking for the next cell's sampling window early hides most of that wait.
void prefetchWindow(const Picture &picture, int X, int Y)
{
    if (X < 0 || Y < 0 || X >= picture.width() || Y >= picture.height())
        return;
    const int x0 = std::max(X - kSampleHalfWidth, 0);
    const int lastRow = std::min(Y + kSampleHalfWidth, picture.height());
    for (int y = std::max(Y - kSampleHalfWidth, 0); y < lastRow; y += kSampleStep) {
        __builtin_prefetch(picture.row(y) + size_t(x0) * 3);
        __builtin_prefetch(picture.row(y) + size_t(x0) * 3 + 63);
    }
}

// The colours a picture holds, one bit for each of the 2^24. A cell whose marker colour no pixel
// has finds its marker exactly where its own fill went, so its samples come from the fill's runs
// without searching its sampling window for the colour.
class ColoursPresent
{
public:
    static constexpr size_t kWords = (size_t(1) << 24) / 64;

    ColoursPresent() : m_bits(kWords, 0) {}
    bool has(Rgb c) const { return (m_bits[c.toHex() >> 6] >> (c.toHex() & 63)) & 1; }
    void add(Rgb c) { m_bits[c.toHex() >> 6] |= uint64_t(1) << (c.toHex() & 63); }
    /// Adds the colours of a row to bits (kWords words), a thread's own until merged.
    static void addRow(const uint8_t *p, int width, std::vector<uint64_t> &bits)
    {
        uint32_t previous = UINT32_MAX;
        for (int x = 0; x < width; ++x, p += 3) {
            const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (c != previous)
                bits[c >> 6] |= uint64_t(1) << (c & 63);
            previous = c;
        }
    }
    void merge(const std::vector<uint64_t> &bits)
    {
        for (size_t w = 0; w < kWords; ++w)
            m_bits[w] |= bits[w];
    }

private:
    std::vector<uint64_t> m_bits;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define TG_SHUFFLED_FRAME 1

// For each channel and each of three 16-byte pieces of sixteen pixels, the byte shuffle that moves the
// channel's bytes in that piece to their pixels' lanes (and zero to the others).
struct ChannelShuffles
{
    alignas(16) uint8_t order[3][3][16];
};

constexpr ChannelShuffles channelShuffles()
{
    ChannelShuffles shuffles{};
    for (int channel = 0; channel < 3; ++channel)
        for (int piece = 0; piece < 3; ++piece)
            for (int pixel = 0; pixel < 16; ++pixel) {
                const int byte = 3 * pixel + channel;
                shuffles.order[channel][piece][pixel] = uint8_t(byte / 16 == piece ? byte % 16 : 0x80);
            }
    return shuffles;
}

constexpr ChannelShuffles kChannelShuffles = channelShuffles();

// Sixteen pixels: which are black, which have some red and which are white, a bit each.
struct FrameBits
{
    uint32_t black;
    uint32_t red;
    uint32_t white;
};

__attribute__((target("ssse3"))) inline __m128i channelOf(const __m128i pieces[3], int channel)
{
    const auto &order = kChannelShuffles.order[channel];
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(pieces[0], _mm_load_si128(reinterpret_cast<const __m128i *>(order[0]))),
                     _mm_shuffle_epi8(pieces[1], _mm_load_si128(reinterpret_cast<const __m128i *>(order[1])))),
        _mm_shuffle_epi8(pieces[2], _mm_load_si128(reinterpret_cast<const __m128i *>(order[2]))));
}

__attribute__((target("ssse3"))) FrameBits frameBitsOf16(const uint8_t *p)
{
    const __m128i pieces[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32))};
    const __m128i blue = channelOf(pieces, 0), green = channelOf(pieces, 1), red = channelOf(pieces, 2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i any = _mm_or_si128(_mm_or_si128(blue, green), red);
    const __m128i all = _mm_and_si128(_mm_and_si128(blue, green), red);
    return {uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero))),
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(red, zero))) ^ 0xFFFFu,
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(char(0xFF)))))};
}
#endif

// What the colour matching needs to know of the wire frame once its cells are filled: which pixels
// were black (the lines) and which had some red, one bit a pixel each, rows of whole 64-bit words.
// Made in the same pass as the set of colours the wire frame holds.
struct GridLines
{
    int width = 0;
    int height = 0;
    size_t words = 0; // a row's words
    // Every word is written below, on all cores: the tables are not zeroed first.
    std::vector<uint64_t, raster::LargeAllocator<uint64_t>> black;
    std::vector<uint64_t, raster::LargeAllocator<uint64_t>> red;

    GridLines(const Picture &grid, ColoursPresent &colours)
        : width(grid.width())
        , height(grid.height())
        , words((size_t(grid.width()) + 63) / 64)
        , black(words * size_t(grid.height()))
        , red(words * size_t(grid.height()))
    {
        std::mutex merge;
#ifdef TG_SHUFFLED_FRAME
        static const bool shuffled = __builtin_cpu_supports("ssse3");
#endif
        raster::parallelFor(0, height, [&](int first, int last) {
            std::vector<uint64_t> mine(ColoursPresent::kWords, 0);
            for (int y = first; y < last; ++y) {
                const uint8_t *g = grid.row(y);
                uint64_t *b = black.data() + size_t(y) * words;
                uint64_t *r = red.data() + size_t(y) * words;
                size_t w = 0;
#ifdef TG_SHUFFLED_FRAME
                if (shuffled) {
                    // Whole words sixteen pixels at a time. A wire frame is mostly black and white: of
                    // a piece that is all black and white only those two colours count.
                    bool blackSeen = false, whiteSeen = false;
                    for (; (w + 1) * 64 <= size_t(width); ++w) {
                        uint64_t lineBits = 0, redBits = 0;
                        for (int piece = 0; piece < 4; ++piece, g += 48) {
                            const FrameBits bits = frameBitsOf16(g);
                            lineBits |= uint64_t(bits.black) << (16 * piece);
                            redBits |= uint64_t(bits.red) << (16 * piece);
                            if ((bits.black | bits.white) == 0xFFFFu) {
                                blackSeen = blackSeen || bits.black != 0;
                                whiteSeen = whiteSeen || bits.white != 0;
                            } else {
                                ColoursPresent::addRow(g, 16, mine);
                            }
                        }
                        b[w] = lineBits;
                        r[w] = redBits;
                    }
                    if (blackSeen)
                        mine[0] |= 1;
                    if (whiteSeen)
                        mine[ColoursPresent::kWords - 1] |= uint64_t(1) << 63;
                }
#endif
                ColoursPresent::addRow(g, width - int(w * 64), mine);
                for (; w < words; ++w) {
                    const int count = std::min(64, width - int(w * 64));
                    uint64_t lineBits = 0, redBits = 0;
                    for (int i = 0; i < count; ++i, g += 3) {
                        lineBits |= uint64_t((g[0] | g[1] | g[2]) == 0) << i;
                        redBits |= uint64_t(g[2] != 0) << i;
                    }
                    b[w] = lineBits;
                    r[w] = redBits;
                }
            }
            const std::lock_guard lock(merge);
            colours.merge(mine);
        });
    }
};

// A few thousand colours, looked up often: an open-addressed table that stays in cache.
class SmallColourSet
{
public:
    explicit SmallColourSet(size_t most) : m_slots(std::bit_ceil(std::max<size_t>(16, 2 * most)), kEmpty) {}
    void clear() { std::fill(m_slots.begin(), m_slots.end(), kEmpty); }
    bool has(Rgb c) const
    {
        for (size_t i = slotOf(c);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == c.toHex())
                return true;
            if (m_slots[i] == kEmpty)
                return false;
        }
    }
    void add(Rgb c)
    {
        size_t i = slotOf(c);
        while (m_slots[i] != kEmpty && m_slots[i] != c.toHex())
            i = (i + 1) & (m_slots.size() - 1);
        m_slots[i] = c.toHex();
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX; // no colour has the top byte set
    size_t slotOf(Rgb c) const { return (c.toHex() * 0x9E3779B1u >> 8) & (m_slots.size() - 1); }
    std::vector<uint32_t> m_slots;
};

// The blurred source shows only at the line pixels that take no neighbour's colour in
// closeGridLines: where a line crosses another or meets the right or bottom edge. Which they are is
// known from the wire frame before any cell is matched.
struct LineReach
{
    int limitX; // a line pixel left of this may take the colour two to the right or two below
    int maxY;
};

LineReach lineReach(const GridLines &grid, const Picture &picture, const raster::Resampler &source)
{
    return {std::min({grid.width, picture.width(), source.width()}) - 2, picture.height() - 1};
}

// The line pixels of one word of a row (bit x & 63 for pixel x), by what each takes: the colour of
// the cell two to the right, else of the cell two below (both only left of limitX), else the
// blurred source. Pixels past lastX are left out.
struct LineWord
{
    uint64_t right = 0;
    uint64_t below = 0;
    uint64_t blurred = 0;
};

LineWord lineWord(const GridLines &grid, const LineReach &reach, int y, size_t w, int lastX)
{
    const uint64_t *row = grid.black.data() + size_t(y) * grid.words;
    uint64_t line = row[w];
    const int64_t first = int64_t(w) * 64;
    if (lastX < first + 63)
        line &= lastX < first ? 0 : ~uint64_t(0) >> (63 - (lastX - first));
    LineWord out;
    if (line == 0)
        return out;
    const uint64_t reach64 = reach.limitX <= first        ? 0
                             : reach.limitX >= first + 64 ? ~uint64_t(0)
                                                          : (uint64_t(1) << (reach.limitX - first)) - 1;
    const uint64_t *red = grid.red.data() + size_t(y) * grid.words;
    const uint64_t redRight = (red[w] >> 2) | (w + 1 < grid.words ? red[w + 1] << 62 : 0);
    const int gridBelow = std::min(std::min(y + 2, reach.maxY), grid.height - 1);
    const uint64_t redBelow = grid.red[size_t(gridBelow) * grid.words + w];
    out.right = line & reach64 & redRight;
    out.below = line & reach64 & ~redRight & redBelow;
    out.blurred = line & ~out.right & ~out.below;
    return out;
}

// One pixel's three bytes (std::copy_n of three bytes ends in a call to memmove).
inline void copyPixel(const uint8_t *from, uint8_t *to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// f(x) for each set bit of the word, left to right.
template <typename F> void forEachBit(uint64_t bits, size_t w, F &&f)
{
    for (; bits != 0; bits &= bits - 1)
        f(int(w * 64) + std::countr_zero(bits));
}

/// The blurred source at the line pixels that keep it, in the order closeGridLines meets them: the
/// values of row y are [rowStart[y], rowStart[y + 1]) (rows past the end of rowStart have none).
struct BlurAtLines
{
    std::vector<uint8_t> values;
    std::vector<size_t> rowStart;
};

BlurAtLines blurAtLines(const GridLines &grid, const LineReach &reach, const raster::Resampler &source, int lastX,
                        const std::atomic<bool> &stop)
{
    BlurAtLines out;
    if (source.width() == 0 || source.height() == 0)
        return out;
    StreamedBlur blur(source, 2);
    const int rows = std::min({grid.height, reach.maxY + 1, source.height()});
    // Room for every line pixel at once: a poster's values would otherwise be copied as they grow,
    // to tens of megabytes. Room never written costs no memory.
    size_t linePixels = 0;
    for (size_t w = 0; w < size_t(rows) * grid.words; ++w)
        linePixels += size_t(std::popcount(grid.black[w]));
    out.values.reserve(3 * linePixels);
    out.rowStart.reserve(size_t(rows) + 1);
    out.rowStart.push_back(0);
    const int last = std::min(lastX, source.width() - 1);
    for (int y = 0; y < rows && !stop.load(std::memory_order_relaxed); ++y) {
        const uint8_t *b = nullptr;
        for (size_t w = 0; w < grid.words && int64_t(w) * 64 <= last; ++w)
            forEachBit(lineWord(grid, reach, y, w, last).blurred, w, [&](int x) {
                if (!b)
                    b = blur.row(y);
                const uint8_t *pixel = b + size_t(x) * 3;
                out.values.push_back(pixel[0]);
                out.values.push_back(pixel[1]);
                out.values.push_back(pixel[2]);
            });
        out.rowStart.push_back(out.values.size());
    }
    return out;
}

// Takes the black lines of the wire frame out of the matched picture: a line pixel takes the colour
// of the cell two pixels to its right or below, else the blurred source (blur, in the order met).
// Only line pixels change, and none takes another's colour, so the rows are done on all cores.
// Returns false when an abort stopped it.
bool closeGridLines(Session &session, const GridLines &grid, Picture &picture, const raster::Resampler &source,
                    const BlurAtLines &blur, session::CellMap *cellMap)
{
    const bool whiteGrid = session.controls.checked(QStringLiteral("WhiteGrid"));
    const LineReach reach = lineReach(grid, picture, source);
    const int maxY = picture.height() - 1;
    const int lastX = std::min(picture.width() - 1, grid.width - 1);
    const bool blurred = source.width() > 0 && source.height() > 0;
    std::atomic<bool> aborted{false};
    picture.detach(); // written from several threads
    const auto closeRow = [&](int y) {
        const int below = std::min(y + 2, maxY);
        uint8_t *p = picture.row(y);
        const uint8_t *pBelow = picture.row(below);
        const bool rowBlurred = blurred && y < source.height();
        const bool rowKept = size_t(y) + 1 < blur.rowStart.size();
        size_t next = rowKept ? blur.rowStart[size_t(y)] : 0;
        const size_t end = rowKept ? blur.rowStart[size_t(y) + 1] : 0;
        for (size_t w = 0; w < grid.words && int64_t(w) * 64 <= lastX; ++w) {
            const LineWord line = lineWord(grid, reach, y, w, lastX);
            if (whiteGrid) {
                forEachBit(line.right | line.below | line.blurred, w, [&](int x) {
                    std::fill_n(p + size_t(x) * 3, 3, uint8_t(255));
                });
                continue;
            }
            // The line pixel joins the cell whose colour it takes: a pixel of no line, which no row
            // changes.
            forEachBit(line.right, w, [&](int x) {
                copyPixel(p + size_t(x) * 3 + 6, p + size_t(x) * 3);
                if (cellMap)
                    cellMap->at(x, y) = cellMap->at(x + 2, y);
            });
            forEachBit(line.below, w, [&](int x) {
                copyPixel(pBelow + size_t(x) * 3, p + size_t(x) * 3);
                if (cellMap)
                    cellMap->at(x, y) = cellMap->at(x, below);
            });
            forEachBit(line.blurred, w, [&](int x) {
                if (cellMap)
                    cellMap->at(x, y) = kBlurredLinePixel;
                if (rowBlurred && x < source.width() && next + 3 <= end) {
                    copyPixel(blur.values.data() + next, p + size_t(x) * 3);
                    next += 3;
                }
            });
        }
    };
    raster::parallelFor(0, std::min(maxY + 1, grid.height), [&](int first, int last) {
        for (int y = first; y < last && !aborted; ++y) {
            if (session.abortRequested())
                aborted = true;
            else
                closeRow(y);
        }
    });
    return !aborted;
}

// The line pixels that took the blurred picture (where two lines cross, or next to the right and bottom
// edges) join a neighbouring cell, or what is there when no cell is (a white region of no cell), so that a
// mosaic without its grid lines is all cells. A line is a few pixels wide, so a few sweeps reach every one.
void joinLinePixels(session::CellMap &cellMap)
{
    const int w = cellMap.width, h = cellMap.height;
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (cellMap.at(x, y) != kBlurredLinePixel)
                    continue;
                int32_t label = kBlurredLinePixel;
                for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && cellMap.at(nx, ny) != kBlurredLinePixel) {
                        label = cellMap.at(nx, ny);
                        break;
                    }
                }
                if (label != kBlurredLinePixel) {
                    cellMap.at(x, y) = label;
                    changed = true;
                }
            }
    }
    std::replace(cellMap.labels.begin(), cellMap.labels.end(), kBlurredLinePixel, 0);
}

} // namespace

namespace {

// The mean of four rows of bytes, rounded down, into a fifth that none of them overlaps. The AVX2
// clone is taken on processors that have it; the sums are the same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void meanOfFour(uint8_t *__restrict out, const uint8_t *__restrict a, const uint8_t *__restrict b,
                const uint8_t *__restrict c, const uint8_t *__restrict e, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        out[k] = uint8_t((a[k] + b[k] + c[k] + e[k]) >> 2);
}

} // namespace

void diagonalBlurRow(uint8_t *p, const uint8_t *up, const uint8_t *down, int W, int d)
{
    // p may be up or down itself (the first and last d rows): then pixels already done in this
    // row are read back, as in place. So no restrict here.
    auto blurPixel = [&](int x) {
        const size_t xa = size_t(x - d >= 0 ? x - d : x) * 3;
        const size_t xb = size_t(x + d < W ? x + d : x) * 3;
        for (size_t ch = 0; ch < 3; ++ch)
            p[size_t(x) * 3 + ch] = uint8_t((up[xa + ch] + up[xb + ch] + down[xa + ch] + down[xb + ch]) >> 2);
    };
    const int interiorEnd = W - d;
    int x = 0;
    for (; x < std::min(d, W); ++x)
        blurPixel(x);
    const size_t off = size_t(d) * 3;
    if (x < interiorEnd && p != up && p != down) {
        // Rows of their own: the interior reads only the rows above and below, as one run of bytes.
        const size_t k = size_t(x) * 3;
        meanOfFour(p + k, up + k - off, up + k + off, down + k - off, down + k + off, size_t(interiorEnd - x) * 3);
        x = interiorEnd;
    }
    for (; x < interiorEnd; ++x) {
        const size_t k = size_t(x) * 3;
        p[k] = uint8_t((up[k - off] + up[k + off] + down[k - off] + down[k + off]) >> 2);
        p[k + 1] = uint8_t((up[k + 1 - off] + up[k + 1 + off] + down[k + 1 - off] + down[k + 1 + off]) >> 2);
        p[k + 2] = uint8_t((up[k + 2 - off] + up[k + 2 + off] + down[k + 2 - off] + down[k + 2 + off]) >> 2);
    }
    for (; x < W; ++x)
        blurPixel(x);
}

void diagonalBlur(Picture &picture, int d)
{
    const int W = picture.width();
    const int H = picture.height();
    if (W == 0 || H == 0)
        return;
    // A pixel reads only the rows y - d and y + d (or its own row at the edges), so the rows
    // fall into d independent chains by y mod d; each chain runs all its passes on its own
    // thread, in the same order as a single pass would, and the result is the same.
    const int chains = std::max(1, d);
    picture.detach(); // the chains write it from several threads
    auto blurChain = [&](int chain) {
        for (int pass = 0; pass <= d; ++pass) {
            for (int y = chain; y < H; y += chains) {
                const int ya = y - d >= 0 ? y - d : y;
                const int yb = y + d < H ? y + d : y;
                diagonalBlurRow(picture.row(y), picture.row(ya), picture.row(yb), W, d);
            }
        }
    };
    raster::parallelFor(
        0, chains,
        [&](int first, int last) {
            for (int c = first; c < last; ++c)
                blurChain(c);
        },
        1);
}

StreamedBlur::StreamedBlur(const raster::Resampler &source, int d)
    : m_source(source)
    , m_d(std::max(1, d))
    , m_width(source.width())
    , m_height(source.height())
    , m_rowBytes(size_t(source.width()) * 3)
    , m_capacity(4 * std::max(1, d) + 8)
    , m_stages(size_t(std::max(1, d)) + 2)
{
    m_stages[0].capacity = 2 * raster::Resampler::kBandRows;
    for (size_t s = 1; s < m_stages.size(); ++s)
        m_stages[s].capacity = m_capacity;
    for (Stage &stage : m_stages)
        stage.rows.resize(size_t(stage.capacity) * m_rowBytes);
}

uint8_t *StreamedBlur::slot(int stage, int y)
{
    Stage &st = m_stages[size_t(stage)];
    return st.rows.data() + size_t(y % st.capacity) * m_rowBytes;
}

const uint8_t *StreamedBlur::stageRow(int stage, int y)
{
    Stage &st = m_stages[size_t(stage)];
    while (st.made <= y) {
        const int next = st.made;
        if (stage == 0) {
            // The resampled source a band at a time (a band starts on a slot boundary).
            const int last = std::min(m_height, next + raster::Resampler::kBandRows);
            m_source.rows(next, last, slot(0, next));
            st.made = last;
            continue;
        }
        // One pass of the blur on row `next`, as in place: the row as the pass before left it,
        // the row d above as this pass left it, the row d below as the pass before left it.
        // Away from the first and last d rows the pass reads only the rows above and below, so the row
        // as the pass before left it is needed only there.
        uint8_t *target = slot(stage, next);
        const bool readsItself = next - m_d < 0 || next + m_d >= m_height;
        if (readsItself)
            std::memcpy(target, stageRow(stage - 1, next), m_rowBytes);
        const uint8_t *up = next - m_d >= 0 ? stageRow(stage, next - m_d) : target;
        const uint8_t *down = next + m_d < m_height ? stageRow(stage - 1, next + m_d) : target;
        diagonalBlurRow(target, up, down, m_width, m_d);
        st.made = next + 1;
    }
    return slot(stage, y);
}

const uint8_t *StreamedBlur::row(int y)
{
    return stageRow(int(m_stages.size()) - 1, y);
}

SphereDiscs &sphereDiscs(Session &session)
{
    return session.state<SphereDiscs>();
}

const SphereDiscs &sphereDiscs(const Session &session)
{
    return const_cast<Session &>(session).state<SphereDiscs>();
}

void MatchColors(Session &session, Picture &picture)
{
    if (!session.PictureLoaded)
        return;
    ControlModel &ui = session.controls;
    session::CellList &cells = session.grid.cells;
    const int code = session.grid.GeometryType;
    const bool sphere = isSphereCode(code);

    if (!session.VideoRendering)
        session.showStatus(2);
    session.processEvents();

    // The lines as drawn, before the cells are filled over them, for taking them out afterwards.
    // The spheres paint discs and glass patches of any colour: they search every window.
    std::optional<ColoursPresent> present;
    std::optional<GridLines> gridLines;
    if (!sphere)
        gridLines.emplace(picture, present.emplace());
    for (int32_t k = 0; k <= cells.Top; ++k) {
        cells.X[size_t(k)] -= session.CropRect.Left;
        cells.Y[size_t(k)] -= session.CropRect.Top;
    }
    if (sphere)
        picture.fill(raster::kWhite);

    Canvas canvas(picture);
    // The discs of the spheres are drawn with the pen the generator left on the picture.
    canvas.setPen(raster::kBlack, session.resultPenWidth);
    session.ColourCounter = 0;

    const int W = picture.width();
    const int H = picture.height();
    // The source at the result's size, worked out only where a cell samples it and, for the grid
    // lines, row by row: never held whole.
    const raster::Resampler S(session.SourceBitmap, W, H);
    const int rowLimit = std::min(S.height(), H) - 1;
    const int colLimit = std::min(S.width(), W) - 1;

    // The blurred source that the line pixels keep, on a second thread while the cells are matched.
    std::atomic<bool> stopBlur{false};
    BlurAtLines blurValues;
    std::exception_ptr blurFailure;
    std::thread blurWork;
    const LineReach reach = gridLines ? lineReach(*gridLines, picture, S) : LineReach{};
    const int lastLineX = gridLines ? std::min(W - 1, gridLines->width - 1) : -1;
    const auto startBlur = [&] {
        try {
            blurValues = blurAtLines(*gridLines, reach, S, lastLineX, stopBlur);
        } catch (...) {
            blurFailure = std::current_exception();
        }
    };
    const bool blurWanted = gridLines && !ui.checked(QStringLiteral("GridShow")) &&
                            !ui.checked(QStringLiteral("WhiteGrid"));
    bool blurDone = false;
    if (blurWanted) {
        if (raster::workerCount() > 1)
            blurWork = std::thread(startBlur);
        else
            startBlur();
        blurDone = true;
    }
    // However the matching ends, the second thread stops and is waited for.
    struct JoinBlur
    {
        std::atomic<bool> &stop;
        std::thread &work;
        ~JoinBlur()
        {
            stop = true;
            if (work.joinable())
                work.join();
        }
    } joinBlur{stopBlur, blurWork};

    const float scheme = float(ui.value(QStringLiteral("Colorspin")));
    const bool glass = ui.checked(QStringLiteral("GlassFX"));
    if (!session.VideoRendering)
        session.setGaugeMaximum(cells.Top);

    session::CellMap &cellMap = session.cellMap;
    cellMap = {};
    std::vector<SphereDiscs::Disc> &discs = sphereDiscs(session).discs;
    discs.clear();
    const bool record = session.recordCells && !session.VideoRendering; // a video's frames are pictures only
    if (record) {
        cellMap.width = W;
        cellMap.height = H;
        cellMap.labels.assign(size_t(W) * size_t(H), 0);
        cellMap.colours.assign(size_t(cells.Top) + 2, raster::kWhite);
    }

    const int32_t gaugeStep = std::max<int32_t>(1, cells.Top / 1000);
    int32_t gaugeNext = 0;
    // Every third cell, but no more often than the gauge can show (a thousand steps).
    const auto advanceGauge = [&](int32_t k) {
        if (!session.VideoRendering && k % 3 == 0 && (k >= gaugeNext || k == cells.Top)) {
            session.setGauge(k);
            gaugeNext = k + gaugeStep;
        }
    };
    const auto inPicture = [&](int32_t k) {
        const int X = cells.X[size_t(k)], Y = cells.Y[size_t(k)];
        return X >= 0 && Y >= 0 && X <= W && Y <= H;
    };
    // The mean source colour over sampling points.
    struct Samples
    {
        uint32_t sum[3] = {0, 0, 0};
        int count = 0;
    };
    const auto addSample = [&](Samples &samples, int x, int y) {
        uint8_t sp[3];
        S.pixel(x, y, sp);
        samples.sum[0] += sp[0];
        samples.sum[1] += sp[1];
        samples.sum[2] += sp[2];
        ++samples.count;
    };
    const auto mean = [](const Samples &samples) {
        Rgb colour = raster::kWhite;
        if (samples.count > 0) {
            colour.b = uint8_t(roundEven(double(samples.sum[0]) / samples.count));
            colour.g = uint8_t(roundEven(double(samples.sum[1]) / samples.count));
            colour.r = uint8_t(roundEven(double(samples.sum[2]) / samples.count));
        }
        return colour;
    };
    // A cell's colour is the mean source colour at every second pixel of the window around its seed,
    // where its marker went: points of neighbouring cells do not count. When the marker colour is
    // only where this cell's fill went, the points are those on the fill's own runs.
    const auto sampleRuns = [&](const std::vector<raster::Span> &runs, int X, int Y) {
        Samples samples;
        const int xFirst = std::max(X - kSampleHalfWidth, 0), yFirst = std::max(Y - kSampleHalfWidth, 0);
        const int xEnd = std::min(X + kSampleHalfWidth, colLimit + 1);
        const int yEnd = std::min(Y + kSampleHalfWidth, rowLimit + 1);
        for (const raster::Span &span : runs) {
            if (span.y < yFirst || span.y >= yEnd || (span.y - yFirst) % kSampleStep != 0)
                continue;
            int x = std::max(span.left, xFirst);
            x += (kSampleStep - (x - xFirst) % kSampleStep) % kSampleStep;
            samples.count += S.addPixels(span.y, x, std::min(span.right, xEnd - 1), kSampleStep, samples.sum);
        }
        return mean(samples);
    };
    // The sampling points of the window around (X, Y) whose pixel has the colour, f(x, y) for each
    // until f returns false; false when it did.
    const auto eachPointOf = [&](Rgb colour, int X, int Y, const auto &f) {
        for (int y = std::max(Y - kSampleHalfWidth, 0); y < Y + kSampleHalfWidth && y <= rowLimit; y += kSampleStep) {
            const uint8_t *p = std::as_const(picture).row(y);
            for (int x = std::max(X - kSampleHalfWidth, 0); x < X + kSampleHalfWidth && x <= colLimit;
                 x += kSampleStep) {
                const uint8_t *pp = p + size_t(x) * 3;
                if (pp[0] == colour.b && pp[1] == colour.g && pp[2] == colour.r && !f(x, y))
                    return false;
            }
        }
        return true;
    };
    // Otherwise every point of the window that has the marker colour.
    const auto sampleWindow = [&](Rgb marker, int X, int Y) {
        Samples samples;
        eachPointOf(marker, X, Y, [&](int x, int y) {
            addSample(samples, x, y);
            return true;
        });
        return mean(samples);
    };
    // Whether a sampling point of the window has the colour.
    const auto inWindow = [&](Rgb colour, int X, int Y) {
        return !eachPointOf(colour, X, Y, [](int, int) { return false; });
    };

    // Records the cell and paints its colour where its marker went (runs: the marker fill's runs).
    const auto finishCell = [&](int32_t k, Rgb marker, Rgb colour, const std::vector<raster::Span> &runs) {
        const int X = cells.X[size_t(k)];
        const int Y = cells.Y[size_t(k)];
        const int R = cells.R[size_t(k)];
        if (record) {
            const int32_t label = k + 1;
            cellMap.colours[size_t(label)] = colour;
            if (sphere) {
                // The pixels the disc below paints: the same ellipse drawn on a small picture of its own.
                const int pen = std::max(1, session.resultPenWidth);
                const int left = X - R - pen, top = Y - R - pen, side = 2 * (R + pen) + 2;
                raster::Picture disc(side, side, raster::kWhite);
                raster::Canvas discCanvas(disc);
                discCanvas.setPen(raster::kBlack, pen);
                discCanvas.setBrush(raster::kBlack);
                discCanvas.ellipse(X - R - left, Y - R - top, X + R - left, Y + R - top);
                double sumX = 0, sumY = 0, area = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i) {
                        if (disc.pixel(i, j) != raster::kBlack)
                            continue;
                        sumX += left + i + 0.5;
                        sumY += top + j + 0.5;
                        ++area;
                        if (left + i >= 0 && left + i < W && top + j >= 0 && top + j < H)
                            cellMap.at(left + i, top + j) = label;
                    }
                // As a shape the disc is the circle of its centre and area.
                discs.resize(size_t(label) + 1);
                if (area > 0)
                    discs[size_t(label)] = {QPointF(sumX / area, sumY / area), std::sqrt(area / std::numbers::pi)};
            } else if (marker != raster::kBlack) {
                for (const raster::Span &span : runs)
                    std::fill_n(cellMap.labels.begin() + ptrdiff_t(size_t(span.y) * size_t(W) + size_t(span.left)),
                                span.right - span.left + 1, label);
            }
        }
        canvas.setBrush(colour);
        if (present)
            present->add(colour);
        if (sphere) {
            canvas.setPenColour(colour);
            canvas.ellipse(X - R, Y - R, X + R, Y + R);
            canvas.setPenColour(raster::kBlack);
            if (glass && colour != raster::kWhite)
                applyGlassPatch(session, picture, X, Y, R, colour);
        } else if (marker != raster::kBlack) {
            // The fill from the seed would cover exactly the region the marker took.
            raster::paintSpans(picture, runs, colour);
        } else {
            canvas.floodFill(X, Y, raster::kBlack); // a black marker closed the cell: nothing to fill
        }
    };

    // Which pixels are black now, for the cells' searches: the wire frame's lines until a cell is
    // painted black, then a copy of them with that cell's runs added.
    std::vector<uint64_t, raster::LargeAllocator<uint64_t>> blackNow;
    raster::BorderBits blackBits;
    if (gridLines)
        blackBits = {gridLines->black.data(), gridLines->words, gridLines->width, gridLines->height};
    const auto turnedBlack = [&](const std::vector<raster::Span> &runs) {
        if (!gridLines || runs.empty())
            return;
        if (blackNow.empty()) {
            blackNow = gridLines->black;
            blackBits.bits = blackNow.data();
        }
        for (const raster::Span &span : runs) {
            uint64_t *row = blackNow.data() + size_t(span.y) * blackBits.words;
            for (int x = span.left; x <= span.right; ++x)
                row[size_t(x) >> 6] |= uint64_t(1) << (x & 63);
        }
    };

    // One cell after all the cells before it: the marker fill, the samples, the paint.
    std::vector<raster::Span> region;
    const auto matchInOrder = [&](int32_t k, Rgb marker) {
        const int X = cells.X[size_t(k)];
        const int Y = cells.Y[size_t(k)];
        const int R = cells.R[size_t(k)];
        canvas.setBrush(marker);
        if (sphere)
            canvas.ellipse(X - R, Y - R, X + R, Y + R);
        else
            raster::borderFill(picture, X, Y, raster::kBlack, marker, region);
        const Rgb colour = present && !present->has(marker) ? sampleRuns(region, X, Y) : sampleWindow(marker, X, Y);
        finishCell(k, marker, colour, region);
        if (!sphere && (marker == raster::kBlack || colour == raster::kBlack))
            turnedBlack(region);
        return colour;
    };

    if (sphere) {
        for (int32_t k = 0; k <= cells.Top; ++k) {
            if (session.abortRequested())
                continue;
            session.processEvents();
            if (k < cells.Top)
                prefetchWindow(picture, cells.X[size_t(k) + 1], cells.Y[size_t(k) + 1]);
            if (!inPicture(k))
                continue;
            matchInOrder(k, PatternColour(session, scheme));
            advanceGauge(k);
        }
    } else {
        // The cells of a batch find their regions and colours on all cores, on the picture as the batch
        // found it; then they are taken in order and painted on all cores. That is what matching them one
        // after another gives while the borders stay: a cell's region is bounded by the black pixels
        // only, and its samples are its own region's when no other sampling point of its window has its
        // marker colour. A cell for which that may not hold, or whose marker is black, is matched in
        // order (after the cells before it are painted); once a cell paints black, which moves borders,
        // the rest of its batch is too. Cells that share a region are painted in order, so the last
        // one's colour stays.
        constexpr int32_t kBatch = 8192;
        const int workers = std::max(1, raster::workerCount());
        std::vector<raster::RegionFinder> finders(static_cast<size_t>(workers));
        struct Cell
        {
            std::vector<raster::Span> runs;
            size_t firstPixel = SIZE_MAX; // of its region: top row, leftmost
            Rgb marker;
            Rgb colour;
            bool markerPresent = false; // at the start of the batch
            bool markerInWindow = false; // at the start of the batch, when present
        };
        std::vector<Cell> batch(static_cast<size_t>(kBatch));
        // A bit for each region's first pixel that a cell of the batch found.
        std::vector<uint64_t> claimed((size_t(W) * size_t(H) + 63) / 64, 0);
        std::atomic<bool> shared{false};
        // The colours the cells of the batch have taken so far.
        SmallColourSet batchColours(static_cast<size_t>(kBatch));
        // The cells taken so far and not yet painted, in order.
        std::vector<int32_t> taken;
        taken.reserve(size_t(kBatch));
        // The cells' work on all cores; onCaller, if given, runs once on the calling thread (it has the
        // first worker) while the other threads start (what draws random colours must stay on one
        // thread, in order).
        const auto onAllCores = [&](int32_t count, const std::function<void(int worker, int32_t i)> &work,
                                    const std::function<void()> &onCaller = {}) {
            std::atomic<int32_t> next{0};
            raster::parallelFor(
                0, workers,
                [&](int firstWorker, int lastWorker) {
                    if (firstWorker == 0 && onCaller)
                        onCaller();
                    for (int w = firstWorker; w < lastWorker; ++w) {
                        constexpr int32_t kTake = 64;
                        for (int32_t first; (first = next.fetch_add(kTake)) < count;)
                            for (int32_t i = first; i < std::min(count, first + kTake); ++i)
                                work(w, i);
                    }
                },
                1);
        };
        // The marker colours of a batch's cells in the picture, in the order the cells are listed.
        std::vector<Rgb> markers(static_cast<size_t>(kBatch)), nextMarkers(static_cast<size_t>(kBatch));
        const auto drawMarkers = [&](int32_t start, std::vector<Rgb> &out) {
            for (int32_t i = 0; i < std::min(kBatch, cells.Top + 1 - start); ++i)
                if (inPicture(start + i))
                    out[size_t(i)] = PatternColour(session, scheme);
        };
        const auto paintTaken = [&](int32_t start) {
            const auto paint = [&](int32_t i) {
                const Cell &cell = batch[size_t(i)];
                if (record) {
                    const int32_t label = start + i + 1;
                    cellMap.colours[size_t(label)] = cell.colour;
                    for (const raster::Span &span : cell.runs)
                        std::fill_n(cellMap.labels.begin() + ptrdiff_t(size_t(span.y) * size_t(W) + size_t(span.left)),
                                    span.right - span.left + 1, label);
                }
                raster::paintSpans(picture, cell.runs, cell.colour);
            };
            // A few cells are painted here: threads would cost more than they save.
            if (shared || taken.size() < 1024)
                for (const int32_t i : taken)
                    paint(i);
            else
                onAllCores(int32_t(taken.size()), [&](int, int32_t job) { paint(taken[size_t(job)]); });
            for (const int32_t i : taken) {
                present->add(batch[size_t(i)].colour);
                if (batch[size_t(i)].colour == raster::kBlack)
                    turnedBlack(batch[size_t(i)].runs);
            }
            taken.clear();
        };
        picture.detach(); // painted from several threads
        drawMarkers(0, nextMarkers);
        for (int32_t start = 0; start <= cells.Top && !session.abortRequested(); start += kBatch) {
            const int32_t count = std::min(kBatch, cells.Top + 1 - start);
            markers.swap(nextMarkers);
            for (int32_t i = 0; i < count; ++i)
                batch[size_t(i)].marker = markers[size_t(i)];
            shared = false;
            // The next batch's markers are drawn while this one's regions are found.
            const std::function<void()> drawNext = [&] { drawMarkers(start + kBatch, nextMarkers); };
            onAllCores(count, [&](int worker, int32_t i) {
                const int32_t k = start + i;
                Cell &cell = batch[size_t(i)];
                cell.runs.clear();
                cell.firstPixel = SIZE_MAX;
                if (!inPicture(k))
                    return;
                const int X = cells.X[size_t(k)], Y = cells.Y[size_t(k)];
                finders[size_t(worker)].find(blackBits, X, Y, cell.runs);
                cell.colour = sampleRuns(cell.runs, X, Y);
                cell.markerPresent = present->has(cell.marker);
                cell.markerInWindow = cell.markerPresent && inWindow(cell.marker, X, Y);
                for (const raster::Span &span : cell.runs)
                    cell.firstPixel = std::min(cell.firstPixel, size_t(span.y) * size_t(W) + size_t(span.left));
                if (cell.firstPixel != SIZE_MAX) {
                    const uint64_t bit = uint64_t(1) << (cell.firstPixel & 63);
                    if (std::atomic_ref<uint64_t>(claimed[cell.firstPixel >> 6]).fetch_or(bit) & bit)
                        shared = true;
                }
            }, drawNext);
            batchColours.clear();
            bool inOrder = false;
            bool painted = false; // since the start of the batch
            for (int32_t i = 0; i < count; ++i) {
                const int32_t k = start + i;
                if (session.abortRequested())
                    continue;
                session.processEvents();
                if (!inPicture(k))
                    continue;
                const Cell &cell = batch[size_t(i)];
                // A marker already present finds only its own region still when no sampling point
                // of the window has its colour (taken, not yet painted cells are in batchColours).
                const auto alone = [&] {
                    return !(painted ? inWindow(cell.marker, cells.X[size_t(k)], cells.Y[size_t(k)])
                                     : cell.markerInWindow);
                };
                if (!inOrder && cell.marker != raster::kBlack && !batchColours.has(cell.marker) &&
                    (!cell.markerPresent || alone())) {
                    taken.push_back(i);
                    batchColours.add(cell.colour);
                    inOrder = cell.colour == raster::kBlack;
                } else {
                    paintTaken(start);
                    painted = true;
                    const Rgb colour = matchInOrder(k, cell.marker);
                    batchColours.add(colour);
                    inOrder = inOrder || cell.marker == raster::kBlack || colour == raster::kBlack;
                }
                advanceGauge(k);
            }
            paintTaken(start);
            for (int32_t i = 0; i < count; ++i)
                if (const size_t first = batch[size_t(i)].firstPixel; first != SIZE_MAX)
                    claimed[first >> 6] = 0;
        }
    }

    if (ui.checked(QStringLiteral("CBSkipCenter"))) {
        canvas.setBrush(raster::kWhite);
        canvas.floodFill(W / 2, H / 2, raster::kBlack);
        // The cell at the centre is white again: no cell.
        if (record && W > 0 && H > 0)
            if (const int32_t centre = cellMap.at(W / 2, H / 2); centre > 0)
                std::replace(cellMap.labels.begin(), cellMap.labels.end(), centre, 0);
    }
    canvas.setPenColour(raster::kBlack);
    if (!session.VideoRendering)
        session.setGauge(0);

    if (!ui.checked(QStringLiteral("GridShow")) && !sphere) {
        // The blurred values were left out when the grid was to be shown or white at the start.
        stopBlur = session.abortRequested(); // an aborted run stops at its first row below anyway
        if (blurWork.joinable())
            blurWork.join();
        else if (!blurDone && !ui.checked(QStringLiteral("WhiteGrid")))
            startBlur();
        blurDone = true;
        if (blurFailure)
            std::rethrow_exception(blurFailure);
        if (!closeGridLines(session, *gridLines, picture, S, blurValues, record ? &cellMap : nullptr)) {
            cellMap = {};
            discs.clear();
            return;
        }
        if (record && !ui.checked(QStringLiteral("WhiteGrid")))
            joinLinePixels(cellMap);
    }

    if (ui.checked(QStringLiteral("Blending")))
        BlendBackground(session, picture);
    if (ui.checked(QStringLiteral("AutoAlias")))
        AntiAlias(picture, 0, 0, W, H);
    if (ui.checked(QStringLiteral("ApplyShade")))
        TubeShading(session, picture);
    if (ui.checked(QStringLiteral("ApplyMask")))
        ApplyMaskTo(session, picture);

    picture.cropInPlace(0, 0, std::max(0, W - 1), std::max(0, H - 1));
    if (record) {
        // The same trim for the cells.
        const int w = std::max(0, W - 1), h = std::max(0, H - 1);
        for (int y = 0; y < h; ++y)
            std::copy_n(cellMap.labels.begin() + ptrdiff_t(size_t(y) * size_t(W)), w,
                        cellMap.labels.begin() + ptrdiff_t(size_t(y) * size_t(w)));
        cellMap.labels.resize(size_t(w) * size_t(h));
        cellMap.width = w;
        cellMap.height = h;
    }
}

} // namespace tg::pipeline
