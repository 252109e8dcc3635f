#include "raster/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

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

void silent(j_common_ptr) {}

void installErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.emit_message = countWarnings;
    errors.base.output_message = silent;
}

// The decoding proper. Only plain data lives across the jump point: the picture is the caller's.
bool decodeInto(const QByteArray &bytes, Picture &picture)
{
    ErrorManager errors;
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = &errors.base;
    installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !((info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
          (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1)) ||
        info.image_width == 0 || info.image_height == 0 || info.image_width > 65535 || info.image_height > 65535) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || errors.base.num_warnings > 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    try {
        picture.allocate(int(info.output_width), int(info.output_height));
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[8];
        const int first = int(info.output_scanline);
        const int count = std::min<int>(8, int(info.output_height) - first);
        for (int k = 0; k < count; ++k)
            rows[k] = picture.row(first + k);
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            break;
    }
    const bool whole = info.output_scanline == info.output_height;
    if (whole)
        jpeg_finish_decompress(&info);
    const bool sound = whole && errors.base.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return sound;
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
}

bool encodeInto(const Picture &picture, int quality, ByteArrayDestination &destination)
{
    ErrorManager errors;
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = &errors.base;
    installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.base.init_destination = startOutput;
    destination.base.empty_output_buffer = flushOutput;
    destination.base.term_destination = endOutput;
    info.dest = &destination.base;
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    // As Qt writes it: 96 dots per inch, the quality on the baseline tables, no other options.
    info.density_unit = 1;
    info.X_density = 96;
    info.Y_density = 96;
    jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[8];
        const int first = int(info.next_scanline);
        const int count = std::min<int>(8, int(info.image_height) - first);
        for (int k = 0; k < count; ++k)
            rows[k] = const_cast<JSAMPROW>(picture.row(first + k));
        jpeg_write_scanlines(&info, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return !destination.failed;
}

} // namespace

std::optional<Picture> decodeSound(const QByteArray &bytes)
{
    Picture picture;
    if (!decodeInto(bytes, picture))
        return std::nullopt;
    return picture;
}

QByteArray encode(const Picture &picture, int quality)
{
    if (picture.isEmpty())
        return {};
    QByteArray bytes;
    auto destination = std::make_unique<ByteArrayDestination>();
    destination->bytes = &bytes;
    destination->failed = false;
    if (!encodeInto(picture, quality, *destination))
        return {};
    return bytes;
}

} // namespace tg::raster::jpeg
