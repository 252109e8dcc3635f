// What the pendulum controls do when they change: redraws, sync, value labels, random settings, the
// colour controls, and the wiring of all of it.

#include "pendulum/Pendulum.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tg::pendulum {

using session::Control;
using session::ControlModel;
using session::Session;

namespace {

QString name(const char *n)
{
    return QString::fromLatin1(n);
}

// For example, indexed("Ampl", 2) gives "Ampl2".
QString indexed(const char *base, int n)
{
    return QString::fromLatin1(base) + QString::number(n);
}

void setLabel(ControlModel &ui, const QString &label, int value)
{
    ui.setCaption(label, QString::number(value));
}

// Sets a control from code with the redraws held back, leaving the hold as it was.
struct HoldRedraws
{
    PendulumState &st;
    // This is the flag as found, and the destructor puts it back. A hold opened inside an outer
    // hold therefore leaves the outer one in force.
    bool before;
    explicit HoldRedraws(PendulumState &s) : st(s), before(s.SuppressRedraw) { st.SuppressRedraw = true; }
    ~HoldRedraws() { st.SuppressRedraw = before; }
};

void copyPendulum(Session &s, int from, int to)
{
    // While the hold is in place, any UpdateGraph the copies set off returns at once, so the four
    // copies cause no redraws.
    HoldRedraws hold(state(s));
    ControlModel &ui = s.controls;
    for (const char *part : {"Freq", "Ampl", "Phas", "Damp"})
        ui.setValue(indexed(part, to), ui.value(indexed(part, from)));
}

void seedFromClock(Session &s)
{
    // With a fixed seed, each call seeds with seed + count, the count going up by one each time.
    // Seed 7 gives 8, then 9, and so on: each call differs, but a run can be repeated.
    if (s.randomSeed) {
        s.random.seed(*s.randomSeed + ++s.reseedCount);
        return;
    }
    s.random.seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

int R(Session &s, int n)
{
    // This draws uniformly from 0..n−1: R(s, 5) gives 0 to 4. A non-positive n gives 0.
    return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(s.random);
}

} // namespace

void UpdateGraph(Session &s)
{
    PendulumState &st = state(s);
    // A set flag is how HoldRedraws and CreateRandom hold back the redraw.
    if (st.SuppressRedraw)
        return;
    // The flag is raised during the sync copies so that their changes do not reenter. It is
    // lowered again before the single redraw.
    st.SuppressRedraw = true;
    UpdateHarmLabels(s);
    if (s.controls.checked(name("Sync1")))
        SyncPendulums(s);
    if (s.controls.checked(name("Sync2")))
        SyncPaper(s);
    st.SuppressRedraw = false;
    RedrawPendulumFigure(s);
}

void UpdatePintoGraph(Session &s)
{
    if (state(s).SuppressRedraw)
        return;
    UpdatePintoLabels(s);
    DrawPintograph(s);
}

void SyncDisks(Session &s, const QString &sender)
{
    // Sync1 hides the pendulums' tab and copies pendulum 1 to 2. Any other sender hides TabVerP
    // and copies 3 to 4. The copy only happens while the box is ticked.
    const bool pen = sender == QLatin1String("Sync1");
    const QString tab = pen ? name("TabVerA") : name("TabVerP");
    const bool on = s.controls.checked(sender);
    s.controls.setVisible(tab, !on);
    if (on) {
        if (pen)
            SyncPendulums(s);
        else
            SyncPaper(s);
    }
}

void SyncPendulums(Session &s)
{
    copyPendulum(s, 1, 2);
}

void SyncPaper(Session &s)
{
    copyPendulum(s, 3, 4);
}

void UpdateHarmLabels(Session &s)
{
    ControlModel &ui = s.controls;
    // Per pendulum: the labels of amplitude, phase, damping and frequency.
    static const int kLabels[4][4] = {{1, 2, 3, 13}, {4, 5, 6, 14}, {7, 8, 9, 15}, {10, 11, 12, 16}};
    for (int n = 0; n < 4; ++n) {
        const int *l = kLabels[n];
        // Pendulum 1 fills labels 1, 2, 3 and 13. Its amplitude label shows Ampl / 2.5 rounded, so
        // Ampl 100 shows 40.
        setLabel(ui, indexed("HarmLbl", l[0]), roundEven(ui.intValue(indexed("Ampl", n + 1)) / 2.5));
        setLabel(ui, indexed("HarmLbl", l[1]), ui.intValue(indexed("Phas", n + 1)));
        setLabel(ui, indexed("HarmLbl", l[2]), ui.intValue(indexed("Damp", n + 1)));
        setLabel(ui, indexed("HarmLbl", l[3]), ui.intValue(indexed("Freq", n + 1)));
    }
}

void UpdatePintoLabels(Session &s)
{
    ControlModel &ui = s.controls;
    auto v = [&](const char *n) { return ui.intValue(name(n)); };
    // For example, Radius3 = 80 shows 15, and Speed1 = 125 below shows 100.
    setLabel(ui, name("PanLbl1"), roundEven((v("Radius3") - 50) / 2.0));
    setLabel(ui, name("PanLbl2"), v("Radius1") - 20);
    setLabel(ui, name("PanLbl3"), roundEven((v("Radius4") - 50) / 2.0));
    setLabel(ui, name("PanLbl4"), v("Radius2") - 20);
    setLabel(ui, name("PanLbl5"), v("DiskDist"));
    setLabel(ui, name("PanLbl6"), roundEven(v("PentaLen") / 3.0));
    setLabel(ui, name("PanLbl7"), roundEven((v("Speed1") - 1) / 1.24));
    setLabel(ui, name("PanLbl8"), v("OffBar"));
    setLabel(ui, name("PanLbl9"), v("Speed3"));
}

void refreshPendulumLabels(Session &s)
{
    UpdateHarmLabels(s);
    UpdatePintoLabels(s);
}

void SetPantoPreset(Session &s)
{
    PendulumState &st = state(s);
    {
        HoldRedraws hold(st);
        // The row is clamped to the 21 rows of PintoPresets.
        const int row = std::clamp(roundEven(s.controls.value(name("PantPresetBox"))), 0, 20);
        const auto &preset = st.PintoPresets[size_t(row)];
        s.controls.setValue(name("Speed1"), preset[0]);
        s.controls.setValue(name("OffBar"), preset[1]);
        s.controls.setValue(name("Speed3"), preset[2]);
    }
    // This clears the flag even if it was set before the call, so the labels and the drawing below
    // always run.
    st.SuppressRedraw = false;
    // The sliders moved, so their labels follow (the drawing below shows the new values too).
    UpdatePintoLabels(s);
    DrawPintograph(s);
}

void CreateRandom(Session &s)
{
    PendulumState &st = state(s);
    seedFromClock(s);
    ControlModel &ui = s.controls;
    st.SuppressRedraw = true;
    // Any geometry other than the harmonograph's code randomises the pintograph.
    if (s.grid.GeometryType == int(Figure::Harmonograph)) {
        for (int n = 1; n <= 4; ++n) {
            // Pendulums 1 and 2 get amplitudes 60..109, and pendulums 3 and 4 get 35..59.
            // Frequencies are 1..5.
            const int amplitude = n <= 2 ? 60 + R(s, 50) : 35 + R(s, 25);
            ui.setValue(indexed("Ampl", n), amplitude);
            ui.setValue(indexed("Freq", n), 1 + R(s, 5));
            // The first draw is held in a variable so the two draws happen in a fixed order. C++
            // leaves the operand order of a subtraction unspecified, and a fixed seed must repeat
            // the same settings. Phase lands in −59..59 and damping in −7..9.
            const int phaseA = R(s, 60);
            ui.setValue(indexed("Phas", n), phaseA - R(s, 60));
            const int dampA = R(s, 10);
            ui.setValue(indexed("Damp", n), dampA - R(s, 8));
        }
        ui.setValue(name("Amount"), 1000 + R(s, 1000));
        const int a1 = R(s, 60);
        ui.setValue(name("Angl1"), a1 - R(s, 60));
        const int a2 = R(s, 60);
        ui.setValue(name("Angl2"), a2 - R(s, 60));
    } else {
        ui.setChecked(name("CBInnerA"), R(s, 2) == 1);
        ui.setChecked(name("CBInnerB"), R(s, 2) == 1);
        ui.setValue(name("Radius1"), 20 + R(s, 40));
        ui.setValue(name("Radius2"), 50 + R(s, 100));
        ui.setValue(name("Radius3"), 20 + R(s, 40));
        ui.setValue(name("Radius4"), 50 + R(s, 100));
        ui.setValue(name("DiskDist"), R(s, 50));
        ui.setValue(name("PentaLen"), R(s, 150));
        ui.setValue(name("Speed1"), R(s, 125));
        ui.setValue(name("OffBar"), R(s, 50));
        ui.setValue(name("Speed3"), R(s, 45));
    }
    // Every setValue above met a set flag, so the figure is drawn once, here.
    st.SuppressRedraw = false;
    // Every slider moved; its label shows where it went.
    refreshPendulumLabels(s);
    RedrawPendulumFigure(s);
}

void ColPenMouseDown(Session &s, const QString &sender)
{
    // The control's integer is read as a hex colour. A cancelled dialog changes nothing.
    const raster::Rgb current = raster::Rgb::fromHex(uint32_t(s.controls.intValue(sender)));
    const auto chosen = s.host->chooseColour(s.texts.caption(194), current);
    if (!chosen)
        return;
    // The value is set silently, so the redraw below is the only one.
    s.controls.setValueSilently(sender, chosen->toHex());
    RedrawPendulumFigure(s);
}

void HSVBox1MouseUp(Session &s)
{
    ControlModel &ui = s.controls;
    // The HSV boxes are copied to the pen and canvas colours only while RB3 is not ticked.
    if (!ui.checked(name("RB3"))) {
        ui.setValueSilently(name("ColPen"), ui.value(name("HSVBox1")));
        ui.setValueSilently(name("ColCanv"), ui.value(name("HSVBox2")));
    }
    RedrawPendulumFigure(s);
}

bool isPendulumControl(const Session &session, const QString &controlName)
{
    if (controlName == QLatin1String("MultSpin"))
        return true;
    const session::Control *c = session.controls.find(controlName);
    // Walk up the panels; the tables nest a few levels deep.
    for (int depth = 0; c && depth < 16; ++depth) {
        if (c->panel == QLatin1String("HarmPanel"))
            return true;
        c = session.controls.find(c->panel);
    }
    return false;
}

void wirePendulum(Session &session)
{
    ControlModel &ui = session.controls;
    // The handlers keep this pointer, so they may only run while the session lives.
    Session *s = &session;
    auto on = [&ui](const QString &n) -> Control & { return ui.at(n); };
    const auto graph = [s](Control &) { UpdateGraph(*s); };
    const auto pinto = [s](Control &) { UpdatePintoGraph(*s); };

    for (int n = 1; n <= 4; ++n) {
        for (const char *part : {"Ampl", "Freq", "Phas", "Damp"})
            on(indexed(part, n)).onChange = graph;
        on(indexed("CB", n)).onClick = graph;
    }
    // " Fill-out" changes the preview as much as any slider, so it redraws as they do.
    for (const char *n : {"Angl1", "Angl2", "Angl5", "HarmRotBar", "Amount", "PenThick", "Offset",
                          "HarmDensBar", "Enlargement", "MultiColorBox"})
        on(name(n)).onChange = graph;
    // MultiColorBox gets both onChange and onClick.
    for (const char *n : {"RB1", "RB2", "RB3", "MultiColorBox", "CBBound"})
        on(name(n)).onClick = graph;

    for (const char *n :
         {"Radius1", "Radius2", "Radius3", "Radius4", "DiskDist", "PentaLen", "Speed1", "OffBar", "Speed3"})
        on(name(n)).onChange = pinto;
    for (const char *n : {"CBInnerA", "CBInnerB"})
        on(name(n)).onClick = pinto;

    on(name("Sync1")).onClick = [s](Control &c) { SyncDisks(*s, c.name); };
    on(name("Sync2")).onClick = [s](Control &c) { SyncDisks(*s, c.name); };
    on(name("PantPresetBox")).onChange = [s](Control &) { SetPantoPreset(*s); };
    on(name("LuckyHarmBtn")).onClick = [s](Control &) { CreateRandom(*s); };
    on(name("AnimateBtn")).onClick = [s](Control &) { ShowAnimation(*s); };
    on(name("ColPen")).onClick = [s](Control &c) { ColPenMouseDown(*s, c.name); };
    on(name("ColCanv")).onClick = [s](Control &c) { ColPenMouseDown(*s, c.name); };
    // Releasing an HSV box applies both boxes' colours, while a click on one opens the dialog
    // below.
    on(name("HSVBox1")).onLastChange = [s](Control &) { HSVBox1MouseUp(*s); };
    on(name("HSVBox2")).onLastChange = [s](Control &) { HSVBox1MouseUp(*s); };
    // Our pickers are swatches: a click picks the colour in a dialog, and letting go of it is the release.
    const auto pick = [s](Control &c) {
        // The dialog uses the control's caption as its title, or text 194 when the caption is
        // empty.
        const auto chosen = s->host->chooseColour(c.caption.isEmpty() ? s->texts.caption(194) : c.caption,
                                                  raster::Rgb::fromHex(uint32_t(c.intValue())));
        if (!chosen)
            return;
        s->controls.setValueSilently(c.name, chosen->toHex());
        HSVBox1MouseUp(*s);
    };
    on(name("HSVBox1")).onClick = pick;
    on(name("HSVBox2")).onClick = pick;
    on(name("PresetBox")).onClick = [s](Control &) { SetPresetColor(*s); };
    on(name("PresetBox")).onChange = [s](Control &) { SetPresetColor(*s); };
    on(name("ProjectBtn")).onClick = [s](Control &) { SaveNewPreset(*s); };

    // Both figure codes share this mode: a run makes the big graph, and showing it redraws the
    // preview.
    session::Session::OwnMode mode;
    mode.run = [](Session &x) { MakeBigGraph(x); };
    mode.shown = [](Session &x) { RedrawPendulumFigure(x); };
    session.ownModes[int(Figure::Harmonograph)] = mode;
    session.ownModes[int(Figure::Pintograph)] = mode;
    // The source picture is the source bitmap when TextPattern is set, and the loaded bitmap
    // otherwise.
    session.sourcePictureLoaded.push_back(
        [](Session &x) { LoadHarmSource(x, x.TextPattern ? x.SourceBitmap : x.LoadedBitmap); });
}

} // namespace tg::pendulum
