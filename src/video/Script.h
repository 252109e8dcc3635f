#pragma once

// Animation scripts: the geometry of a video and its six parameters at a few key frames, read from a small
// text file and interpolated to every frame.

#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace tg::video {

/// The largest number of datasets a script holds.
inline constexpr int kMaxDatasets = 100;
/// The largest frame number a script may name: an hour at 25 frames per second.
inline constexpr int kMaxFrame = 90'000;

/// One row of the script list: the frame number, and the six values while the data read so far is valid.
struct ScriptListItem
{
    QString frame;
    QStringList values;
};

/// The script in use (kept until the next script is read).
struct ScriptState
{
    uint8_t ScriptPattern = 0;
    int DatasetCount = 0;
    /// Keyframes[column][dataset]: column 0 the frame numbers, 1..6 P1..P6.
    std::array<std::array<int32_t, kMaxDatasets>, 7> Keyframes{};
    int LastFrame = 0;
    /// FrameValues[p][frame] for P(p+1).
    std::array<std::vector<int32_t>, 6> FrameValues;
    std::vector<ScriptListItem> list;
    QString path; ///< the file last read, for "Reload script"
    bool read = false;
};

ScriptState &scriptState(session::Session &session);

/// What a reading found.
struct ScriptReading
{
    bool read = false;          ///< false: the pattern number was out of range and nothing changed
    bool invalidData = false;   ///< "Warning: script data not valid. Please check data."
    bool notFromFrameZero = false; ///< "Warning: FX data not valid. The first dataset must start with Frame 0."
    /// When nothing was read: which line names no pattern, and how, for the caller's message.
    QString refusal;
};

/**
 * Reads and interpolates a script. A pattern number or a dataset count that is not a whole number reads
 * as 0 (nothing read; no datasets). Faults of the data (values that are not whole numbers, lines without
 * "=", dataset lines with fewer than seven fields, fewer lines than announced, more than 100 datasets,
 * frame numbers below 0 or above kMaxFrame, frames that do not rise) show the warning of invalid data,
 * followed by the first line at fault (its number, its text and what is wrong); the frame-0 warning names
 * the first dataset's line;
 * nothing divides by zero and no frame outside 0..LastFrame is written. A file that cannot be read is an
 * error that changes nothing.
 */
Result<ScriptReading> ReadScript(session::Session &session, const QString &path);

/// The two warnings' texts.
QString invalidDataWarning();
QString frameZeroWarning();

} // namespace tg::video
