#pragma once

#include "session/Session.h"
#include "session/UndoHistory.h"

namespace tg::core {

/// What the user has set now: the value of every control that holds one, and on a drawing board the
/// strokes drawn on it.
session::ControlSnapshot captureControls(session::Session &session);

/// Puts the controls back as they were (a different mode first, so its sliders are set up before their
/// values go back on top) and, on a drawing board, redraws the strokes; starts no run.
void restoreControls(session::Session &session, const session::ControlSnapshot &state);

/// Shows a kept result again as the result of the session (what a save then writes); false when its
/// picture was dropped and has to be made again by a run.
bool showKeptResult(session::Session &session, const session::KeptResult &result);

/// The status text that tells the truth about the result shown with the controls of `step`.
QString resultStatusText(const session::Session &session, const session::UndoHistory::Step &step);

/// The status text of a result that an aborted run left.
QString unfinishedText(const session::Session &session);
/// The status text of a result that no longer matches the controls.
QString outOfDateText(const session::Session &session);

} // namespace tg::core
