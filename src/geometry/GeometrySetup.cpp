#include "geometry/GeometrySetup.h"

#include "geometry/DrawingBoard.h"
#include "geometry/MotifGenerator.h"
#include "geometry/SmartGrid.h"
#include "session/Session.h"

namespace tg::geometry {

namespace {

// clang-format off
const SliderSetup kSliders[9][6] = {
    // 0 Pinch and blow
    {{-50, 100, 0, 30}, {}, {}, {}, {}, {}},
    // 1 Circular: ring width, turn of the even rings, centre x, centre y, growth of the segment count
    {{0, 100, 20, 9}, {0, 100, 0, 31}, {-100, 100, 0, 32}, {-100, 100, 0, 33}, {0, 100, 0, 34}, {}},
    // 2 Twirling spiral: twist, arms, centre x, centre y, radial steps
    {{-100, 100, 0, 30}, {5, 100, 25, 35}, {-100, 100, 0, 32}, {-100, 100, 0, 33}, {5, 50, 20, 36}, {}},
    // 3 Hexagons: size, irregularity and glass size, row height
    {{0, 100, 40, 9}, {0, 100, 80, 37}, {-50, 100, 10, 38}, {}, {}, {}},
    // 4 Tube (horizontal): profile, compression, shade depth
    {{-100, 100, 0, 30}, {100, 200, 100, 39}, {0, 100, 30, 40}, {}, {}, {}},
    // 5 Tube (vertical)
    {{-100, 100, 0, 30}, {100, 200, 100, 39}, {0, 100, 30, 40}, {}, {}, {}},
    // 6 Spheres: smallest radius, tolerated overlap, radius spread, test points
    {{0, 100, 10, 9}, {0, 100, 0, 41}, {0, 100, 60, 42}, {0, 100, 40, 43}, {}, {}},
    // 7 Simple spheres: smallest radius, density, radius spread
    {{0, 100, 20, 9}, {0, 100, 0, 41}, {0, 100, 60, 42}, {}, {}, {}},
    // 8 Spirograph: fixed radius, rolling radius, pen distance, turns, smoothness, zoom
    {{-100, 100, 90, 44}, {-100, 100, 65, 45}, {-100, 100, 25, 46}, {0, 100, 13, 47}, {10, 100, 20, 48}, {0, 100, 0, 9}},
};
// clang-format on

QString name(const char *prefix, int k)
{
    return QString::fromLatin1(prefix) + QString::number(k);
}

} // namespace

const SliderSetup *sliderSetup(int code)
{
    return code >= 0 && code <= 8 ? kSliders[code] : nullptr;
}

void resetModeControls(session::Session &session, int code)
{
    session::ControlModel &ui = session.controls;
    for (const char *c : {"UpdateBtn", "GridShow", "WhiteGrid", "Automatic", "FrameOnly"})
        ui.setEnabled(QString::fromLatin1(c), true);
    for (const char *c : {"KeepShape", "GlassFX", "ApplyShade", "GlassBar", "GlassLbl", "CBSkipCenter"})
        ui.setEnabled(QString::fromLatin1(c), false);
    ui.setChecked(QStringLiteral("CBSkipCenter"), false);
    for (int k = 1; k <= 6; ++k)
        ui.setVisible(name("TrackBarP", k), false);
    for (const char *c : {"KaleidoBox", "DeformBox", "ManualBox", "PatPanel1", "PatPanel2", "PatPanel3",
                          "PatPanel4", "PatPanel5", "FreeScroll"})
        ui.setVisible(QString::fromLatin1(c), false);

    const SliderSetup *sliders = sliderSetup(code);
    for (int k = 1; k <= 6; ++k) {
        const int entry = sliders ? sliders[k - 1].caption : 0;
        ui.setCaption(name("LabelP", k), entry ? session.texts.message(entry) : QString());
    }
    ui.setCaption(QStringLiteral("UpdateBtn"), session.texts.caption(4));
    ui.setVisible(QStringLiteral("TabDraw"), false);

    // Unticking fires the box's click handler; the tube shade handler already sees the new code.
    if (code != 4 && code != 5)
        ui.setChecked(QStringLiteral("ApplyShade"), false);
    if (code != 9 && code != 10 && code != 14)
        ui.setValueSilently(QStringLiteral("PageControl0"), 0);

    for (int k = 1; k <= 6; ++k) {
        const bool shown = !ui.at(name("LabelP", k)).caption.isEmpty();
        ui.setVisible(name("LabelP", k), shown);
        ui.setVisible(name("ValueP", k), shown);
    }
}

void refreshGeometryTexts(session::Session &session)
{
    session::ControlModel &ui = session.controls;
    const int code = session.grid.GeometryType;
    const SliderSetup *sliders = sliderSetup(code);
    for (int k = 1; k <= 6; ++k) {
        const int entry = sliders ? sliders[k - 1].caption : 0;
        if (ui.find(name("LabelP", k)))
            ui.setCaption(name("LabelP", k), entry ? session.texts.message(entry) : QString());
    }
    if ((code == 9 || code == 10) && ui.find(QStringLiteral("KaleidoBox")))
        ui.setCaption(QStringLiteral("KaleidoBox"), session.texts.caption(code == 9 ? 42 : 78));
}

namespace {

// The drawing boards and the generator: their boxes, the board's tab in front, a white board.
void setUpBoardMode(session::Session &session, int code)
{
    session::ControlModel &ui = session.controls;
    if (code == 14) {
        if (!session.PictureLoaded)
            return;
        ui.setVisible(QStringLiteral("PatPanel4"), true);
        ui.setChecked(QStringLiteral("Blending"), false);
        ui.setVisible(QStringLiteral("TabDraw"), true);
        ui.setValueSilently(QStringLiteral("PageControl0"), 1);
        DrawMotif(session, session.viewerSize); // the board shows the motif of the slots as they are
        return;
    }
    ui.setVisible(QStringLiteral("PatPanel1"), true);
    ui.setVisible(QStringLiteral("TabDraw"), true);
    ui.setValueSilently(QStringLiteral("PageControl0"), 1);
    if (code == 11) {
        ui.setChecked(QStringLiteral("ShowPictArea"), false);
        ui.setVisible(QStringLiteral("ManualBox"), true);
    } else {
        boardState(session).DrawnPoints.clear();
        ui.setVisible(QStringLiteral("KaleidoBox"), true);
        ui.setCaption(QStringLiteral("KaleidoBox"), session.texts.caption(code == 9 ? 42 : 78));
        for (const char *radio : {"Kal2x", "Kal4x", "Kal8x"})
            ui.setVisible(QString::fromLatin1(radio), code == 9);
        ui.setVisible(QStringLiteral("FreeScroll"), code == 10);
        ui.setChecked(QStringLiteral("Automatic"), false);
    }
    PrepareBoard(session);
    EraseKaleidoscope(session);
}

} // namespace

void applyGeometrySetup(session::Session &session, int code)
{
    session::ControlModel &ui = session.controls;
    session.grid.GeometryType = uint8_t(code);
    ui.setValueSilently(QStringLiteral("PatternBox"), code);
    resetModeControls(session, code);
    // Every selection empties the board's stroke buffer.
    boardState(session).StrokeX.clear();
    boardState(session).StrokeY.clear();
    if (code == 9 || code == 10 || code == 11 || code == 14) {
        setUpBoardMode(session, code);
        return;
    }
    if (code == 13) {
        if (!session.PictureLoaded)
            return;
        ui.setVisible(QStringLiteral("PatPanel2"), true);
        ui.setChecked(QStringLiteral("Blending"), false);
        ui.setEnabled(QStringLiteral("FrameOnly"), false);
        session.refreshValueLabels();
        return;
    }
    if (code == 12) {
        // The smart grid's panel, and the grid of the picture as its controls divide it.
        if (!session.PictureLoaded)
            return;
        ui.setVisible(QStringLiteral("PatPanel3"), true);
        ui.setChecked(QStringLiteral("Blending"), false);
        session.refreshValueLabels();
        AnalyseSmartGrid(session);
        return;
    }
    // The modes above the geometries show panels of their own.
    if (code > 8)
        return;

    // Set silently: selecting a geometry restores its defaults without a change event per slider;
    // the selection refreshes the labels (and runs) once at its end.
    const SliderSetup *sliders = sliderSetup(code);
    for (int k = 1; k <= 6 && sliders; ++k) {
        const SliderSetup &s = sliders[k - 1];
        if (!s.caption)
            continue;
        session::Control &c = ui.at(name("TrackBarP", k));
        c.minimum = s.minimum;
        c.maximum = s.maximum;
        c.value = s.defaultValue;
        c.defaultValue = s.defaultValue;
        // A slider whose caption text is empty (a language file may blank it) stays hidden with its labels.
        c.visible = !session.texts.message(s.caption).isEmpty();
    }
    ui.setVisible(QStringLiteral("PatPanel1"), true);
    ui.setVisible(QStringLiteral("DeformBox"), true);

    switch (code) {
    case 1:
        ui.setEnabled(QStringLiteral("KeepShape"), true);
        break;
    case 4:
    case 5: {
        ui.setEnabled(QStringLiteral("ApplyShade"), true);
        const bool shade = ui.checked(QStringLiteral("ApplyShade"));
        for (const char *c : {"TrackBarP3", "LabelP3", "ValueP3"})
            ui.setVisible(QString::fromLatin1(c), shade);
        break;
    }
    case 6:
    case 7:
        ui.setChecked(QStringLiteral("Automatic"), false);
        ui.setEnabled(QStringLiteral("GridShow"), false);
        ui.setEnabled(QStringLiteral("WhiteGrid"), false);
        for (const char *c : {"GlassFX", "GlassBar", "GlassLbl"})
            ui.setEnabled(QString::fromLatin1(c), true);
        break;
    case 8:
        ui.setEnabled(QStringLiteral("CBSkipCenter"), true);
        break;
    default:
        break;
    }
    session.refreshValueLabels();
}

} // namespace tg::geometry
