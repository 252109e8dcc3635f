#include "raster/PictureEncoders.h"

#include "raster/Parallel.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tg::raster {

namespace {

// Deflate settings. Filtered rows of a line drawing (our grey pictures are nearly always one) are
// long runs of zeros, which run-length matching at the fastest level packs best of all and
// quickest. Colour pictures (mosaics, photographs) need real matches; level 3 gives files about a
// fifth larger than the default level 6 in a third of the time.
struct DeflateSettings
{
    int level;
    int strategy;
};
constexpr DeflateSettings kGreySettings{1, Z_RLE};
constexpr DeflateSettings kColourSettings{3, Z_DEFAULT_STRATEGY};
// Rows are deflated in slices of about this many bytes, shared out among the workers. The slices
// depend only on the picture, so the file is the same whatever the number of threads. Each slice
// starts without the history of the one before, which costs a few bytes.
constexpr size_t kSliceBytes = size_t(1) << 19;
// No chunk may carry more than 2^31 - 1 bytes; ours stay far below.
constexpr size_t kMaxChunkBytes = size_t(1) << 30;

bool allGrey(const Picture &picture)
{
    const size_t n = picture.rowBytes();
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t *p = picture.row(y);
        // No early exit inside a row, so the loop vectorises; most colour pictures fail on the first.
        unsigned differ = 0;
        for (size_t i = 0; i < n; i += 3)
            differ |= unsigned(p[i] ^ p[i + 1]) | unsigned(p[i] ^ p[i + 2]);
        if (differ)
            return false;
    }
    return true;
}

// One row in the file's sample order: grey, or red, green, blue.
void rawRow(const Picture &picture, int y, bool grey, uint8_t *out)
{
    const uint8_t *p = picture.row(y);
    const int w = picture.width();
    if (grey) {
        for (int x = 0; x < w; ++x)
            out[x] = p[size_t(x) * 3];
        return;
    }
    for (int x = 0; x < w; ++x, p += 3, out += 3) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    }
}

unsigned weight(const uint8_t *v, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = v[i];
        sum += b < 128 ? b : 256 - b;
    }
    return sum;
}

uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters one row (bpp bytes a pixel, previous row all zeros for the first) into out, whose first
// byte takes the filter type: the one whose output has the smallest sum of magnitudes, read as
// signed bytes, the usual choice of PNG encoders.
void filterRow(const uint8_t *row, const uint8_t *prev, size_t n, size_t bpp,
               std::array<std::vector<uint8_t>, 5> &work, uint8_t *out)
{
    uint8_t *none = work[0].data();
    uint8_t *sub = work[1].data();
    uint8_t *up = work[2].data();
    uint8_t *avg = work[3].data();
    uint8_t *pae = work[4].data();
    std::memcpy(none, row, n);
    for (size_t i = 0; i < bpp; ++i) {
        sub[i] = row[i];
        up[i] = uint8_t(row[i] - prev[i]);
        avg[i] = uint8_t(row[i] - (prev[i] >> 1));
        pae[i] = uint8_t(row[i] - prev[i]);
    }
    for (size_t i = bpp; i < n; ++i) {
        sub[i] = uint8_t(row[i] - row[i - bpp]);
        up[i] = uint8_t(row[i] - prev[i]);
        avg[i] = uint8_t(row[i] - ((unsigned(row[i - bpp]) + prev[i]) >> 1));
        pae[i] = uint8_t(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
    }
    int best = 0;
    unsigned bestWeight = weight(none, n);
    for (int f = 1; f < 5 && bestWeight > 0; ++f) {
        const unsigned w = weight(work[size_t(f)].data(), n);
        if (w < bestWeight) {
            bestWeight = w;
            best = f;
        }
    }
    out[0] = uint8_t(best);
    std::memcpy(out + 1, work[size_t(best)].data(), n);
}

struct Slice
{
    int firstRow = 0;
    int lastRow = 0;
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t rawBytes = 0;
    bool failed = false;
};

// Filters and deflates rows [firstRow, lastRow) as raw deflate blocks; the last slice ends the
// stream, the others end on a byte boundary so the next slice's blocks follow on directly.
void deflateSlice(const Picture &picture, bool grey, bool last, Slice &slice)
{
    const size_t bpp = grey ? 1 : 3;
    const size_t n = size_t(picture.width()) * bpp;
    std::vector<uint8_t> previous(n, 0), current(n), filtered;
    std::array<std::vector<uint8_t>, 5> work;
    for (auto &w : work)
        w.resize(n);
    if (slice.firstRow > 0)
        rawRow(picture, slice.firstRow - 1, grey, previous.data());

    z_stream z{};
    const DeflateSettings settings = grey ? kGreySettings : kColourSettings;
    if (deflateInit2(&z, settings.level, Z_DEFLATED, -15, 8, settings.strategy) != Z_OK) {
        slice.failed = true;
        return;
    }
    // Rows go to deflate in batches of about 256 KB.
    const int batch = int(std::max<size_t>(1, (size_t(1) << 18) / (n + 1)));
    filtered.resize(size_t(batch) * (n + 1));
    for (int y = slice.firstRow; y < slice.lastRow; y += batch) {
        const int rows = std::min(batch, slice.lastRow - y);
        for (int r = 0; r < rows; ++r) {
            rawRow(picture, y + r, grey, current.data());
            filterRow(current.data(), previous.data(), n, bpp, work, filtered.data() + size_t(r) * (n + 1));
            current.swap(previous);
        }
        const size_t bytes = size_t(rows) * (n + 1);
        slice.adler = adler32_z(slice.adler, filtered.data(), bytes);
        slice.rawBytes += bytes;
        const bool end = y + rows >= slice.lastRow;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = filtered.data();
        z.avail_in = uInt(bytes);
        int rc = Z_OK;
        do {
            const size_t room = deflateBound(&z, uLong(z.avail_in)) + 64;
            const size_t used = slice.deflated.size();
            slice.deflated.resize(used + room);
            z.next_out = slice.deflated.data() + used;
            z.avail_out = uInt(room);
            rc = deflate(&z, flush);
            slice.deflated.resize(used + room - z.avail_out);
            if (rc == Z_STREAM_ERROR) {
                slice.failed = true;
                break;
            }
        } while (z.avail_in > 0 || (flush == Z_FINISH && rc != Z_STREAM_END) ||
                 (flush == Z_SYNC_FLUSH && z.avail_out == 0));
        if (slice.failed)
            break;
    }
    deflateEnd(&z);
}

void put32(QByteArray &out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

struct Span
{
    const uint8_t *data;
    size_t size;
};

// One chunk whose data is the given pieces one after another.
void chunk(QByteArray &out, const char type[4], std::initializer_list<Span> pieces)
{
    size_t size = 0;
    for (const Span &p : pieces)
        size += p.size;
    put32(out, uint32_t(size));
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef *>(type), 4);
    out.append(type, 4);
    for (const Span &p : pieces) {
        if (p.size == 0)
            continue;
        out.append(reinterpret_cast<const char *>(p.data), qsizetype(p.size));
        crc = crc32_z(crc, p.data, p.size);
    }
    put32(out, uint32_t(crc));
}

} // namespace

QByteArray encodePng(const Picture &picture)
{
    if (picture.isEmpty())
        return {};
    const bool grey = allGrey(picture);
    const size_t rowBytes = size_t(picture.width()) * (grey ? 1 : 3) + 1;
    const size_t total = rowBytes * size_t(picture.height());
    const int slices = int(std::clamp<size_t>((total + kSliceBytes - 1) / kSliceBytes, 1, size_t(picture.height())));
    std::vector<Slice> parts(static_cast<size_t>(slices));
    for (int i = 0; i < slices; ++i) {
        parts[size_t(i)].firstRow = int(int64_t(picture.height()) * i / slices);
        parts[size_t(i)].lastRow = int(int64_t(picture.height()) * (i + 1) / slices);
    }
    parallelFor(
        0, slices,
        [&](int first, int last) {
            for (int i = first; i < last; ++i)
                deflateSlice(picture, grey, i == slices - 1, parts[size_t(i)]);
        },
        1);

    uLong adler = 1;
    size_t deflatedBytes = 0;
    for (const Slice &s : parts) {
        if (s.failed)
            return {};
        adler = adler32_combine(adler, s.adler, z_off_t(s.rawBytes));
        deflatedBytes += s.deflated.size();
    }

    QByteArray out;
    out.reserve(qsizetype(deflatedBytes + 64 + 12 * (parts.size() + deflatedBytes / kMaxChunkBytes)));
    out.append("\x89PNG\r\n\x1a\n", 8);
    uint8_t header[13];
    const auto be32 = [](uint8_t *p, uint32_t v) {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    };
    be32(header, uint32_t(picture.width()));
    be32(header + 4, uint32_t(picture.height()));
    header[8] = 8;              // bits a sample
    header[9] = grey ? 0 : 2;   // grey or RGB
    header[10] = 0;             // deflate
    header[11] = 0;             // adaptive filtering
    header[12] = 0;             // no interlace
    chunk(out, "IHDR", {{header, sizeof header}});

    // The image data is one zlib stream (header, the slices' blocks, the Adler-32 of all filtered
    // rows), written as one chunk a slice, longer slices cut into several.
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    uint8_t tail[4];
    be32(tail, uint32_t(adler));
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<uint8_t> &d = parts[i].deflated;
        size_t at = 0;
        do {
            const size_t n = std::min(kMaxChunkBytes, d.size() - at);
            const bool first = i == 0 && at == 0;
            const bool end = i + 1 == parts.size() && at + n == d.size();
            chunk(out, "IDAT",
                  {{zlibHeader, first ? sizeof zlibHeader : 0}, {d.data() + at, n}, {tail, end ? sizeof tail : 0}});
            at += n;
        } while (at < d.size());
    }
    chunk(out, "IEND", {});
    return out;
}

QByteArray encodeBmp(const Picture &picture)
{
    if (picture.isEmpty())
        return {};
    const size_t rowBytes = picture.rowBytes();
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const size_t pixels = stride * size_t(picture.height());
    constexpr size_t kHeaders = 14 + 40;
    if (pixels > 0x7FFFFFFFu - kHeaders)
        return {};
    QByteArray out(qsizetype(kHeaders + pixels), '\0');
    uint8_t *b = reinterpret_cast<uint8_t *>(out.data());
    const auto le32 = [](uint8_t *p, uint32_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(b + 2, uint32_t(kHeaders + pixels));
    le32(b + 10, uint32_t(kHeaders));
    le32(b + 14, 40);
    le32(b + 18, uint32_t(picture.width()));
    le32(b + 22, uint32_t(picture.height()));
    b[26] = 1;  // planes
    b[28] = 24; // bits a pixel
    le32(b + 34, uint32_t(pixels));
    le32(b + 38, 2835); // 72 dots an inch
    le32(b + 42, 2835);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(b + kHeaders + size_t(picture.height() - 1 - y) * stride, picture.row(y), rowBytes);
    return out;
}

} // namespace tg::raster
