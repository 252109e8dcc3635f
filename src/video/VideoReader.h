#pragma once

// Frame-exact reading of a video file for the player: its facts, any frame by number (seeking to the key
// frame at or before it and decoding forward) and the next frame in order for playback.

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

namespace tg::video {

/// Media time: 100-nanosecond units.
using MediaTime = int64_t;
inline constexpr MediaTime kMediaTimePerSecond = 10'000'000;

/**
 * Minutes, seconds and hundredths of a media time as "MM.SS,CC", each part with at least two digits; the
 * hours are dropped (3700 s reads "01.40,00"). Negative times read as 0.
 */
QString secs2str(MediaTime time);

/**
 * An open video file. The frames are numbered from 0 in the order they are shown. On opening, the
 * reader learns where every frame's packet lies and which are key frames (from the file's index when it
 * is complete, else by reading the packets through once), so the frame count is what the file really
 * holds, not what its header promises.
 *
 * A damaged or cut-off file gives the frames that decode; `damage()` says what is missing, and asking for
 * a frame that does not decode gives an error, never a stale picture of another frame.
 */
class VideoReader
{
public:
    ~VideoReader();
    VideoReader(const VideoReader &) = delete;
    VideoReader &operator=(const VideoReader &) = delete;

    /// Opens a video file; an error when it holds no video stream that decodes here or no frame at all.
    static Result<std::unique_ptr<VideoReader>> open(const QString &path);

    QString path() const;
    int frameCount() const;
    double framesPerSecond() const;
    QSize size() const;
    /// frameCount frames at the frame rate.
    MediaTime duration() const;
    /// Empty for an intact file; else what is wrong (frames the header promises that are not there, packets
    /// that are cut off).
    QString damage() const;

    /// Frame n exactly, whatever was read before.
    Result<raster::Picture> frame(int n);
    /// The frame after the one asked for last (frame 0 on a fresh reader), without seeking when the reader
    /// is already there; an error past the end. A frame that does not decode is passed over by the next call.
    Result<raster::Picture> nextFrame();
    /// The number of the frame decoded last, -1 before any.
    int current() const;

    /// How many times the reader has sought in the file since it was opened (for the tests of sequential
    /// reading).
    int seekCount() const;

private:
    struct Impl;
    explicit VideoReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

} // namespace tg::video
