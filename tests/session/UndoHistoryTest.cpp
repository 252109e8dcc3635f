/*
 * Tests UndoHistory through its calls. reset starts from a control snapshot, controlsChanged
 * records a change of controls, and resultShown attaches a picture, its seed and whether its run
 * finished to the current step. undo and redo return the step moved to, and the tests compare its
 * controls and result with what was recorded. Under a byte budget, older results are packed or
 * dropped. A dropped one is remade by showing it again with its seed, which fills the same step
 * instead of adding one.
 */
#include "session/UndoHistory.h"

#include <gtest/gtest.h>

namespace tg::session {
namespace {

// Three named controls in a fixed order. Only TrackBarP1's value varies, and the third entry is
// the one a later test switches.
ControlSnapshot controls(double deformation)
{
    ControlSnapshot s;
    s.controls.push_back({QStringLiteral("PatternBox"), 0, {}, {}});
    s.controls.push_back({QStringLiteral("TrackBarP1"), deformation, {}, {}});
    s.controls.push_back({QStringLiteral("Automatic"), 0, {}, {}});
    return s;
}

// A mosaic-like picture: blocks of one colour with a little noise, so it packs but not to nothing.
raster::Picture picture(int width, int height, uint8_t tone)
{
    raster::Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y,
                       raster::Rgb{uint8_t(tone + (x / 16) * 7),
                                   uint8_t((y / 16) * 5 + ((x * 31 + y * 17) % 3)),
                                   uint8_t(tone ^ (x / 16))});
    return p;
}

TEST(UndoHistory, UndoAndRedoBringBackTheControlsWithTheResultShownWithThem)
{
    UndoHistory h;
    h.reset(controls(0));
    const raster::Picture r0 = picture(40, 30, 10);
    h.resultShown(r0, controls(0), 7u, true);
    ASSERT_TRUE(h.current().upToDate());

    // The slider moves: the result shown no longer matches (the window says "out of date").
    ASSERT_TRUE(h.controlsChanged(controls(88), false));
    EXPECT_FALSE(h.current().upToDate());
    const raster::Picture r1 = picture(40, 30, 90);
    h.resultShown(r1, controls(88), 8u, true);
    EXPECT_TRUE(h.current().upToDate());

    const UndoHistory::Step &back = h.undo();
    EXPECT_EQ(back.controls, controls(0));
    EXPECT_TRUE(back.upToDate());
    EXPECT_EQ(back.result->picture(), r0);

    const UndoHistory::Step &forward = h.redo();
    EXPECT_EQ(forward.controls, controls(88));
    EXPECT_TRUE(forward.upToDate());
    EXPECT_EQ(forward.result->picture(), r1);
    EXPECT_FALSE(h.canRedo());
}

TEST(UndoHistory, AnAbortedRunIsAStepAndUndoShowsTheLastCompleteResult)
{
    UndoHistory h;
    h.reset(controls(0));
    const raster::Picture whole = picture(40, 30, 10);
    h.resultShown(whole, controls(0), 7u, true);
    const raster::Picture partial = picture(40, 30, 200);
    // finished false: the partial picture becomes a step of its own even though the controls did
    // not change.
    h.resultShown(partial, controls(0), 9u, false);
    EXPECT_FALSE(h.current().result->finished());

    const UndoHistory::Step &back = h.undo();
    EXPECT_TRUE(back.result->finished());
    EXPECT_EQ(back.result->picture(), whole);
    EXPECT_EQ(back.controls, controls(0));

    // After a change of the controls the abort leaves the step of the change to go back to.
    UndoHistory g;
    g.reset(controls(0));
    g.resultShown(whole, controls(0), 7u, true);
    g.controlsChanged(controls(50), false);
    g.resultShown(partial, controls(50), 9u, false);
    // Undo from the aborted run lands on the step of the change to 50. That step still holds the
    // last finished picture, made with controls(0), so it is out of date.
    EXPECT_EQ(g.undo().controls, controls(50));
    EXPECT_EQ(g.current().result->picture(), whole);
    EXPECT_FALSE(g.current().upToDate());
    EXPECT_EQ(g.undo().controls, controls(0));
    EXPECT_TRUE(g.current().upToDate());
}

TEST(UndoHistory, ControlsAroundTheRunDoNotPutTheResultOutOfDate)
{
    ControlSnapshot a = controls(10);
    ControlSnapshot b = a;
    b.controls[2].value = 1; // automatic update switched on
    // makesTheSameResultAs ignores the Automatic entry, which == still compares. The source index
    // and the strokes count for both.
    EXPECT_TRUE(a.makesTheSameResultAs(b));
    EXPECT_FALSE(a == b);
    ControlSnapshot c = a;
    c.source = 2; // another source picture
    EXPECT_FALSE(a.makesTheSameResultAs(c));
    ControlSnapshot d = a;
    d.strokes.push_back({QPoint(1, 2)});
    EXPECT_FALSE(a.makesTheSameResultAs(d));
}

TEST(UndoHistory, OneDragIsOneStepAndANewChangeForgetsTheRedoSteps)
{
    UndoHistory h;
    h.reset(controls(0));
    h.controlsChanged(controls(1), false);
    // true folds 2 and 3 into the step that 1 began, so a single undo takes back the whole drag.
    h.controlsChanged(controls(2), true);
    h.controlsChanged(controls(3), true);
    EXPECT_EQ(h.undoSteps(), 1u);
    // Repeating the current controls is no change: it returns false and adds no step.
    EXPECT_FALSE(h.controlsChanged(controls(3), false));
    h.undo();
    EXPECT_TRUE(h.canRedo());
    // A new change after an undo clears what redo could bring back.
    h.controlsChanged(controls(5), false);
    EXPECT_FALSE(h.canRedo());
}

TEST(UndoHistory, ManyLargeResultsStayWithinTheBudgetAndPackedOnesComeBackAsTheSameBytes)
{
    // 5 MiB / 4 is 1,310,720 bytes, while one unpacked 640 x 480 picture is about 900 KB. Only the
    // shown result fits whole, and the others must be packed or dropped.
    const size_t budget = (size_t(5) << 20) / 4; // the picture shown and a few packed ones
    UndoHistory h(budget);
    h.reset(controls(0));
    std::vector<raster::Picture> made;
    for (int i = 0; i < 30; ++i) {
        h.controlsChanged(controls(i + 1), false);
        made.push_back(picture(640, 480, uint8_t(i * 8))); // 900 KB each unpacked
        h.resultShown(made.back(), controls(i + 1), uint32_t(100 + i), true);
        EXPECT_LE(h.bytesHeld(), budget) << "after step " << i;
    }
    // The result shown is kept whole; older ones are packed, the oldest dropped.
    EXPECT_FALSE(h.current().result->dropped());
    EXPECT_FALSE(h.current().result->packed());
    int packed = 0;
    int dropped = 0;
    // Undoing from step 30 visits steps 29 down to 1. Step i carries controls(i), made[i - 1] and
    // seed 99 + i; for example, step 29 has made[28] and seed 128.
    for (int i = 29; i > 0; --i) {
        const UndoHistory::Step &s = h.undo();
        ASSERT_EQ(s.controls, controls(i));
        if (s.result->dropped()) {
            ++dropped;
            EXPECT_TRUE(s.result->remakeable());
            EXPECT_EQ(s.result->seed(), uint32_t(100 + i - 1));
            // The window makes it again with the same seed; the step takes the picture back.
            h.resultShown(made[size_t(i - 1)], controls(i), uint32_t(100 + i - 1), true);
            EXPECT_FALSE(h.current().result->dropped());
            EXPECT_EQ(h.undoSteps(), size_t(i)); // a remake is no new step
        } else {
            packed += s.result->packed() ? 1 : 0;
            EXPECT_EQ(s.result->picture(), made[size_t(i - 1)]) << "step " << i;
        }
        // While undoing, the bytes held may exceed the budget by at most one unpacked picture.
        EXPECT_LE(h.bytesHeld(), budget + made[0].rowBytes() * 480);
    }
    EXPECT_GT(packed, 0);
    EXPECT_GT(dropped, 0);
}

TEST(UndoHistory, AResultLargerThanTheBudgetIsShownButDroppedOnceReplaced)
{
    UndoHistory h(size_t(1) << 20);
    h.reset(controls(0));
    // 1000 x 800 x 3 is 2,400,000 bytes, more than the 1,048,576-byte budget, yet it is kept whole
    // while it is current.
    const raster::Picture big = picture(1000, 800, 3); // 2.4 MB
    h.resultShown(big, controls(0), 1u, true);
    EXPECT_FALSE(h.current().result->dropped());
    h.controlsChanged(controls(1), false);
    h.resultShown(picture(100, 80, 5), controls(1), 2u, true);
    const UndoHistory::Step &back = h.undo();
    EXPECT_LE(back.result->bytes(), size_t(1) << 20);
    // Once replaced, it is either dropped or kept unchanged, and what is held for it fits within
    // the budget.
    EXPECT_TRUE(back.result->dropped() || back.result->picture() == big);
}

} // namespace
} // namespace tg::session
