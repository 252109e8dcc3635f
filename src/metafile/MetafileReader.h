#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tg::metafile {

/**
 * A bounded view of little-endian metafile bytes. Reads outside the view
 * return zero and mark the reader as failed, so a record handler reads all it
 * needs, checks failed() once, and only then draws.
 */
class Reader
{
public:
    Reader() = default;
    Reader(const char *data, size_t size) : m_data(data), m_size(size) {}

    const char *data() const { return m_data; }
    size_t size() const { return m_size; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    /// True when [offset, offset + length) lies inside the view; safe against overflow.
    bool has(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

    template <typename T> T get(uint64_t offset)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (has(offset, sizeof(T)))
            std::memcpy(&value, m_data + offset, sizeof(T));
        else
            m_failed = true;
        return value;
    }

    int32_t i32(uint64_t offset) { return get<int32_t>(offset); }
    uint32_t u32(uint64_t offset) { return get<uint32_t>(offset); }
    int16_t i16(uint64_t offset) { return get<int16_t>(offset); }
    uint16_t u16(uint64_t offset) { return get<uint16_t>(offset); }
    uint8_t u8(uint64_t offset) { return get<uint8_t>(offset); }
    float f32(uint64_t offset) { return get<float>(offset); }

    QPointF point32(uint64_t offset) { return QPointF(i32(offset), i32(offset + 4)); }
    QPointF point16(uint64_t offset) { return QPointF(i16(offset), i16(offset + 2)); }
    /// A box stored left, top, right, bottom as 32-bit numbers.
    QRectF box32(uint64_t offset) { return QRectF(point32(offset), point32(offset + 8)); }
    /// A colour stored red, green, blue, flags.
    QColor colour(uint64_t offset) { return QColor(u8(offset), u8(offset + 1), u8(offset + 2)); }

    /// The bytes [offset, offset + length); an empty, failed view when they do not fit.
    Reader sub(uint64_t offset, uint64_t length)
    {
        if (!has(offset, length)) {
            m_failed = true;
            Reader none;
            none.m_failed = true;
            return none;
        }
        return Reader(m_data + offset, size_t(length));
    }

private:
    const char *m_data = nullptr;
    size_t m_size = 0;
    bool m_failed = false;
};

/**
 * A metafile's bytes in four-byte aligned memory with zeroed slack after the end. libuemf reads
 * records through struct pointers, and a few of its decoders read some bytes past a short record
 * before they look at its size; at the end of the file those bytes must still be ours.
 */
class PaddedCopy
{
public:
    static constexpr size_t kSlack = 64;

    explicit PaddedCopy(const QByteArray &bytes)
        : m_words((size_t(bytes.size()) + kSlack) / 4 + 1, 0), m_size(size_t(bytes.size()))
    {
        std::memcpy(m_words.data(), bytes.constData(), m_size);
    }
    const char *data() const { return reinterpret_cast<const char *>(m_words.data()); }
    size_t size() const { return m_size; }

private:
    std::vector<uint32_t> m_words;
    size_t m_size;
};

} // namespace tg::metafile
