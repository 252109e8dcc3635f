/*
 * Checks pattern-mode selection and the control window through a session fixture that wires the
 * mosaic handlers and the mode selection together in its constructor. RecordingHost stands in for
 * the host: it keeps each message and counts showResult calls, so whether an action ran the
 * pipeline is read from host.results. The helpers feed user events: choose picks a pattern code,
 * click presses a button, and move and release deliver the two slider events separately. snapshot
 * turns every control's state into strings, so a test can assert that an action changed nothing.
 * The window's onShow hook counts how often a panel is shown.
 */
#include "pipeline/ModeSelection.h"

#include "SessionFixture.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/MosaicHandlers.h"

#include <gtest/gtest.h>
#include <vector>

namespace tg::test {
namespace {

using pipeline::ControlPanel;
using raster::Picture;
using raster::Rgb;
using session::Control;
using session::MessageType;

// Keeps messages in the order they arrive and only counts results, so tests reset results before
// an action and compare it afterwards.
class RecordingHost : public session::Host
{
public:
    void showMessage(MessageType type, const QString &text) override { messages.push_back({type, text}); }
    void showResult(const Picture &) override { ++results; }

    std::vector<std::pair<MessageType, QString>> messages;
    int results = 0; ///< pictures put into the viewer: one per finished run
};

class ModeSelectionTest : public SessionTest
{
protected:
    ModeSelectionTest()
    {
        session.host = &host;
        pipeline::wireMosaicHandlers(session);
        pipeline::wireModeSelection(session, window);
        // Replaces the window's show callback with a counter, so a test can tell a panel that was
        // shown again from one left as it was.
        window.onShow = [this](const pipeline::ControlWindowState &) { ++shows; };
    }

    const Control &at(const char *name) const { return session.controls.at(QString::fromLatin1(name)); }
    // userSetValue is the path a user's pick takes, so the pattern box's change handler fires.
    void choose(int code) { session.controls.userSetValue(QStringLiteral("PatternBox"), code); }
    void click(const char *name) { session.controls.userClick(QString::fromLatin1(name)); }
    /// The user drags a slider: the change event only.
    void move(const char *name, int value) { session.controls.userChange(QString::fromLatin1(name), value); }
    /// The user lets go of a slider: the release event only.
    void release(const char *name) { session.controls.userRelease(QString::fromLatin1(name)); }

    /// A small picture loaded, big cells (quick runs), "Auto-update pattern" ticked again after the load.
    void loadSmallPicture()
    {
        set("NoRim", 0);
        set("SpinEdit5", 50);
        loadSource(Picture(64, 48, Rgb{40, 90, 160}));
        // Setting a check box from code fires its click handler, as the handler tests show, so the
        // sliders are rewired for automatic mode after the load.
        session.controls.setChecked(QStringLiteral("Automatic"), true);
        // Cleared so that anything shown during the load is not counted against the action under
        // test.
        host.results = 0;
    }

    /// Everything a control shows, for checking that nothing changed.
    QStringList snapshot() const
    {
        QStringList out;
        // Each string holds name, value, range, caption, visibility and enablement. Two snapshots
        // are equal only if none of these differ for any control, in the order all() yields them.
        for (const Control *c : session.controls.all())
            out << QStringLiteral("%1 %2 %3..%4 '%5' v%6 e%7")
                       .arg(c->name)
                       .arg(c->value)
                       .arg(c->minimum)
                       .arg(c->maximum)
                       .arg(c->caption)
                       .arg(c->visible)
                       .arg(c->enabled);
        return out;
    }

    RecordingHost host;
    pipeline::ControlWindowState window;
    int shows = 0;
};

TEST_F(ModeSelectionTest, EachGeometryResetsThePanelAndShowsItsOwnSliders)
{
    // Consecutive codes differ, so every choice is a change of the box.
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
        SCOPED_TRACE(code);
        // Leftovers of another mode that the reset must clear.
        session.controls.setChecked(QStringLiteral("Automatic"), true);
        session.controls.setChecked(QStringLiteral("CBSkipCenter"), true);
        session.controls.setEnabled(QStringLiteral("KeepShape"), true);
        for (const char *name :
             {"KaleidoBox", "ManualBox", "PatPanel3", "FreeScroll", "TabDraw", "TrackBarP6"})
            session.controls.setVisible(QString::fromLatin1(name), true);
        session.controls.setVisible(QStringLiteral("DeformBox"), false);
        set("PageControl0", 1);
        session.controls.setCaption(QStringLiteral("UpdateBtn"), QStringLiteral("Abort"));

        // Every control set just above must be undone by the selection alone.
        choose(code);
        EXPECT_EQ(session.grid.GeometryType, code);
        // The table is read at six entries per code, indexed k - 1. A zero caption id means that
        // slot has no slider.
        const geometry::SliderSetup *sliders = geometry::sliderSetup(code);
        for (int k = 1; k <= 6; ++k) {
            const geometry::SliderSetup &s = sliders[k - 1];
            const Control &bar = session.controls.at(QStringLiteral("TrackBarP%1").arg(k));
            const Control &label = session.controls.at(QStringLiteral("LabelP%1").arg(k));
            const Control &value = session.controls.at(QStringLiteral("ValueP%1").arg(k));
            // The tubes' shade depth waits for "Tube shade", which is not ticked here.
            const bool shown = s.caption != 0 && !((code == 4 || code == 5) && k == 3);
            EXPECT_EQ(label.caption, s.caption ? session.texts.message(s.caption) : QString()) << "P" << k;
            EXPECT_EQ(bar.visible, shown) << "P" << k;
            EXPECT_EQ(label.visible, shown) << "P" << k;
            EXPECT_EQ(value.visible, shown) << "P" << k;
            if (s.caption) {
                EXPECT_EQ(bar.minimum, s.minimum) << "P" << k;
                EXPECT_EQ(bar.maximum, s.maximum) << "P" << k;
                EXPECT_EQ(bar.value, s.defaultValue) << "P" << k;
            }
        }
        // The reset replaces the "Abort" caption set above with the normal caption 4.
        EXPECT_EQ(at("UpdateBtn").caption, session.texts.caption(4));
        EXPECT_TRUE(at("PatPanel1").visible);
        EXPECT_TRUE(at("DeformBox").visible);
        for (const char *name : {"KaleidoBox", "ManualBox", "PatPanel3", "FreeScroll", "TabDraw"})
            EXPECT_FALSE(at(name).visible) << name;
        EXPECT_EQ(at("PageControl0").value, 0);
        EXPECT_FALSE(session.controls.checked(QStringLiteral("CBSkipCenter")));
        // Only code 8 enables CBSkipCenter and only code 1 enables KeepShape. The sphere codes 6
        // and 7 enable the glass controls, disable the grid ones, and untick Automatic while
        // leaving it enabled.
        EXPECT_EQ(at("CBSkipCenter").enabled, code == 8);
        EXPECT_EQ(at("KeepShape").enabled, code == 1);
        const bool spheres = code == 6 || code == 7;
        EXPECT_EQ(at("GlassFX").enabled, spheres);
        EXPECT_EQ(at("GlassBar").enabled, spheres);
        EXPECT_EQ(at("GridShow").enabled, !spheres);
        EXPECT_EQ(at("WhiteGrid").enabled, !spheres);
        EXPECT_EQ(session.controls.checked(QStringLiteral("Automatic")), !spheres);
        EXPECT_TRUE(at("Automatic").enabled);
    }
}

TEST_F(ModeSelectionTest, TubeShadeStaysTickedForTheTubesOnly)
{
    session.controls.setChecked(QStringLiteral("ApplyShade"), true);
    choose(4);
    EXPECT_TRUE(session.controls.checked(QStringLiteral("ApplyShade")));
    EXPECT_TRUE(at("ApplyShade").enabled);
    for (const char *name : {"TrackBarP3", "LabelP3", "ValueP3"})
        EXPECT_TRUE(at(name).visible) << name;

    // Leaving the tubes for a non-tube code both unticks and disables Tube shade.
    choose(3);
    EXPECT_FALSE(session.controls.checked(QStringLiteral("ApplyShade")));
    EXPECT_FALSE(at("ApplyShade").enabled);

    // Back on a tube the depth slider waits for the box, and follows it.
    choose(5);
    EXPECT_FALSE(at("TrackBarP3").visible);
    click("ApplyShade");
    EXPECT_TRUE(at("TrackBarP3").visible);
    EXPECT_TRUE(at("ValueP3").visible);
}

TEST_F(ModeSelectionTest, TubeCompressionLabelReadsZeroToHundredWhileTheSliderRunsToTwoHundred)
{
    // On a tube, the P2 slider's raw position runs 100..200 while its label shows the position
    // minus 100; for example, 137 reads "37" and the slider's value stays 137.
    choose(4);
    EXPECT_EQ(at("ValueP2").caption, QStringLiteral("0"));
    for (auto [position, shown] : {std::pair{100, "0"}, std::pair{137, "37"}, std::pair{200, "100"}}) {
        session.controls.userSetValue(QStringLiteral("TrackBarP2"), position);
        EXPECT_EQ(at("TrackBarP2").value, position);
        EXPECT_EQ(at("ValueP2").caption, QString::fromLatin1(shown)) << position;
    }
    // A P2 that ends at 100 reads as it stands.
    choose(1);
    session.controls.userSetValue(QStringLiteral("TrackBarP2"), 37);
    EXPECT_EQ(at("ValueP2").caption, QStringLiteral("37"));
}

TEST_F(ModeSelectionTest, AutomaticModeRunsOnReleaseUntickedOnlyLabelsFollow)
{
    loadSmallPicture();
    struct Case
    {
        const char *slider;
        const char *label;
        int runsOnMove;
        int runsOnRelease;
    };
    // A table row gives the runs expected while Automatic is ticked. Unticked, neither event runs
    // and only the label follows. GlassBar has the pattern the other way round.
    const Case ticked[] = {
        {"TrackBarP1", "ValueP1", 0, 1},
        {"BlendBar", "BlendLbl", 0, 1},
        {"ClipBar", "ClipLbl", 0, 1},
        {"GlassBar", "GlassLbl", 1, 0}, // the glass strength runs on every change
    };
    int events = 0;
    session.run->onProcessEvents = [&] { ++events; };
    // Incremented before each move, so every move is a real change and the label check cannot pass
    // on an older value.
    int position = 10;
    // Ticked, unticked, ticked again checks that the rewiring works in both directions and can be
    // undone.
    for (bool automatic : {true, false, true}) {
        // Changed from code as loading or a selection does: the click handler rewires the sliders.
        session.controls.setChecked(QStringLiteral("Automatic"), automatic);
        for (const Case &c : ticked) {
            SCOPED_TRACE(std::string(c.slider) + (automatic ? " ticked" : " unticked"));
            host.results = 0;
            move(c.slider, ++position);
            EXPECT_EQ(at(c.label).caption, QString::number(position));
            EXPECT_EQ(host.results, automatic ? c.runsOnMove : 0);
            host.results = 0;
            events = 0;
            release(c.slider);
            EXPECT_EQ(host.results, automatic ? c.runsOnRelease : 0);
            // Unticked, a release of a geometry slider has no handler at all.
            if (!automatic && c.slider == std::string("TrackBarP1")) {
                EXPECT_EQ(events, 0);
            }
        }
    }
}

TEST_F(ModeSelectionTest, SpheresUntickAutomaticSoTheNextReleaseDoesNotRun)
{
    loadSmallPicture();
    choose(2); // a geometry that keeps automatic mode: the selection itself runs
    EXPECT_EQ(host.results, 1);

    host.results = 0;
    // A sphere code unticks Automatic and does not run. The following slider change therefore only
    // updates its label.
    choose(6);
    EXPECT_FALSE(session.controls.checked(QStringLiteral("Automatic")));
    EXPECT_EQ(host.results, 0);
    session.controls.userSetValue(QStringLiteral("TrackBarP1"), 33);
    EXPECT_EQ(at("ValueP1").caption, QStringLiteral("33"));
    EXPECT_EQ(host.results, 0);
}

TEST_F(ModeSelectionTest, SelectionIsIgnoredWhileBusyOrWhileAScriptIsRead)
{
    // Pointers to member let the same checks run once with Busy set and once with ScriptLoading
    // set.
    for (bool session::Session::*flag : {&session::Session::Busy, &session::Session::ScriptLoading}) {
        const QStringList before = snapshot();
        // Raised only around the choice and lowered again before the checks, so the checks see an
        // idle session.
        session.*flag = true;
        choose(3);
        session.*flag = false;
        // The box shows the new item; the old mode stays in force.
        EXPECT_EQ(session.grid.GeometryType, 0);
        EXPECT_EQ(at("PatternBox").value, 3);
        set("PatternBox", 0);
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ModeSelectionTest, ModesWithoutTheirPanelsSayWhatIsMissingAndChangeNothing)
{
    session.FormReady = true;
    choose(2);
    click("SettingsBtn");
    ASSERT_TRUE(window.open);
    const QStringList before = snapshot();
    const int showsBefore = shows;
    host.results = 0;
    // These codes have no panel. Each choice must give exactly one Information message naming the
    // box's item, keep mode 2 and the Settings panel, and show nothing and run nothing.
    for (int code : {12, 13, 15, 16, 17, 18}) {
        SCOPED_TRACE(code);
        host.messages.clear();
        choose(code);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, MessageType::Information);
        EXPECT_TRUE(host.messages[0].second.contains(at("PatternBox").items.value(code)));
        EXPECT_EQ(session.grid.GeometryType, 2);
        EXPECT_EQ(snapshot(), before); // the box is back on the mode in force
        EXPECT_EQ(window.shownPanel, ControlPanel::Settings);
    }
    EXPECT_EQ(shows, showsBefore);
    EXPECT_EQ(host.results, 0);
}

TEST_F(ModeSelectionTest, SpirographIsDrawnAtOnceWhenNoRunFollows)
{
    loadSmallPicture();
    // A rendered result exists first, so the drawing after the choice can be told apart from an
    // empty canvas.
    render();
    session.controls.setChecked(QStringLiteral("Automatic"), false);
    host.results = 0;
    // Automatic is unticked, so no run follows the choice; the spirograph is still drawn once, at
    // the full square canvas width.
    choose(8);
    EXPECT_EQ(host.results, 1);
    EXPECT_EQ(session.ResultBitmap.width(), session.grid.CanvasWidth); // the square canvas, uncropped
    EXPECT_GT(session.grid.cells.Top, 0);
    EXPECT_EQ(at("StatusPanel").caption, QLatin1Char(' ') + session.texts.message(10));
}

TEST_F(ModeSelectionTest, ValueLabelsAndRimCaptionFollowTheirControls)
{
    set("GlassBar", 70);
    set("BlendBar", 30);
    set("ClipBar", 9);
    set("RimBar", 12);
    set("TrackBarP1", -20);
    int events = 0;
    session.run->onProcessEvents = [&] { ++events; };
    // A single call refreshes all the value labels and the rim caption, not only GlassBar's, and
    // processes events exactly once.
    pipeline::UpdateChange(session, QStringLiteral("GlassBar"));
    EXPECT_EQ(at("GlassLbl").caption, QStringLiteral("70"));
    EXPECT_EQ(at("BlendLbl").caption, QStringLiteral("30"));
    EXPECT_EQ(at("ClipLbl").caption, QStringLiteral("9"));
    EXPECT_EQ(at("ValueP1").caption, QStringLiteral("-20"));
    EXPECT_EQ(at("NoRim").caption, QLatin1Char(' ') + session.texts.caption(25) + QStringLiteral(": 12"));
    EXPECT_EQ(events, 1);
}

TEST_F(ModeSelectionTest, RimSliderReloadsTheSourceWithoutARun)
{
    // Before any picture there is nothing to frame and nothing to complain about.
    session.controls.userSetValue(QStringLiteral("RimBar"), 6);
    EXPECT_TRUE(host.messages.empty());

    set("NoRim", 1);
    loadSource(Picture(300, 150, Rgb{7, 8, 9}));
    session.controls.setChecked(QStringLiteral("Automatic"), true);
    const int height = session.SourceBitmap.height();
    session.controls.userSetValue(QStringLiteral("RimBar"), 20);
    EXPECT_EQ(session.RimWidth, 40); // Round(300 * 20 / 150)
    EXPECT_NE(session.SourceBitmap.height(), height);
    EXPECT_TRUE(at("NoRim").caption.endsWith(QStringLiteral(": 20")));
    // Even with Automatic ticked, a rim change reloads the source but runs nothing and reports
    // nothing.
    EXPECT_EQ(host.results, 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ModeSelectionTest, ChangeControlRunsOnlyInAutomaticModeWithNoRunOrVideoInProgress)
{
    loadSmallPicture();
    struct Case
    {
        bool automatic, busy, video;
        int runs;
    };
    // Only the first case runs: Automatic ticked with neither Busy nor VideoRendering set. Each of
    // the other cases differs from it in exactly one flag.
    for (const Case &c : {Case{true, false, false, 1}, Case{false, false, false, 0},
                          Case{true, true, false, 0}, Case{true, false, true, 0}}) {
        session.controls.setChecked(QStringLiteral("Automatic"), c.automatic);
        session.Busy = c.busy;
        session.VideoRendering = c.video;
        host.results = 0;
        pipeline::ChangeControl(session, QStringLiteral("TrackBarP1"));
        EXPECT_EQ(host.results, c.runs) << c.automatic << c.busy << c.video;
    }
}

// The control window.

TEST_F(ModeSelectionTest, PanelButtonsShowTheirPanelOnceTheWindowIsReady)
{
    // Until FormReady is set, a panel button neither opens the window nor shows anything.
    click("SettingsBtn");
    EXPECT_FALSE(window.open);
    EXPECT_EQ(shows, 0);

    session.FormReady = true;
    struct Case
    {
        const char *button;
        ControlPanel panel;
        QString caption;
        const char *sizePanel;
    };
    // Each button maps to a panel, the window caption it sets, and the control whose name becomes
    // sizePanel.
    const Case cases[] = {
        {"SettingsBtn", ControlPanel::Settings, QStringLiteral("Settings"), "SettingsPanel"},
        {"VideoBtn", ControlPanel::Video, QStringLiteral("Video"), "VideoPanel"},
        {"SourceBtn", ControlPanel::TextSource, QStringLiteral("Text source"), "SourcePanel"},
        {"PatternsBtn", ControlPanel::Pattern, session.texts.caption(62), "PatPanel1"},
    };
    for (const Case &c : cases) {
        const int before = shows;
        click(c.button);
        EXPECT_TRUE(window.open) << c.button;
        EXPECT_EQ(window.shownPanel, c.panel) << c.button;
        EXPECT_EQ(window.caption, c.caption) << c.button;
        EXPECT_EQ(window.sizePanel, QString::fromLatin1(c.sizePanel)) << c.button;
        EXPECT_EQ(shows, before + 1) << c.button;
    }

    // The pendulum panels are not there yet: said, and nothing else.
    for (const char *button : {"HarmBtn", "PantoBtn"}) {
        host.messages.clear();
        click(button);
        EXPECT_EQ(host.messages.size(), 1u) << button;
        EXPECT_EQ(window.shownPanel, ControlPanel::Pattern) << button;
        EXPECT_EQ(session.grid.GeometryType, 0) << button;
    }
}

TEST_F(ModeSelectionTest, ControlsDoesNothingWhileAPendulumModeFillsTheOpenWindow)
{
    session.FormReady = true;
    click("SettingsBtn");
    // Set directly to a pendulum code, without going through the box, while the Settings panel is
    // open.
    session.grid.GeometryType = 15;
    const int before = shows;
    click("PatternsBtn");
    EXPECT_EQ(window.shownPanel, ControlPanel::Settings);
    EXPECT_EQ(shows, before);

    // Once the window is closed the button opens it again.
    window.markClosed();
    click("PatternsBtn");
    EXPECT_TRUE(window.open);
    EXPECT_EQ(window.shownPanel, ControlPanel::Pattern);
    // Reopened on the Pattern panel, the window takes caption 177 rather than the caption 62 the
    // Patterns button uses otherwise.
    EXPECT_EQ(window.caption, session.texts.caption(177));
}

TEST_F(ModeSelectionTest, SelectionShowsThePatternPanelAgainOnlyInAnOpenWindow)
{
    session.FormReady = true;
    click("SettingsBtn");
    // With the window open, choosing code 7 switches it to the Pattern panel with that mode's
    // caption.
    choose(7);
    EXPECT_EQ(window.shownPanel, ControlPanel::Pattern);
    EXPECT_EQ(window.caption, session.texts.caption(108));

    click("VideoBtn");
    window.markClosed();
    const int before = shows;
    // With the window closed, a choice neither reopens it nor changes the panel it last held.
    choose(3);
    EXPECT_FALSE(window.open);
    EXPECT_EQ(window.shownPanel, ControlPanel::Video);
    EXPECT_EQ(shows, before);
}

TEST_F(ModeSelectionTest, ShowingAPanelDuringARunKeepsTheAbortCaption)
{
    session.FormReady = true;
    // While this flag is set, showing a panel keeps the abort caption (message 5). Once the flag
    // is cleared, showing a panel restores caption 4.
    session.updateButtonAborts = true;
    session.controls.setCaption(QStringLiteral("UpdateBtn"), session.texts.message(5));
    click("SettingsBtn");
    EXPECT_EQ(at("UpdateBtn").caption, session.texts.message(5));
    session.updateButtonAborts = false;
    click("VideoBtn");
    EXPECT_EQ(at("UpdateBtn").caption, session.texts.caption(4));
}

} // namespace
} // namespace tg::test
