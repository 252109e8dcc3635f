#pragma once

#include "raster/PictureFile.h"
#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QSize>
#include <QString>

namespace tg::pipeline {

using session::Session;

/// Builds SourceBitmap from PicturePath (or keeps the text picture) with the white rim, and resets
/// the controls for a new picture. A file that cannot be read leaves everything as it was.
Status LoadPicture(Session &session);
/// LoadPicture with the file at PicturePath already read (its picture is taken).
Status LoadPicture(Session &session, raster::PictureRead &&read);

/// Why the source is reloaded.
enum class ReloadSender { Other, NoRim, Text };

/// Reloads the source: the video source while a video renders, the text picture, or the file again.
Status LoadNewPicture(Session &session, ReloadSender sender);

/// Change of the multiplier: reload, then a run.
void EnlargePictureMosaic(Session &session);

/// Change of the text, click of "Use text pattern", or a font chosen.
void UseTextPattern(Session &session, bool fromEdit);
/// Renders the text of the text box in the chosen font into TextBitmap.
/// False when the text cannot be drawn (no visible width, or too large); a message says why.
[[nodiscard]] bool CreateTextBitmap(Session &session);
/// Font button: asks the host for a font.
void SelectFont(Session &session);

/// "Load mask": asks for a file, then loadMaskFile.
Status LoadMask(Session &session);
Status loadMaskFile(Session &session, const QString &path);

/// "Load glass FX": asks for a file, then loadGlassFile.
Status LoadGlassFX(Session &session);
Status loadGlassFile(Session &session, const QString &path);
/// The glass texture the program carries, used until the user loads another.
Status loadDefaultGlass(Session &session);

/// "Save Bitmap": asks for a name and writes the result picture.
Status SaveResult(Session &session);
/// Writes the result to the file it was last saved to in this session, or asks as SaveResult does.
Status SaveResultAgain(Session &session);
/// The name a save dialog's choice is written under: known picture extensions stay, the extension of
/// a picture type the program does not write is an error, other names get the extension of the chosen
/// file type (0 all, 1 bitmap, 2 JPEG, 3 PNG).
Result<QString> resolveSaveName(const QString &chosen, int filterIndex);

/// The file name the save dialog suggests for the result of the current source.
QString suggestedSaveName(const Session &session);

/// Extracts a picture the program carries into the temporary folder and makes it the source path.
Status LoadDefaultPicture(Session &session, const QString &name);

/// Frame size of an item of the video size box; item 0 is the size of the picture itself.
QSize videoFrameSize(int item, QSize pictureSize);
/// Cuts the source file to the proportions of the video size, scales it and writes VideoSource.bmp.
Status PrepareVideoSource(Session &session);

} // namespace tg::pipeline
