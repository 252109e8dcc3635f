#pragma once

// Making a video: every frame of the script in use is one mosaic with the script's parameters, scaled to
// the chosen frame size and appended to an AVI file.

#include "raster/Picture.h"
#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QSize>
#include <QString>
#include <functional>

namespace tg::video {

struct VideoRequest
{
    QString path;         ///< the finished video; written under a temporary name beside it first
    const char *container = "avi"; ///< "avi", or "mp4" and "gif" beyond it
    QString fourcc;       ///< a code of CodecList
    int sizeEntry = 2;    ///< the frame-size list entry, 0 (the picture's own size) .. 20
    bool trial = false;   ///< wire frames only
    int firstFrame = 0;   ///< the part of the script to make
    int lastFrame = -1;   ///< -1: to the script's last frame
    /// Called with every frame as it is appended (the preview of the window, tests).
    std::function<void(int frame, const raster::Picture &picture)> frameWritten;
};

struct VideoMade
{
    int frames = 0;
    QSize size;
    bool stopped = false; ///< ended early by a stop request; what was made is complete
    /// Set when the compressor cut the frame size ("... 600 x 338 is made as 600 x 336").
    QString sizeNote;
};

/// The size of a frame-size list entry: 1..20 from the table, 0 the given picture size.
QSize frameSizeOf(int entry, QSize pictureSize);

/// The temporary file a video for path is written to: beside the file path names (through its links).
QString videoPartFile(const QString &path);

/**
 * Makes the video of the script in use. Refused before any file is made: no script with frames, a
 * compressor that is not listed, a frame size that cannot be written. The frames go to a temporary file
 * (videoPartFile) beside the target, renamed to it only when the video is complete, so no half-written
 * video ever stands under that name; a failure removes the temporary file and keeps an older video. A
 * target that is a symbolic link is written through; a device or pipe gets the finished video copied
 * into it. A stop request (the run's abort) ends the loop after the current frame, and the shorter video
 * is kept.
 */
Result<VideoMade> CreateVideo(session::Session &session, const VideoRequest &request);

/// Scales a finished mosaic to the frame size of the video being made.
void ScaleVideoFrame(session::Session &session, raster::Picture &picture);

} // namespace tg::video
