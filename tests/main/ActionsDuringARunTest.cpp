/*
 * Tests what the main window does with user input while a mosaic run is in progress. RunGate
 * installs a process-events hook that blocks at the run's first processing point until the gate is
 * opened. The fixture starts a run with the update button and waits until it is held. The test
 * then clicks widgets or sends actions, and finishRun opens the gate, waits for the run to end and
 * removes the hook. The scenarios are: auto-update ticked mid-run, sliders and the rim changed
 * mid-run, panel and effect clicks mid-run, and a run ended by a failed allocation.
 */
#include "MainWindowFixture.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"
#include "raster/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace tg::test {
namespace {

using ui::ControlAction;

// Holds a run at its first processing point until the test has done what the user does meanwhile.
class RunGate
{
public:
    // While the gate is closed, the hook marks itself held and blocks the calling thread. Once the
    // gate is open, every call passes straight through.
    void install(MainWindow &w)
    {
        w.setProcessEventsHook([this] {
            std::unique_lock lock(m_mutex);
            if (m_open)
                return;
            m_held = true;
            // The predicate rechecks m_open, so a spurious wakeup does not release the run early.
            m_changed.wait(lock, [this] { return m_open; });
        });
    }
    bool waitHeld()
    {
        // m_held is atomic because it is polled here without the mutex.
        return waitUntil([this] { return m_held.load(); });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex before notifying, so a waiter cannot check it and then
        // sleep past the change.
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_held{false};
    bool m_open = false;
};

class ActionsDuringARunTest : public MainWindowTest
{
protected:
    // Starts a run with the update button and holds it; the caller acts, then finishRun() lets it go.
    void startHeldRun(MainWindow &w)
    {
        // A fresh gate starts closed and not held for every run.
        gate = std::make_unique<RunGate>();
        gate->install(w);
        QTest::mouseClick(child<QPushButton>(w, "UpdateBtn"), Qt::LeftButton);
        ASSERT_TRUE(w.runInProgress());
        ASSERT_TRUE(gate->waitHeld());
    }
    void finishRun(MainWindow &w)
    {
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return !w.runInProgress(); }));
        QTest::qWait(20); // queued refreshes
        // The hook is removed once the run has ended, so no later run calls into a gate that is
        // replaced or destroyed.
        w.setProcessEventsHook(nullptr);
    }
    void act(MainWindow &w, const char *name, ControlAction::Kind kind, double value = 0)
    {
        // The action carries the control name, the kind, the value and an empty last field.
        w.handleAction({QString::fromLatin1(name), kind, value, {}});
    }

    std::unique_ptr<RunGate> gate;
};

TEST_F(ActionsDuringARunTest, TickingAutoUpdateDuringARunRewiresTheSliders)
{
    auto w = start();
    // Automatic update is switched off first, so the click during the run is the one that turns it
    // on.
    act(*w, "Automatic", ControlAction::SetChecked, 0);
    ASSERT_FALSE(w->session().controls.checked(QStringLiteral("Automatic")));

    startHeldRun(*w);
    child<QCheckBox>(*w, "Automatic")->click();
    finishRun(*w);
    EXPECT_TRUE(w->session().controls.checked(QStringLiteral("Automatic")));
    EXPECT_TRUE(child<QCheckBox>(*w, "Automatic")->isChecked());

    // Wired for automatic mode: a drag step only updates the label, the release makes the mosaic.
    act(*w, "TrackBarP1", ControlAction::Change, 20);
    EXPECT_FALSE(w->runInProgress());
    // The label already shows the new value, yet no run has started.
    EXPECT_EQ(child<QLabel>(*w, "ValueP1")->text(), QStringLiteral("20"));
    act(*w, "TrackBarP1", ControlAction::Release);
    EXPECT_TRUE(w->runInProgress());
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
}

TEST_F(ActionsDuringARunTest, SlidersMovedDuringARunShowTheirValuesAndTheRimIsApplied)
{
    auto w = start();
    const int width = w->session().LoadedBitmap.width();
    const int height = w->session().LoadedBitmap.height();

    startHeldRun(*w);
    child<QSlider>(*w, "TrackBarP1")->setValue(35);
    child<QSlider>(*w, "GlassBar")->setValue(70);
    child<QSlider>(*w, "RimBar")->setValue(20);
    finishRun(*w);

    EXPECT_EQ(child<QLabel>(*w, "ValueP1")->text(), QStringLiteral("35"));
    EXPECT_EQ(child<QLabel>(*w, "GlassLbl")->text(), QStringLiteral("70"));
    // The rim slider value 20 is scaled as width·20/150 and rounded with roundEven; a
    // 300-pixel-wide picture would give 40.
    const int rim = tg::roundEven(width * 20 / 150.0);
    EXPECT_EQ(w->session().RimWidth, rim);
    EXPECT_EQ(w->session().SourceBitmap.width(), width);
    // The source keeps the loaded width, and its height becomes (height + 2·rim)·width/(width +
    // 2·rim). For 300 × 200 with rim 40, that is 300·280/380 ≈ 221.
    EXPECT_EQ(w->session().SourceBitmap.height(),
              tg::roundEven(double(width) * (height + 2 * rim) / (width + 2 * rim)));
    // The NoRim caption ends with the rim slider value set during the run.
    EXPECT_TRUE(child<QCheckBox>(*w, "NoRim")->text().endsWith(QStringLiteral(": 20")));
}

TEST_F(ActionsDuringARunTest, PanelButtonsAndEffectClicksDuringARunAreHandled)
{
    auto w = start();
    auto *mode = child<QComboBox>(*w, "PatternBox");
    mode->setCurrentIndex(4); // Tube (horizontal)
    // setCurrentIndex alone does not emit activated, which QComboBox sends only on a user choice,
    // so the signal is emitted by hand.
    emit mode->activated(4);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    act(*w, "PatternColors", ControlAction::SetChecked, 1);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    ASSERT_FALSE(w->session().controls.at(QStringLiteral("TrackBarP3")).visible);

    startHeldRun(*w);
    QTest::mouseClick(child<QPushButton>(*w, "SettingsBtn"), Qt::LeftButton);
    child<QCheckBox>(*w, "ApplyShade")->click(); // Tube shade shows the depth slider
    finishRun(*w);
    // The Settings click made during the run still decides which panel is shown once it ends.
    EXPECT_EQ(w->controlWindowState().shownPanel, pipeline::ControlPanel::Settings);
    ASSERT_NE(w->controlWindow(), nullptr);
    EXPECT_TRUE(w->controlWindow()->isVisible());
    EXPECT_TRUE(w->session().controls.at(QStringLiteral("TrackBarP3")).visible);

    // Simple spheres with automatic update: Glass FX on a picture unticks the pattern colours.
    mode->setCurrentIndex(7);
    emit mode->activated(7);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    act(*w, "Automatic", ControlAction::SetChecked, 1);
    act(*w, "PatternColors", ControlAction::SetChecked, 1);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    startHeldRun(*w);
    child<QCheckBox>(*w, "GlassFX")->click();
    finishRun(*w);
    EXPECT_TRUE(w->session().controls.checked(QStringLiteral("GlassFX")));
    EXPECT_FALSE(w->session().controls.checked(QStringLiteral("PatternColors")));
    EXPECT_FALSE(child<QCheckBox>(*w, "PatternColors")->isChecked());
}

TEST_F(ActionsDuringARunTest, AnAllocationFailureEndsTheRunWithAMessageAndTheWindowGoesOn)
{
    auto w = start();
    int calls = 0;
    // The third processing point throws, in the middle of the run.
    w->setProcessEventsHook([&calls] {
        if (++calls == 3)
            throw std::bad_alloc();
    });
    auto *update = child<QPushButton>(*w, "UpdateBtn");
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    // Once the failure has been handled, the session is no longer busy and the update button shows
    // its normal caption again.
    EXPECT_FALSE(w->session().Busy);
    EXPECT_EQ(update->text(), w->session().texts.caption(4));
    ASSERT_FALSE(w->host().messages().isEmpty());
    EXPECT_TRUE(w->host().messages().last().contains(QStringLiteral("not enough memory")));

    // The next run works.
    w->setProcessEventsHook(nullptr);
    const QImage before = w->viewer().picture();
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(20);
    // A second run without the hook still produces a picture, so the window is still usable.
    EXPECT_FALSE(w->viewer().picture().isNull());
    EXPECT_EQ(update->text(), w->session().texts.caption(4));
}

} // namespace
} // namespace tg::test
