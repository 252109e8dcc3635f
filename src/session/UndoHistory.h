#pragma once

#include "raster/Picture.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tg::session {

/// One control as the user left it.
struct RememberedControl
{
    QString name;
    double value = 0;
    QString text;
    std::vector<bool> checks; ///< the ticks of a check list
    bool operator==(const RememberedControl &) const = default;
};

/// What the user set: the controls, and on a drawing board the strokes drawn on it.
struct ControlSnapshot
{
    std::vector<RememberedControl> controls;
    std::vector<std::vector<QPoint>> strokes;
    /// Which source picture was in force (the session's count of pictures taken in).
    uint32_t source = 0;
    bool operator==(const ControlSnapshot &) const = default;
    /// The same as far as the result goes: controls that only say what happens around a run (automatic
    /// update, saving, the video's own settings) are left out.
    bool makesTheSameResultAs(const ControlSnapshot &other) const;
};

/**
 * A result the window showed: the picture, the controls it was made from, the seed of its run and whether
 * the run finished. The picture is kept whole, packed (zlib, lossless), or dropped when the history is over
 * its budget; a dropped picture made from a seed is made again by a run with the same controls and seed,
 * which gives the same bytes.
 */
class KeptResult
{
public:
    KeptResult(raster::Picture picture, ControlSnapshot madeFrom, std::optional<uint32_t> seed,
               bool finished);

    const ControlSnapshot &madeFrom() const { return m_madeFrom; }
    std::optional<uint32_t> seed() const { return m_seed; }
    bool finished() const { return m_finished; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool dropped() const { return m_picture.isEmpty() && m_packed.isEmpty(); }
    bool packed() const { return !m_packed.isEmpty(); }
    /// Can be made again exactly: it was finished and its run had a seed.
    bool remakeable() const { return m_finished && m_seed.has_value(); }
    /// The picture as it was shown; empty when it was dropped.
    raster::Picture picture() const;
    /// The memory the kept picture takes now.
    size_t bytes() const;

    /// Keeps the picture packed; false (and nothing changed) when packing would not save memory.
    bool pack();
    void drop();
    /// The picture made again for a dropped result.
    void refill(raster::Picture picture);

    /// Order of making: older results are packed and dropped first.
    uint64_t serial = 0;

private:
    raster::Picture m_picture;
    QByteArray m_packed;
    int m_width = 0;
    int m_height = 0;
    ControlSnapshot m_madeFrom;
    std::optional<uint32_t> m_seed;
    bool m_finished = true;
};

/**
 * The window's undo history: each step is what the user saw, the controls together with the result shown
 * with them. The results are kept within a memory budget (packed first, then dropped, oldest first; the
 * result shown now is never dropped).
 */
class UndoHistory
{
public:
    struct Step
    {
        ControlSnapshot controls;
        std::shared_ptr<KeptResult> result; ///< null before the first result
        /// The result shown was made from these controls (or the same as far as the result goes).
        bool upToDate() const { return result && result->madeFrom().makesTheSameResultAs(controls); }
    };

    static constexpr size_t kDefaultBudget = size_t(300) << 20;
    /// Pictures larger than this are dropped rather than packed: packing one would hold the window up.
    static constexpr size_t kLargestPacked = size_t(64) << 20;
    static constexpr size_t kMostSteps = 100;

    explicit UndoHistory(size_t budgetBytes = kDefaultBudget);

    /// Starts afresh from these controls, forgetting every step.
    void reset(ControlSnapshot controls);
    const Step &current() const { return m_current; }

    /// The controls changed to `now`. `sameGesture` folds the change into the last step (one drag of a
    /// slider is one step however many values it passed). False when nothing changed.
    bool controlsChanged(ControlSnapshot now, bool sameGesture);
    /// The controls are `now` without a step to undo (a new picture resets some of them).
    void replaceControls(ControlSnapshot now) { m_current.controls = std::move(now); }
    /// A run ended with this picture shown. A result made for these very controls that would be replaced
    /// stays a step of its own, and so does every aborted run, so undo brings the last complete result
    /// back. A dropped result of the step is filled in again when this is its remake.
    void resultShown(raster::Picture picture, ControlSnapshot madeFrom, std::optional<uint32_t> seed,
                     bool finished);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    /// Moves one step back (forward) and returns the step now current.
    const Step &undo();
    const Step &redo();

    size_t budget() const { return m_budget; }
    void setBudget(size_t bytes);
    /// The memory every kept picture takes, each counted once.
    size_t bytesHeld() const;
    size_t undoSteps() const { return m_undo.size(); }

private:
    void pushUndo(Step step);
    void keepWithinBudget();
    std::vector<KeptResult *> resultsOldestFirst() const;

    size_t m_budget;
    uint64_t m_nextSerial = 1;
    Step m_current;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
};

} // namespace tg::session
