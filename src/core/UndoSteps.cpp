#include "core/UndoSteps.h"

#include "geometry/DrawingBoard.h"
#include "pipeline/ModeSelection.h"

namespace tg::core {

namespace {

// The controls whose values make up what the user has set: sliders, spin edits, boxes, edits, the ticks
// of check lists.
bool remembered(const session::Control &c)
{
    using K = session::ControlKind;
    return (c.kind == K::TrackBar || c.kind == K::SpinEdit || c.kind == K::CheckBox ||
            c.kind == K::RadioButton || c.kind == K::ComboBox || c.kind == K::Edit ||
            c.kind == K::CheckList) &&
           c.name != QLatin1String("PageControl0");
}

// The boards the user draws on with the mouse: kaleidoscope, free drawing, manual pattern.
bool drawnOnBoard(int code)
{
    return code >= 9 && code <= 11;
}

QString updateCaption(const session::Session &session)
{
    // The button as it reads in the mode shown ("Make big graph" for the figures).
    const QString button = session.controls.at(QStringLiteral("UpdateBtn")).caption;
    return button.isEmpty() || button == session.texts.message(5) ? session.texts.caption(4) : button;
}

} // namespace

session::ControlSnapshot captureControls(session::Session &session)
{
    session::ControlSnapshot state;
    for (const session::Control *c : session.controls.all())
        if (remembered(*c))
            state.controls.push_back({c->name, c->value, c->text, c->itemChecks});
    if (drawnOnBoard(session.grid.GeometryType))
        state.strokes = geometry::boardState(session).strokes;
    state.source = session.sourcePictureCount;
    return state;
}

void restoreControls(session::Session &session, const session::ControlSnapshot &state)
{
    session::ControlModel &ui = session.controls;
    // No run while the controls go back: the mode chosen again would start one in automatic mode.
    const bool ready = session.FormReady;
    session.FormReady = false;
    for (const session::RememberedControl &r : state.controls)
        if (r.name == QLatin1String("PatternBox") && ui.value(r.name) != r.value)
            ui.userSetValue(r.name, r.value);
    for (const session::RememberedControl &r : state.controls) {
        session::Control *c = ui.find(r.name);
        if (!c)
            continue;
        if (c->kind == session::ControlKind::Edit)
            c->text = r.text;
        else if (c->kind == session::ControlKind::CheckList && c->itemChecks.size() == r.checks.size())
            c->itemChecks = r.checks; // the mode restored first brought the same items back
        else if (c->value != r.value)
            ui.setValueSilently(r.name, r.value);
    }
    session.refreshValueLabels();
    pipeline::ToggleAutomatic(session); // the sliders wired for the restored automatic mode
    // On a drawing board the drawing goes back to the strokes it had then, drawn as a finished stroke
    // leaves them: the black lines, which the board shows.
    if (drawnOnBoard(session.grid.GeometryType) && geometry::boardState(session).strokes != state.strokes) {
        geometry::PrepareBoard(session);
        geometry::EraseKaleidoscope(session);
        geometry::drawStrokes(session, state.strokes);
        session.host->showPreview(QStringLiteral("DrawImage"), session.DrawBitmap);
    }
    session.FormReady = ready;
}

bool showKeptResult(session::Session &session, const session::KeptResult &result)
{
    raster::Picture picture = result.picture();
    if (picture.isEmpty())
        return false;
    session.ResultBitmap = std::move(picture);
    // The cells of the last run describe another picture now; the exports wait for the next run.
    session.cellMap = {};
    session.resultUnfinished = !result.finished();
    session.host->showResult(session.ResultBitmap);
    session.host->fitZoom();
    return true;
}

QString unfinishedText(const session::Session &session)
{
    return QStringLiteral("Unfinished (aborted): press F5 or \"%1\" to make it whole")
        .arg(updateCaption(session));
}

QString outOfDateText(const session::Session &session)
{
    return QStringLiteral("Out of date: press F5 or \"%1\"").arg(updateCaption(session));
}

QString resultStatusText(const session::Session &session, const session::UndoHistory::Step &step)
{
    if (!step.result)
        return session.texts.message(10);
    if (!step.upToDate())
        return outOfDateText(session);
    if (!step.result->finished())
        return unfinishedText(session);
    return session.texts.message(10);
}

} // namespace tg::core
