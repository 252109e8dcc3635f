/*
 * Builds small EMF and WMF files with libuemf's writer and finds records in the bytes, so tests
 * can then patch a field with putLe32 or putLe16. Each builder owns a record track and a handle
 * table. The constructor starts the file and writes its header, and add appends a record made by a
 * libuemf *_set function. Helpers such as brush or font create an object in the handle table and
 * select it by the index it was given. finish appends the end-of-file record, writes the file and
 * returns its bytes. emfRecordAt and wmfRecordAt walk the records by their stored sizes.
 */
#pragma once

// Metafiles written with libuemf's own writer, for the reader tests and the batch renderer tests.

#include "raster/Picture.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <uemf.h>
#include <uwmf.h>
#include <vector>

namespace tg::test {

inline U_RECTL rectl(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return U_RECTL{l, t, r, b};
}

inline U_POINTL pointl(int32_t x, int32_t y)
{
    return U_POINTL{x, y};
}

inline U_POINT16 point16(int16_t x, int16_t y)
{
    return U_POINT16{x, y};
}

// colorref3_set takes the three channels in red, green, blue order, as a raster::Rgb holds them.
inline U_COLORREF colorref(raster::Rgb c)
{
    return colorref3_set(c.r, c.g, c.b);
}

inline QByteArray readWhole(const QString &path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened, so a failed write shows up as an empty
    // result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A 2 x 2 bitmap, 24 bits, stored bottom-up: top row red, green; bottom row blue, yellow.
struct QuadBitmap
{
    QuadBitmap()
    {
        // A header for a 2 x 2 picture with one plane, 24 bits per pixel, uncompressed, the
        // remaining fields zero, and no colour table.
        info = bitmapinfo_set(bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 0, 0, 0, 0, 0), nullptr);
        // Rows are padded to four bytes; pixels are blue, green, red.
        const uint8_t rows[16] = {255, 0, 0,   0, 255, 255, 0, 0, /* bottom: blue, yellow */
                                  0,   0, 255, 0, 255, 0,   0, 0 /* top: red, green */};
        // 16 bytes is two rows of 8: six pixel bytes plus two of padding each.
        std::memcpy(pixels, rows, sizeof rows);
    }
    // info is the block from bitmapinfo_set and is released with std::free.
    ~QuadBitmap() { std::free(info); }
    QuadBitmap(const QuadBitmap &) = delete;
    QuadBitmap &operator=(const QuadBitmap &) = delete;

    PU_BITMAPINFO info = nullptr;
    char pixels[16];
};

/**
 * An EMF of w x h pixels: the frame is w x h quarter millimetres on a reference
 * device of 4 pixels per millimetre. Records go through emf_append; finish()
 * writes the file with emf_finish and returns its bytes.
 */
class EmfBuilder
{
public:
    EmfBuilder(const QString &scratchPath, int w, int h) : m_path(scratchPath)
    {
        EXPECT_EQ(emf_start(QFile::encodeName(scratchPath).constData(), 4096, 4096, &m_track), 0);
        EXPECT_EQ(emf_htable_create(128, 128, &m_handles), 0);
        // Bounds are inclusive pixels, w - 1 by h - 1. The frame is in hundredths of a millimetre,
        // with 25 per pixel at 4 pixels per millimetre; for example, w = 100 gives a frame of
        // 2500, or 25 mm. The reference device is 1000 pixels over 250 mm.
        add(U_EMRHEADER_set(rectl(0, 0, w - 1, h - 1), rectl(0, 0, w * 25, h * 25), nullptr, 0, nullptr,
                            U_SIZEL{1000, 1000}, U_SIZEL{250, 250}, 0));
    }
    ~EmfBuilder()
    {
        if (m_track)
            emf_free(&m_track);
        if (m_handles)
            emf_htable_free(&m_handles);
    }
    EmfBuilder(const EmfBuilder &) = delete;
    EmfBuilder &operator=(const EmfBuilder &) = delete;

    // A null record counts as a test failure and is skipped rather than appended.
    EmfBuilder &add(char *record)
    {
        EXPECT_NE(record, nullptr);
        if (record)
            emf_append(reinterpret_cast<U_ENHMETARECORD *>(record), m_track, 1);
        return *this;
    }
    EMFHANDLES *handles() { return m_handles; }

    /// Creates a solid brush and selects it.
    EmfBuilder &brush(raster::Rgb c)
    {
        uint32_t index = 0;
        // createbrushindirect_set stores the slot it took in m_handles into index, and
        // selectobject_set selects that same slot.
        add(createbrushindirect_set(&index, m_handles, logbrush_set(U_BS_SOLID, colorref(c), 0)));
        return add(selectobject_set(index, m_handles));
    }
    EmfBuilder &pen(raster::Rgb c, int width)
    {
        uint32_t index = 0;
        add(createpen_set(&index, m_handles, logpen_set(U_PS_SOLID, U_POINT{width, width}, colorref(c))));
        return add(selectobject_set(index, m_handles));
    }
    // The null pen is a stock object, so it needs no slot in the handle table.
    EmfBuilder &nullPen() { return add(U_EMRSELECTOBJECT_set(U_NULL_PEN)); }
    EmfBuilder &font(int height, const char *face = "Arial")
    {
        // U_Utf8ToUtf16le allocates the UTF-16 name, and it is released once logfont_set has
        // filled lf.
        uint16_t *name = U_Utf8ToUtf16le(face, 0, nullptr);
        const U_LOGFONT lf =
            logfont_set(height, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                        U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, name);
        std::free(name);
        uint32_t index = 0;
        add(extcreatefontindirectw_set(&index, m_handles, reinterpret_cast<const char *>(&lf), nullptr));
        return add(selectobject_set(index, m_handles));
    }
    EmfBuilder &text(int x, int y, const char *utf8, int height)
    {
        size_t length = 0;
        uint16_t *wide = U_Utf8ToUtf16le(utf8, 0, &length);
        // One advance per character, derived from the height and normal weight.
        uint32_t *dx = dx_set(height, U_FW_NORMAL, uint32_t(length));
        char *emrtext =
            emrtext_set(pointl(x, y), uint32_t(length), 2, wide, U_ETO_NONE, rectl(0, 0, 0, 0), dx);
        add(U_EMREXTTEXTOUTW_set(rectl(0, 0, 0, 0), U_GM_COMPATIBLE, 1, 1,
                                 reinterpret_cast<PU_EMRTEXT>(emrtext)));
        // The three buffers are released right after the record is built; only the record itself
        // goes to add.
        std::free(emrtext);
        std::free(dx);
        std::free(wide);
        return *this;
    }

    // finish is the last call on a builder. It ends the records with EOF, writes the file through
    // emf_finish, releases the track and handle table, and returns the bytes that are now on disk.
    QByteArray finish()
    {
        add(U_EMREOF_set(0, nullptr, m_track));
        EXPECT_EQ(emf_finish(m_track, m_handles), 0);
        emf_free(&m_track);
        emf_htable_free(&m_handles);
        return readWhole(m_path);
    }

private:
    QString m_path;
    EMFTRACK *m_track = nullptr;
    EMFHANDLES *m_handles = nullptr;
};

/**
 * A WMF, with a placeable header of w x h pixels at 96 units per inch, or
 * (placeable false) with a plain header, whose size the records must set.
 */
class WmfBuilder
{
public:
    WmfBuilder(const QString &scratchPath, int w, int h, bool placeable = true) : m_path(scratchPath)
    {
        EXPECT_EQ(wmf_start(QFile::encodeName(scratchPath).constData(), 4096, 4096, &m_track), 0);
        EXPECT_EQ(wmf_htable_create(128, 128, &m_handles), 0);
        // The placeable size is in inches at 96 units per inch; for example, w = 192 gives 2
        // inches.
        U_PAIRF inches{float(w) / 96, float(h) / 96};
        char *header = U_WMRHEADER_set(placeable ? &inches : nullptr, 96);
        EXPECT_NE(header, nullptr);
        // The header goes through wmf_header_append, not add.
        wmf_header_append(reinterpret_cast<U_METARECORD *>(header), m_track, 1);
    }
    ~WmfBuilder()
    {
        if (m_track)
            wmf_free(&m_track);
        if (m_handles)
            wmf_htable_free(&m_handles);
    }
    WmfBuilder(const WmfBuilder &) = delete;
    WmfBuilder &operator=(const WmfBuilder &) = delete;

    WmfBuilder &add(char *record)
    {
        EXPECT_NE(record, nullptr);
        if (record)
            wmf_append(reinterpret_cast<U_METARECORD *>(record), m_track, 1);
        return *this;
    }
    WMFHANDLES *handles() { return m_handles; }

    WmfBuilder &brush(raster::Rgb c)
    {
        uint32_t index = 0;
        add(wcreatebrushindirect_set(&index, m_handles, U_WLOGBRUSH_set(U_BS_SOLID, colorref(c), 0)));
        return add(wselectobject_set(index, m_handles));
    }
    WmfBuilder &nullPen()
    {
        uint32_t index = 0;
        // Unlike the EMF builder, a WMF null pen is a created pen of style U_PS_NULL that is
        // selected through the handle table. The colour does not matter.
        add(wcreatepenindirect_set(&index, m_handles, U_PEN_set(U_PS_NULL, 0, colorref(raster::kBlack))));
        return add(wselectobject_set(index, m_handles));
    }
    WmfBuilder &font(int height, const char *face = "Arial")
    {
        // A mutable copy of the face name, including its terminating NUL, because U_FONT_set takes
        // a char pointer.
        std::vector<char> name(face, face + std::strlen(face) + 1);
        U_FONT *f =
            U_FONT_set(int16_t(height), 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, name.data());
        uint32_t index = 0;
        add(wcreatefontindirect_set(&index, m_handles, f));
        std::free(f);
        return add(wselectobject_set(index, m_handles));
    }

    QByteArray finish()
    {
        add(U_WMREOF_set());
        EXPECT_EQ(wmf_finish(m_track), 0);
        wmf_free(&m_track);
        wmf_htable_free(&m_handles);
        return readWhole(m_path);
    }

private:
    QString m_path;
    WMFTRACK *m_track = nullptr;
    WMFHANDLES *m_handles = nullptr;
};

/// The byte offset of the first EMF record of a type, or -1.
inline qsizetype emfRecordAt(const QByteArray &emf, uint32_t type)
{
    // Each EMF record starts with a 4-byte type and a 4-byte size, so the walk advances by the
    // size; for example, a 20-byte record at offset 100 leads to offset 120.
    for (qsizetype at = 0; at + 8 <= emf.size();) {
        uint32_t t = 0, size = 0;
        std::memcpy(&t, emf.constData() + at, 4);
        std::memcpy(&size, emf.constData() + at + 4, 4);
        if (t == type)
            return at;
        // A size under 8 cannot move past the type and size just read, so the walk stops instead
        // of looping or going backwards.
        if (size < 8)
            return -1;
        at += size;
    }
    return -1;
}

/// The byte offset of the first WMF record of a type (the low byte of its function), or -1.
inline qsizetype wmfRecordAt(const QByteArray &wmf, uint8_t type)
{
    // A file that begins with the four-byte key of a placeable header has that header skipped
    // first, then the standard header.
    qsizetype at = wmf.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)) ? U_SIZE_WMRPLACEABLE : 0;
    at += U_SIZE_WMRHEADER;
    // A WMF record begins with its size in 16-bit words (4 bytes) and then its function, whose low
    // byte is at offset 4; six bytes are needed to read both.
    while (at + 6 <= wmf.size()) {
        uint32_t words = 0;
        std::memcpy(&words, wmf.constData() + at, 4);
        if (uint8_t(wmf[at + 4]) == type)
            return at;
        if (words < 3)
            return -1;
        // For example, a record of 5 words advances 10 bytes. A size under 3 words stops the walk
        // at 657, since it cannot pass the six bytes just read.
        at += qsizetype(words) * 2;
    }
    return -1;
}

inline void putLe32(QByteArray &b, qsizetype at, uint32_t v)
{
    // Writes v as little-endian bytes whatever the host order. at must leave room for four bytes.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

inline void putLe16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}

} // namespace tg::test
