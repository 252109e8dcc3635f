#include "raster/Jpeg.h"

#include "raster/Parallel.h"
#include "raster/PictureFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it; jpegint.h gives the coder's entry points.
#include <jpeglib.h>
#include <jpegint.h>

namespace tg::raster::jpeg {

namespace {

// The decoder's errors jump back to the call; its warnings are counted, never printed.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void countWarnings(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void silent(j_common_ptr)
{
}

void installErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.emit_message = countWarnings;
    errors.base.output_message = silent;
}

// One decompressor, set up as Qt's reader sets it up.
struct Decoder
{
    ErrorManager errors;
    jpeg_decompress_struct info;
    bool created = false;

    Decoder() { std::memset(&info, 0, sizeof info); }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// Reads the header and starts decoding: false for what this decoder leaves to the general reader.
// Only plain data lives across the jump point.
bool start(Decoder &d, const QByteArray &bytes)
{
    d.info.err = &d.errors.base;
    installErrors(d.errors);
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_decompress_struct &info = d.info;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !((info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
          (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1)) ||
        info.image_width == 0 || info.image_height == 0 || info.image_width > 65535 ||
        info.image_height > 65535)
        return false;
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    return info.output_components == 3 && d.errors.base.num_warnings == 0;
}

// Decodes the rows [first, last) into the picture, passing over the rows before `first`; at the
// picture's end it also reads the end of the file. False on an error or a warning.
bool readRows(Decoder &d, Picture &picture, int first, int last)
{
    jpeg_decompress_struct &info = d.info;
    if (setjmp(d.errors.jump))
        return false;
    if (first > 0 && int(jpeg_skip_scanlines(&info, JDIMENSION(first))) != first)
        return false;
    while (int(info.output_scanline) < last) {
        JSAMPROW rows[8];
        const int at = int(info.output_scanline);
        const int count = std::min(8, last - at);
        for (int k = 0; k < count; ++k)
            rows[k] = picture.row(at + k);
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            return false;
    }
    if (last == int(info.output_height))
        jpeg_finish_decompress(&info);
    return d.errors.base.num_warnings == 0;
}

// Where each band of rows starts, so the bands take about as long: a band passes over the rows before
// it, which costs about two fifths of decoding them.
std::vector<int> bandStarts(int height, int bands)
{
    constexpr double kPassOver = 0.4;
    std::vector<double> rows;
    double at = 0;
    for (int b = 0; b < bands; ++b) {
        rows.push_back(std::max(0.05, 1 - kPassOver * at));
        at += rows.back();
    }
    std::vector<int> starts;
    double sum = 0;
    for (const double r : rows) {
        starts.push_back(int(height * sum / at));
        sum += r;
    }
    starts.push_back(height);
    return starts;
}

// The decoding proper. A big picture is decoded in bands of rows at once, each by its own decoder,
// which passes over the rows before its band (reading the coded data, without the transforms).
bool decodeInto(const QByteArray &bytes, Picture &picture, int bands)
{
    Decoder first;
    if (!start(first, bytes))
        return false;
    const int width = int(first.info.output_width);
    const int height = int(first.info.output_height);
    // The caller checked the size the header claims; a decoder that reads another never allocates
    // past the budget.
    if (int64_t(width) * height > kMaxPicturePixels)
        return false;
    picture.allocate(width, height);
    if (bands <= 0) // a band per core for a picture big enough to be worth it
        bands = int64_t(width) * height >= (int64_t(1) << 20) ? workerCount() : 1;
    bands = std::clamp(bands, 1, height);
    if (bands == 1)
        return readRows(first, picture, 0, height);
    const std::vector<int> starts = bandStarts(height, bands);
    std::vector<char> sound(static_cast<size_t>(bands), 0);
    parallelFor(
        0, bands,
        [&](int firstBand, int lastBand) {
            for (int b = firstBand; b < lastBand; ++b) {
                if (b == 0) {
                    sound[0] = readRows(first, picture, 0, starts[1]);
                    continue;
                }
                Decoder own;
                sound[size_t(b)] = start(own, bytes) && int(own.info.output_width) == width &&
                                   int(own.info.output_height) == height &&
                                   readRows(own, picture, starts[size_t(b)], starts[size_t(b) + 1]);
            }
        },
        1);
    return std::count(sound.begin(), sound.end(), 0) == 0;
}

// The encoder's output, appended to a byte array a buffer at a time: no second copy of the whole
// file, as libjpeg's own memory destination and a copy from it would make.
struct ByteArrayDestination
{
    jpeg_destination_mgr base;
    QByteArray *bytes;
    bool failed;
    unsigned char buffer[64 * 1024];
};

void startOutput(j_compress_ptr info)
{
    auto *d = reinterpret_cast<ByteArrayDestination *>(info->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = sizeof d->buffer;
}

void appendOutput(ByteArrayDestination *d, size_t count)
{
    if (d->failed)
        return;
    try {
        d->bytes->append(reinterpret_cast<const char *>(d->buffer), qsizetype(count));
    } catch (...) {
        // No exception may cross libjpeg: the rest is encoded into the void and the call fails.
        d->failed = true;
    }
}

boolean flushOutput(j_compress_ptr info)
{
    auto *d = reinterpret_cast<ByteArrayDestination *>(info->dest);
    appendOutput(d, sizeof d->buffer);
    startOutput(info);
    return TRUE;
}

void endOutput(j_compress_ptr info)
{
    auto *d = reinterpret_cast<ByteArrayDestination *>(info->dest);
    appendOutput(d, sizeof d->buffer - d->base.free_in_buffer);
    startOutput(info);
}

// How many bytes the encoder has written so far.
qsizetype written(const ByteArrayDestination &d)
{
    return d.bytes->size() + qsizetype(sizeof d.buffer - d.base.free_in_buffer);
}

// The settings of every compressor of one picture: as Qt writes it, 96 dots per inch, the quality
// on the baseline tables, no other options.
void configure(jpeg_compress_struct &info, int width, int height, int quality)
{
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    info.density_unit = 1;
    info.X_density = 96;
    info.Y_density = 96;
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
}

// One compressor, writing into a byte array with the settings above.
struct Compressor
{
    ErrorManager errors;
    jpeg_compress_struct info;
    std::unique_ptr<ByteArrayDestination> destination = std::make_unique<ByteArrayDestination>();
    bool created = false;

    explicit Compressor(QByteArray &out)
    {
        std::memset(&info, 0, sizeof info);
        destination->bytes = &out;
        destination->failed = false;
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

// Creates the compressor for a picture of the size; false on an error. Only plain data lives across
// the jump point, here and in every function below that calls libjpeg.
bool create(Compressor &c, int width, int height, int quality)
{
    c.info.err = &c.errors.base;
    installErrors(c.errors);
    if (setjmp(c.errors.jump))
        return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    c.destination->base.init_destination = startOutput;
    c.destination->base.empty_output_buffer = flushOutput;
    c.destination->base.term_destination = endOutput;
    c.info.dest = &c.destination->base;
    configure(c.info, width, height, quality);
    return true;
}

// Gives the compressor the rows [first, first + count) of the picture.
void writeRows(jpeg_compress_struct &info, const Picture &picture, int first, int count)
{
    while (int(info.next_scanline) < count) {
        JSAMPROW rows[16];
        const int done = int(info.next_scanline);
        const int now = std::min(16, count - done);
        for (int k = 0; k < now; ++k)
            rows[k] = const_cast<JSAMPROW>(picture.row(first + done + k));
        jpeg_write_scanlines(&info, rows, JDIMENSION(now));
    }
}

// The whole picture by one compressor.
bool encodeInto(const Picture &picture, int quality, QByteArray &file)
{
    Compressor c(file);
    if (!create(c, picture.width(), picture.height(), quality))
        return false;
    if (setjmp(c.errors.jump))
        return false;
    jpeg_start_compress(&c.info, TRUE);
    writeRows(c.info, picture, 0, picture.height());
    jpeg_finish_compress(&c.info);
    return !c.destination->failed;
}

// A big picture is coded in bands of whole MCU rows at once, each by its own compressor on its own
// thread, and their bits are joined into the stream one compressor would write for the whole picture.
// Two things differ between a band's own stream and its part of the whole one: its first MCU's DCs
// follow the band before, and it starts and ends wherever that band's bits end, not on a byte. So
// each band (after the first) holds its first MCU back, to be coded when the bands are joined, and its
// coder is started from that MCU's DCs by a flat MCU (DCs only) whose bits are dropped; and each band
// ends with a flat MCU whose known bits mark where the band's own bits end, before the coder's
// padding. The tables give every coefficient exactly one code, so the bytes are the same.

// The natural (row by row) index of each coefficient in the order they are coded.
constexpr std::array<uint8_t, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The code of each symbol of a Huffman table, built as the standard builds it from the code lengths.
struct Codes
{
    std::array<uint32_t, 256> code{};
    std::array<uint8_t, 256> size{};
};

Codes codesOf(const JHUFF_TBL &table)
{
    Codes codes;
    uint32_t code = 0;
    int symbol = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.bits[length] && symbol < 256; ++i, ++symbol) {
            codes.code[table.huffval[symbol]] = code++;
            codes.size[table.huffval[symbol]] = uint8_t(length);
        }
        code <<= 1;
    }
    return codes;
}

// Coded bits in order, without the zero bytes that follow each 0xFF in the file (added when the
// bytes are final). The bytes may start with the file's markers. It reports running out of memory
// instead of throwing.
class Bits
{
public:
    Bits() = default;
    // The first `count` bits of the bytes.
    Bits(QByteArray bytes, size_t count)
        : m_bytes(std::move(bytes)), m_size(count / 8), m_pending(int(count % 8))
    {
        if (m_pending > 0)
            m_acc = uint8_t(m_bytes[qsizetype(m_size)]) >> (8 - m_pending);
    }

    // Room for `more` bytes more; false when there is no memory for them.
    bool reserve(size_t more)
    {
        if (size_t(m_bytes.size()) - m_size >= more)
            return true;
        try {
            m_bytes.resize(
                qsizetype(std::max(size_t(m_bytes.size()) * 2, m_size + more + (size_t(1) << 16))));
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }

    // Puts bits after these with the state held in registers, then takes it back; room for what
    // is put must be reserved.
    struct Writer
    {
        uint8_t *out;
        uint64_t acc;
        int pending;

        // Up to 32 bits, the first one highest. The pending bits are stored eight bytes at a time,
        // whole or not, without a branch: the bytes not yet whole are stored again by the next put.
        void put(uint32_t bits, int count)
        {
            acc = (acc << count) | bits;
            pending += count;
            const uint64_t word = __builtin_bswap64((acc << 1) << (63 - pending));
            std::memcpy(out, &word, sizeof word);
            out += pending >> 3;
            pending &= 7;
        }
    };
    Writer writer() { return {data() + m_size, m_acc, m_pending}; }
    void take(const Writer &writer)
    {
        m_size = size_t(writer.out - data());
        m_acc = writer.acc;
        m_pending = writer.pending;
    }

    void put(uint32_t bits, int count)
    {
        Writer w = writer();
        w.put(bits, count);
        take(w);
    }

    // Appends `count` bits of `from`, starting at its bit `first`; `from` must have eight bytes more
    // to read past its last bit. False when there is no memory.
    bool append(const uint8_t *from, size_t first, size_t count)
    {
        if (!reserve(count / 8 + 16))
            return false;
        Writer w = writer();
        const auto bitsAt = [&](size_t at, int n) { // n <= 32
            uint64_t word;
            std::memcpy(&word, from + at / 8, sizeof word);
            return uint32_t((__builtin_bswap64(word) << (at % 8)) >> (64 - n));
        };
        // Up to the source's next byte, then whole bytes, eight at a time, then the bits left.
        const int lead = int(std::min<size_t>((8 - first % 8) % 8, count));
        if (lead > 0)
            w.put(bitsAt(first, lead), lead);
        const uint8_t *bytes = from + (first + size_t(lead)) / 8;
        const size_t whole = (count - size_t(lead)) / 8;
        if (w.pending == 0) {
            std::memcpy(w.out, bytes, whole);
            w.out += whole;
        } else {
            const int shift = w.pending;
            uint64_t carry = w.acc & ((uint64_t(1) << shift) - 1);
            size_t i = 0;
            for (; i + 8 <= whole; i += 8) {
                uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                word = __builtin_bswap64(word);
                const uint64_t out = __builtin_bswap64((carry << (64 - shift)) | (word >> shift));
                std::memcpy(w.out, &out, sizeof out);
                w.out += sizeof out;
                carry = word & ((uint64_t(1) << shift) - 1);
            }
            w.acc = carry;
            for (; i < whole; ++i)
                w.put(bytes[i], 8);
        }
        const int tail = int((count - size_t(lead)) % 8);
        if (tail > 0)
            w.put(bitsAt(first + size_t(lead) + whole * 8, tail), tail);
        take(w);
        return true;
    }

    size_t bitCount() const { return m_size * 8 + size_t(m_pending); }
    bool bit(size_t index) const
    {
        if (index < m_size * 8)
            return (uint8_t(m_bytes[qsizetype(index / 8)]) >> (7 - index % 8)) & 1;
        return (m_acc >> (m_pending - 1 - int(index - m_size * 8))) & 1;
    }

    // Fills the last byte with ones, as the stream's end asks, puts a zero byte after each 0xFF from
    // byte `from` on, and gives the bytes up, with the end of picture after them. Empty when there is
    // no memory.
    QByteArray finish(size_t from)
    {
        if (!reserve(8))
            return {};
        if (m_pending > 0)
            put((1u << (8 - m_pending)) - 1, 8 - m_pending);
        uint8_t *const bytes = data();
        size_t stuffed = 0;
        for (const uint8_t *at = bytes + from, *end = bytes + m_size;
             (at = static_cast<const uint8_t *>(std::memchr(at, 0xFF, size_t(end - at)))) != nullptr; ++at)
            ++stuffed;
        if (!reserve(stuffed + 2))
            return {};
        // From the end, each run after a 0xFF moves up by the zeros still to come before it.
        uint8_t *const moved = data();
        size_t end = m_size; // of the bytes not moved yet, which end with the 0xFF found last
        size_t searched = m_size;
        for (size_t zeros = stuffed; zeros > 0; --zeros) {
            const auto *ff = static_cast<const uint8_t *>(memrchr(moved + from, 0xFF, searched - from));
            const size_t after = size_t(ff - moved) + 1;
            std::memmove(moved + after + zeros, moved + after, end - after);
            moved[after + zeros - 1] = 0;
            end = after;
            searched = after - 1;
        }
        m_size += stuffed;
        moved[m_size++] = 0xFF; // the end of the picture
        moved[m_size++] = 0xD9;
        m_bytes.truncate(qsizetype(m_size));
        return std::move(m_bytes);
    }

private:
    uint8_t *data() { return reinterpret_cast<uint8_t *>(m_bytes.data()); }

    QByteArray m_bytes; // its size is the room; the first m_size bytes are written
    size_t m_size = 0;
    uint64_t m_acc = 0; // the low m_pending bits are pending
    int m_pending = 0;
};

// The most one MCU can take coded: ten blocks of a DC and 63 AC codes of at most 27 bits each.
constexpr size_t kMostBytesOfMcu = C_MAX_BLOCKS_IN_MCU * (64 * 27 / 8 + 8) + 8;

// Which table codes each block of an MCU: the same for every band.
struct McuLayout
{
    int blocks = 0;
    std::array<int, C_MAX_BLOCKS_IN_MCU> component{}; // its index in the scan
    std::array<const Codes *, MAX_COMPS_IN_SCAN> dc{};
    std::array<const Codes *, MAX_COMPS_IN_SCAN> ac{};
};

// The value's bits as coded: its length, and for a negative value its ones' complement in that length.
uint32_t codedValue(int v, int &length)
{
    const unsigned magnitude = unsigned(v < 0 ? -v : v);
    length = int(std::bit_width(magnitude));
    return uint32_t(v < 0 ? v - 1 : v) & ((1u << length) - 1);
}

// One block: the DC as the difference from the component's last one, then the AC run by run.
void codeBlock(Bits::Writer &bits, const JCOEF *block, int &lastDc, const Codes &dc, const Codes &ac)
{
    int length = 0;
    const uint32_t diff = codedValue(block[0] - lastDc, length);
    lastDc = block[0];
    bits.put((dc.code[size_t(length)] << length) | diff, dc.size[size_t(length)] + length);

    int last = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = block[kZigzag[size_t(k)]];
        if (v == 0)
            continue;
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            bits.put(ac.code[0xF0], ac.size[0xF0]);
        const uint32_t valueBits = codedValue(v, length);
        const size_t symbol = size_t((run << 4) | length);
        bits.put((ac.code[symbol] << length) | valueBits, ac.size[symbol] + length);
        last = k;
    }
    if (last != 63)
        bits.put(ac.code[0], ac.size[0]); // end of block
}

void codeMcu(const McuLayout &layout, Bits &bits, const JBLOCK *const *blocks,
             std::array<int, MAX_COMPS_IN_SCAN> &lastDc)
{
    Bits::Writer writer = bits.writer();
    for (int b = 0; b < layout.blocks; ++b) {
        const int c = layout.component[size_t(b)];
        codeBlock(writer, *blocks[b], lastDc[size_t(c)], *layout.dc[size_t(c)], *layout.ac[size_t(c)]);
    }
    bits.take(writer);
}

// An MCU of the given DCs and no AC.
struct FlatMcu
{
    std::array<JBLOCK, C_MAX_BLOCKS_IN_MCU> blocks{};
    std::array<JBLOCKROW, C_MAX_BLOCKS_IN_MCU> rows{};
    FlatMcu(const McuLayout &layout, const std::array<int, MAX_COMPS_IN_SCAN> &dc)
    {
        for (int b = 0; b < layout.blocks; ++b) {
            blocks[size_t(b)][0] = JCOEF(dc[size_t(layout.component[size_t(b)])]);
            rows[size_t(b)] = &blocks[size_t(b)];
        }
    }
    // Its bits, coded after the given DCs.
    bool codeInto(const McuLayout &layout, Bits &bits, std::array<int, MAX_COMPS_IN_SCAN> lastDc) const
    {
        std::array<const JBLOCK *, C_MAX_BLOCKS_IN_MCU> each{};
        for (int b = 0; b < layout.blocks; ++b)
            each[size_t(b)] = &blocks[size_t(b)];
        if (!bits.reserve(kMostBytesOfMcu))
            return false;
        codeMcu(layout, bits, each.data(), lastDc);
        return true;
    }
};

// One band of rows, coded by its own compressor.
struct Band
{
    const McuLayout *layout = nullptr;
    boolean (*libjpegCode)(j_compress_ptr, JBLOCKROW *) = nullptr;
    ByteArrayDestination *destination = nullptr; // its compressor's, while that codes it
    QByteArray bytes; // all the compressor wrote: its markers, then the coded MCUs
    qsizetype markersEnd = -1;
    bool holdFirst = false; // true for every band but the first
    std::array<JBLOCK, C_MAX_BLOCKS_IN_MCU> held{};
    std::array<int, MAX_COMPS_IN_SCAN> heldDc{}; // each component's last DC in the held MCU
    std::array<int, MAX_COMPS_IN_SCAN> lastDc{}; // each component's last DC so far
    // The band's own bits once it is coded: the bits [from, from + count) of `bytes`.
    size_t from = 0;
    size_t count = 0;
};

boolean codeMcuOfBand(j_compress_ptr info, JBLOCKROW *data)
{
    Band &band = *static_cast<Band *>(info->client_data);
    const McuLayout &layout = *band.layout;
    if (band.markersEnd < 0)
        band.markersEnd = written(*band.destination);
    for (int b = 0; b < layout.blocks; ++b)
        band.lastDc[size_t(layout.component[size_t(b)])] = data[b][0][0];
    if (!band.holdFirst)
        return band.libjpegCode(info, data);
    band.holdFirst = false;
    for (int b = 0; b < layout.blocks; ++b)
        std::memcpy(band.held[size_t(b)], data[b][0], sizeof(JBLOCK));
    band.heldDc = band.lastDc;
    FlatMcu start(layout, band.heldDc);
    return band.libjpegCode(info, start.rows.data());
}

// Codes the rows [first, last) of the picture into the band, as the part of the whole picture's
// stream from its MCU row at `first`. The compressor sees the picture from `first` to its end, so the
// first band's markers say the picture's height, and the last band pads the bottom as one compressor
// would.
bool codeBand(const Picture &picture, int quality, int first, int last, Band &band)
{
    Compressor c(band.bytes);
    band.destination = c.destination.get();
    if (!create(c, picture.width(), picture.height() - first, quality))
        return false;
    if (setjmp(c.errors.jump))
        return false;
    jpeg_compress_struct &info = c.info;
    info.client_data = &band;
    jpeg_start_compress(&info, TRUE);
    const McuLayout &layout = *band.layout;
    bool sameLayout = info.blocks_in_MCU == layout.blocks && info.comps_in_scan == info.num_components &&
                      info.restart_interval == 0;
    for (int b = 0; sameLayout && b < layout.blocks; ++b)
        sameLayout = info.MCU_membership[b] == layout.component[size_t(b)];
    if (!sameLayout)
        return false;
    // The coder was readied by the start; from here its MCUs pass through the band first.
    band.libjpegCode = info.entropy->encode_mcu;
    info.entropy->encode_mcu = codeMcuOfBand;
    writeRows(info, picture, first, last - first);
    const FlatMcu end(layout, band.lastDc);
    const bool ended =
        band.markersEnd >= 0 && band.libjpegCode(&info, const_cast<JBLOCKROW *>(end.rows.data()));
    // The coder's own end: its last bits, and ones to fill the byte.
    info.entropy->finish_pass(&info);
    endOutput(&info);
    return ended && !c.destination->failed;
}

// Takes out the zero byte after each 0xFF from byte `from` on, in place, and adds eight zero bytes to
// read past the end. False when the data holds a marker.
bool unstuff(QByteArray &bytes, qsizetype from)
{
    auto *const data = reinterpret_cast<uint8_t *>(bytes.data());
    const uint8_t *at = data + from;
    const uint8_t *const end = data + bytes.size();
    uint8_t *out = data + from;
    while (at < end) {
        const auto *ff = static_cast<const uint8_t *>(std::memchr(at, 0xFF, size_t(end - at)));
        const uint8_t *const runEnd = ff == nullptr ? end : ff + 1;
        std::memmove(out, at, size_t(runEnd - at));
        out += runEnd - at;
        if (ff == nullptr)
            break;
        if (ff + 1 == end || ff[1] != 0)
            return false;
        at = ff + 2;
    }
    bytes.truncate(qsizetype(out - data));
    bytes.append(8, '\0');
    return true;
}

// Whether the bits from bit `first` of `bytes` are `expected`'s.
bool bitsAre(const QByteArray &bytes, size_t first, const Bits &expected)
{
    for (size_t i = 0; i < expected.bitCount(); ++i)
        if (bool((uint8_t(bytes[qsizetype((first + i) / 8)]) >> (7 - (first + i) % 8)) & 1) !=
            expected.bit(i))
            return false;
    return true;
}

// The tables and MCU shape the compressors will use, from one that is set up and dropped.
struct Plan
{
    std::array<Codes, NUM_HUFF_TBLS> dc;
    std::array<Codes, NUM_HUFF_TBLS> ac;
    McuLayout layout;
    int mcuHeight = 8;
};

bool planFor(const Picture &picture, int quality, Plan &plan)
{
    QByteArray nothing;
    Compressor c(nothing);
    if (!create(c, picture.width(), picture.height(), quality))
        return false;
    const jpeg_compress_struct &info = c.info;
    bool sound = info.num_components <= MAX_COMPS_IN_SCAN;
    int blocks = 0;
    for (int c = 0; sound && c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        plan.mcuHeight = std::max(plan.mcuHeight, DCTSIZE * component.v_samp_factor);
        const JHUFF_TBL *dc = info.dc_huff_tbl_ptrs[component.dc_tbl_no];
        const JHUFF_TBL *ac = info.ac_huff_tbl_ptrs[component.ac_tbl_no];
        sound = dc != nullptr && ac != nullptr &&
                blocks + component.h_samp_factor * component.v_samp_factor <= C_MAX_BLOCKS_IN_MCU;
        if (!sound)
            break;
        plan.dc[size_t(component.dc_tbl_no)] = codesOf(*dc);
        plan.ac[size_t(component.ac_tbl_no)] = codesOf(*ac);
        plan.layout.dc[size_t(c)] = &plan.dc[size_t(component.dc_tbl_no)];
        plan.layout.ac[size_t(c)] = &plan.ac[size_t(component.ac_tbl_no)];
        // An interleaved scan takes a component's blocks of an MCU one after another, row by row.
        for (int b = 0; b < component.h_samp_factor * component.v_samp_factor; ++b)
            plan.layout.component[size_t(blocks++)] = c;
    }
    plan.layout.blocks = blocks;
    // One scan of all components, no restart markers: what the coder below writes.
    sound = sound && info.num_scans == 0 && info.restart_interval == 0 && info.restart_in_rows == 0 &&
            !info.optimize_coding && !info.arith_code && info.num_components > 1;
    return sound;
}

// Finds the band's own bits in what its compressor wrote: after the flat MCU that started it (all
// but the first band), before the one that ended it and the ones that fill its last byte. Keeps the
// markers. False when the bits are not where they must be.
bool ownBits(Band &band, bool first)
{
    const McuLayout &layout = *band.layout;
    if (!unstuff(band.bytes, band.markersEnd))
        return false;
    // The flat MCUs' bits, coded here as the band's coder coded them.
    Bits start, end;
    if (!first && !FlatMcu(layout, band.heldDc).codeInto(layout, start, {}))
        return false;
    if (!FlatMcu(layout, band.lastDc).codeInto(layout, end, band.lastDc))
        return false;
    // The ones after the end MCU: its own last bit must be a zero to tell where they start.
    const QByteArray &bytes = band.bytes;
    const size_t markers = size_t(band.markersEnd) * 8;
    const size_t whole = size_t(bytes.size() - 8) * 8;
    size_t ones = 0;
    while (ones < 8 && markers + ones < whole &&
           ((uint8_t(bytes[qsizetype((whole - ones - 1) / 8)]) >> (ones % 8)) & 1))
        ++ones;
    const size_t total = whole - ones;
    if (ones == 8 || end.bitCount() == 0 || end.bit(end.bitCount() - 1) ||
        total < markers + start.bitCount() + end.bitCount() || !bitsAre(bytes, markers, start) ||
        !bitsAre(bytes, total - end.bitCount(), end))
        return false;
    band.from = markers + start.bitCount();
    band.count = total - band.from - end.bitCount();
    return true;
}

// The picture coded in bands; nullopt when the bands cannot be joined (the caller then codes it whole).
std::optional<QByteArray> encodeInBands(const Picture &picture, int quality, int bands)
{
    Plan plan;
    if (!planFor(picture, quality, plan))
        return std::nullopt;
    const McuLayout &layout = plan.layout;
    const int mcuRows = (picture.height() + plan.mcuHeight - 1) / plan.mcuHeight;
    bands = std::clamp(bands, 1, mcuRows);
    std::vector<Band> coded(static_cast<size_t>(bands));
    std::vector<char> sound(static_cast<size_t>(bands), 0);
    // Room for a quarter of the raw pixels, more than most pictures need even at quality 100: the
    // bands' bytes then grow without copies, and the first band's take the others' without moving.
    // Room never written costs no memory.
    const qsizetype room = qsizetype(int64_t(picture.width()) * picture.height() * 3 / 4);
    try {
        coded[0].bytes.reserve(room);
        for (size_t b = 1; b < coded.size(); ++b)
            coded[b].bytes.reserve(room / bands);
    } catch (const std::bad_alloc &) {
        // Only room ahead: without it the bytes grow as they come.
    }
    parallelFor(
        0, bands,
        [&](int firstBand, int lastBand) {
            for (int b = firstBand; b < lastBand; ++b) {
                Band &band = coded[size_t(b)];
                band.layout = &layout;
                band.holdFirst = b > 0;
                const int first = int(int64_t(mcuRows) * b / bands) * plan.mcuHeight;
                const int last =
                    std::min(picture.height(), int(int64_t(mcuRows) * (b + 1) / bands) * plan.mcuHeight);
                sound[size_t(b)] = codeBand(picture, quality, first, last, band) && ownBits(band, b == 0);
            }
        },
        1);
    if (std::count(sound.begin(), sound.end(), 0) > 0)
        return std::nullopt;

    // The file is built in place, on the first band's markers and bits; each band after it is let go
    // once joined.
    const size_t markers = size_t(coded[0].markersEnd);
    Bits joined(std::move(coded[0].bytes), coded[0].from + coded[0].count);
    for (size_t b = 1; b < coded.size(); ++b) {
        Band &band = coded[b];
        // The held MCU, after the band before's last DCs.
        std::array<const JBLOCK *, C_MAX_BLOCKS_IN_MCU> held{};
        for (int k = 0; k < layout.blocks; ++k)
            held[size_t(k)] = &band.held[size_t(k)];
        std::array<int, MAX_COMPS_IN_SCAN> lastDc = coded[b - 1].lastDc;
        if (!joined.reserve(kMostBytesOfMcu))
            return std::nullopt;
        codeMcu(layout, joined, held.data(), lastDc);
        if (!joined.append(reinterpret_cast<const uint8_t *>(band.bytes.constData()), band.from, band.count))
            return std::nullopt;
        band.bytes = QByteArray();
    }
    QByteArray file = joined.finish(markers);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

} // namespace

std::optional<Picture> decodeSound(const QByteArray &bytes, int bands)
{
    Picture picture;
    if (!decodeInto(bytes, picture, bands))
        return std::nullopt;
    return picture;
}

QByteArray encode(const Picture &picture, int quality, int bands)
{
    if (picture.isEmpty())
        return {};
    if (bands <= 0) // a band per core for a picture big enough to be worth it
        bands = int64_t(picture.width()) * picture.height() >= (int64_t(1) << 20) ? workerCount() : 1;
    try {
        if (bands > 1)
            if (std::optional<QByteArray> file = encodeInBands(picture, quality, bands))
                return *std::move(file);
        QByteArray file;
        if (!encodeInto(picture, quality, file))
            return {};
        return file;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace tg::raster::jpeg
