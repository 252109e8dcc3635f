#pragma once

// The video panel: its controls, and what the script buttons, the size and compressor boxes, "Create video"
// and "Save video" do.

#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QString>
#include <QStringList>

namespace tg::session {
class ControlRegistry;
}

namespace tg::video {

/// The script list, the automation labels, the script buttons and the video controls.
void registerControls(session::ControlRegistry &registry);

/// The panel's handlers on the session's controls.
void wireVideo(session::Session &session);

/// The video the panel makes: the temporary folder's "movie~.avi".
QString videoPath(const session::Session &session);
/// Whether a video was made in this run of the program: only such a video is offered by "Save video" (the
/// file at videoPath may be left by an earlier run). Set when a creation succeeds.
bool videoMadeInThisRun(session::Session &session);
void setVideoMadeInThisRun(session::Session &session, bool made);

/// The filters of the script dialog and of the "Save video" dialog.
QStringList scriptFilters();
QStringList videoFilters();

/// Who asked for a script: "Load script file" and the menu's "Load Script" ask for a file, "Reload script"
/// reads the file chosen last again.
enum class ScriptSender { Load, Reload };

/**
 * Reads a script chosen in the script dialog (or the one chosen last), shows its warnings and fills the
 * script list. Refused while a video is made; a file that cannot be read changes nothing.
 */
void ReloadScript(session::Session &session, ScriptSender sender);

/**
 * "Create video": makes the video of the script in use with the panel's frame size, compressor and trial
 * setting, or, clicked while a video is made, ends that creation after the current frame. The creation
 * is handed to the session's work dispatcher when there is one.
 */
void StartVideoCreation(session::Session &session);

/// A new entry of the frame-size box (or compressor): accepted, or refused for the picture's own size
/// without a picture.
void ChangeVideoSize(session::Session &session);

/// "Save video": copies the last video made to a file chosen in the save dialog; ".avi" is added to a name
/// whose extension is not exactly ".avi".
Status SaveVideoFile(session::Session &session);

/// The name "Save video" writes for a chosen name.
QString videoSaveName(const QString &chosen);

/**
 * Fills the compressor box from the compressors found here and selects the stored index, or, when that
 * is 0 or not in the list, "Microsoft Video 1" when it is there.
 */
void InitiateCodecs(session::Session &session, int storedIndex);

/// The four-character code of the compressor selected in the box; empty when none is.
QString selectedCodec(const session::Session &session);

} // namespace tg::video
