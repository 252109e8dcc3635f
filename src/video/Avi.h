#pragma once

// AVI files on FFmpeg's libraries: the compressors an AVI file can carry here, a writer of 24-bit frames
// at a fixed rate, and a reader that decodes frames back.

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace tg::video {

/// A compressor: its four-character code and a readable description.
struct Compressor
{
    QString fourcc;
    QString description;
};

/**
 * The compressors of the installed FFmpeg that an AVI file carries and that FFmpeg's own reader decodes
 * again: each candidate is written to a small file and read back once, and only what survives is listed.
 * "Microsoft Video 1" (MSVC) comes first when it is there. Worked out once per process.
 */
const std::vector<Compressor> &CodecList();

/// What a compressor's frame sides must be a multiple of: 4 for the 4 x 4 blocks of Microsoft Video 1, 2
/// where colour is kept at half resolution, 1 for uncompressed frames, FFV1 and GIF.
int sideMultiple(const QString &fourcc);

/// The position of a four-character code in CodecList, or -1.
int codecIndex(const QString &fourcc);
/// The listed compressor a code names, as the list writes it ("dib" gives "DIB "): codes are read without
/// their padding blanks and in any case. Empty when no listed compressor has that code.
QString listedFourcc(const QString &code);
/// What a compressor makes of a frame size: sides cut to its multiple (Microsoft Video 1: 4).
QSize sizeForCompressor(QSize size, const QString &fourcc);

/**
 * Writes an AVI file: created with a compressor and a rate, then 24-bit frames of the created size, then
 * closed. Files beyond 1 GB stay valid (the muxer writes OpenDML indexes). On any failure the writer says
 * why; what it wrote so far stays on disk for the caller to keep or remove.
 */
class AviWriter
{
public:
    ~AviWriter();
    AviWriter(const AviWriter &) = delete;
    AviWriter &operator=(const AviWriter &) = delete;

    /// Opens path for writing frames of the given size with the compressor of that code. Odd sides are
    /// refused with a message where the compressor needs even ones. Beyond AVI the same writer makes
    /// MP4 (container "mp4", with H.264 or MPEG-4 part 2) and animated GIF (container "gif", code "GIF ").
    static Result<std::unique_ptr<AviWriter>> create(const QString &path, const QString &fourcc, QSize size,
                                                     int framesPerSecond = 25, const char *container = "avi");

    /// Appends one frame; it must have the size the file was created with.
    Status append(const raster::Picture &frame);
    /// Flushes the compressor and writes the index. The writer is done afterwards.
    Status close();

    int framesWritten() const;
    QSize size() const;

private:
    struct Impl;
    explicit AviWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

/// The facts of a video file as its reader sees them.
struct VideoFacts
{
    QSize size;
    double framesPerSecond = 0;
    QString codecName;
};

/**
 * Decodes the frames first .. first + count - 1 (every frame when count < 0) of a video file into 24-bit
 * pictures. A damaged file gives the frames that decode; an unreadable one an error.
 */
Result<std::vector<raster::Picture>> readVideoFrames(const QString &path, int first = 0, int count = -1,
                                                     VideoFacts *facts = nullptr);

} // namespace tg::video
