/*
 * Builds and drives the video panel. The control table, hints and text refresher are registered,
 * and wireVideo attaches the handlers and captions. The handlers read scripts, check a creation
 * request and start makeVideo. PanelState, kept through the session, holds the last accepted size
 * entry, the script chosen last and whether a video was made in this run. makeVideo locks the
 * controls that would change the frames, runs CreateVideo on the fixed file videoPath names, then
 * unlocks them and reports. SaveVideoFile later copies that file to a name the user picks.
 */
#include "video/VideoControls.h"

#include "pipeline/ModeSelection.h"
#include "pipeline/SourcePicture.h"
#include "raster/AtomicFile.h"
#include "session/ControlRegistry.h"
#include "session/SaveFolder.h"
#include "session/Session.h"
#include "video/Avi.h"
#include "video/Creation.h"
#include "video/Script.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tg::video {

namespace {

using K = session::ControlKind;
using session::ControlSpec;
using session::MessageType;
using session::Session;

// Twenty-one entries in one "|"-separated string. Entry 0 is the picture's own size and is
// retitled in wireVideo. Entries 1..10 are 4:3 and 11..20 are 16:9, the range frameSizeOf takes.
#define VIDEO_SIZE_ITEMS                                                                                     \
    "Original size|240 x 180 (4:3)|320 x 240 (4:3)|400 x 300 (4:3)|480 x 360 (4:3)|600 x 450 (4:3)|"         \
    "768 x 576 (4:3)|1024 x 768 (4:3)|1280 x 960 (4:3)|1440 x 1080 (4:3)|1920 x 1440 (4:3)|"                 \
    "240 x 135 (16:9)|320 x 180 (16:9)|400 x 225 (16:9)|480 x 270 (16:9)|600 x 338 (16:9)|"                  \
    "768 x 432 (16:9)|1024 x 576 (16:9)|1280 x 720 (16:9)|1440 x 810 (16:9)|1920 x 1080 (16:9)"

// clang-format off
const ControlSpec kVideoControls[] = {
    {"GroupBox10",     K::GroupBox,  "VideoPanel", 0, 0, 1, 0, "  Script data "},
    {"Label2",         K::Label,     "GroupBox10", 0, 0, 1, 0, "Type of pattern: <none>"},
    {"FXList",         K::ListView,  "GroupBox10", 0, 0, 1, 0, "Frame\tP1\tP2\tP3\tP4\tP5\tP6"},
    {"GroupBox9",      K::GroupBox,  "VideoPanel", 0, 0, 1, 0, "  Automation parameters "},
    {"Label37",        K::Label,     "GroupBox9",  0, 0, 1, 0, "Frame"},
    {"FrameNr",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP1",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP2",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP3",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP4",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP5",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"AutomP6",        K::Label,     "GroupBox9",  0, 0, 1, 0, "0"},
    {"ReloadBtn",      K::Button,    "GroupBox9",  0, 0, 1, 0, "Reload script", false},
    {"LoadScriptBtn",  K::Button,    "GroupBox9",  0, 0, 1, 0, "Load script file"},
    {"GroupBox11",     K::GroupBox,  "VideoPanel", 0, 0, 1, 0, "  Video controls"},
    {"Label43",        K::Label,     "GroupBox11", 0, 0, 1, 0, "Video output size:"},
    {"VideoSizeBox",   K::ComboBox,  "GroupBox11", 0, 0, 1, 2, "", true, true, VIDEO_SIZE_ITEMS},
    {"CodecLabel",     K::Label,     "GroupBox11", 0, 0, 1, 0, "Video codec:"},
    {"CodecBox",       K::ComboBox,  "GroupBox11", 0, 0, 1, -1, ""},
    {"ShowPreview",    K::CheckBox,  "GroupBox11", 0, 1, 1, 1, " Show preview"},
    {"TrialRun",       K::CheckBox,  "GroupBox11", 0, 1, 1, 1, " Trial run (wire-frame only)"},
    {"CBOpenPlayer",   K::CheckBox,  "GroupBox11", 0, 1, 1, 1, " Open player at completion"},
    {"Panel7",         K::Panel,     "GroupBox11", 0, 0, 1, 0, ""},
    {"CreateVideoBtn", K::Button,    "GroupBox11", 0, 0, 1, 0, "Create video"},
};
// clang-format on

const session::ControlHint kVideoHints[] = {
    {"FXList", "The datasets of the script: a key frame and the six parameters there; frames between them "
               "are interpolated."},
    {"ReloadBtn", "Reads the script chosen last again, after it was edited."},
    {"LoadScriptBtn", "Chooses an animation script: the pattern and its six parameters at a few key frames."},
    {"VideoSizeBox", "Frame size of the video: the picture's own size or a fixed 4:3 or 16:9 size."},
    {"CodecBox", "The compressor of the video file."},
    {"ShowPreview", "Shows every frame in the viewer while a video is made."},
    {"TrialRun", "Makes every frame as a wire frame only: quick, to check the movement before the real video."},
    {"CBOpenPlayer", "Opens the video player with the new video when it is done."},
    {"Panel7", "The picture the video's frames are made from, cut to the frame's shape."},
    {"CreateVideoBtn", "Makes the video of the script; clicked again, ends it after the current frame."},
};

/// What the panel keeps between its handlers.
struct PanelState
{
    /// The frame-size entry last accepted; a refused change goes back to it.
    int SavedVideoSizeIndex = 2;
    /// The script chosen last in the dialog, for "Reload script".
    QString chosenScript;
    /// A video was made in this run of the program (a file left by an earlier run is not offered).
    bool videoMade = false;
};

// The panel's state as the session keeps it, shared by all the handlers below.
PanelState &panelState(Session &session)
{
    return session.state<PanelState>();
}

// The controls named by several handlers, kept as QString constants.
const QString kVideoSizeBox = QStringLiteral("VideoSizeBox");
const QString kCodecBox = QStringLiteral("CodecBox");
const QString kCreateVideoBtn = QStringLiteral("CreateVideoBtn");

/// The controls that must not change while a video is made: they would change the frames' size, the
/// compressor or the script under the running creation.
const char *const kLockedDuringCreation[] = {"VideoSizeBox", "CodecBox", "TrialRun", "ReloadBtn",
                                              "LoadScriptBtn"};

// Rebuilds the list rows from the script in use. Each row is the frame followed by the values,
// tab-separated under the seven header columns. Rows read after a fault hold the frame alone.
void showScriptList(Session &session)
{
    session::Control &list = session.controls.at(QStringLiteral("FXList"));
    list.items.clear();
    for (const ScriptListItem &item : scriptState(session).list) {
        QStringList columns{item.frame};
        columns << item.values;
        list.items << columns.join(QLatin1Char('\t'));
    }
}

void warn(Session &session, const QString &text)
{
    session.host->showMessage(MessageType::Warning, text);
}

/// The creation itself, on whatever thread the dispatcher runs it.
void makeVideo(Session &session)
{
    // Runs on the caller's thread or the dispatcher's. Everything between locking and unlocking
    // the controls waits for CreateVideo to return.
    session::ControlModel &ui = session.controls;
    // The script's geometry, chosen as the mode box would choose it (where the window runs this off its
    // thread, the mosaic that choice would start in automatic mode is left out: the frames follow).
    const ScriptState &script = scriptState(session);
    // The geometry is set directly and the box is updated. Its change handler is then called by
    // hand, only when one is attached, so the rest of the program reacts as if the script's
    // pattern had been picked.
    session.grid.GeometryType = script.ScriptPattern;
    ui.setValueSilently(QStringLiteral("PatternBox"), script.ScriptPattern);
    if (session::Control &box = ui.at(QStringLiteral("PatternBox")); box.onChange)
        box.onChange(box);

    // The path is fixed, so each creation replaces the previous video. The temporary folder is
    // created first, in case it is not there yet.
    const QString path = videoPath(session);
    QDir().mkpath(session.folders.temporary);
    session.host->releaseVideo(path);

    VideoRequest request;
    request.path = path;
    // firstFrame and lastFrame keep their defaults, so the whole script is made.
    request.fourcc = selectedCodec(session);
    request.sizeEntry = ui.intValue(kVideoSizeBox);
    request.trial = ui.checked(QStringLiteral("TrialRun"));

    // These controls stay disabled until CreateVideo returns, so the frame size, the compressor,
    // the trial mode and the script cannot change during the run.
    for (const char *name : kLockedDuringCreation)
        ui.setEnabled(QString::fromLatin1(name), false);
    ui.setCaption(kCreateVideoBtn, session.texts.message(5));
    session.showStatusText(session.texts.message(4));

    // Returns after the last frame or after a stop request. A stopped run still succeeds, with a
    // shorter video.
    Result<VideoMade> made = CreateVideo(session, request);

    // Every locked control is enabled again even on failure. ReloadBtn is then set apart: it stays
    // enabled only when a script was chosen.
    for (const char *name : kLockedDuringCreation)
        ui.setEnabled(QString::fromLatin1(name), true);
    ui.setEnabled(QStringLiteral("ReloadBtn"), !panelState(session).chosenScript.isEmpty());
    ui.setCaption(kCreateVideoBtn, session.texts.message(26));
    session.showStatus(10);
    session.setGauge(0);
    // A failure leaves the videoMade flag as it was. CreateVideo keeps an older video when it
    // fails, so one made earlier in this run can still be saved.
    if (!made) {
        session.host->showMessage(MessageType::Error, made.message());
        return;
    }
    setVideoMadeInThisRun(session, true);
    session.host->videoMade(path, ui.checked(QStringLiteral("CBOpenPlayer")));
    // The compressor cut the frame size: the user is told the size the video has.
    if (!made->sizeNote.isEmpty())
        session.showStatusText(made->sizeNote);
}

// After a language switch: the creation button as the creation's state wants it, and the script label
// with the geometry name of the script read (in the new language), or the word for none.
void refreshVideoTexts(Session &session)
{
    session::ControlModel &ui = session.controls;
    // Returns when the panel's controls are not registered, so a language switch without the panel
    // changes nothing here.
    if (!ui.find(kCreateVideoBtn))
        return;
    // The caption follows VideoRendering, so a switch during a creation keeps the caption
    // makeVideo set for the run.
    ui.setCaption(kCreateVideoBtn, session.texts.message(session.VideoRendering ? 5 : 26));
    const ScriptState &st = scriptState(session);
    // Once a script was read, Label2 shows PatternBox's item for the script's pattern. items.value
    // gives an empty name for an index past the list.
    ui.setCaption(QStringLiteral("Label2"),
                  st.read ? session.texts.message(27) + QStringLiteral(": ") +
                                ui.at(QStringLiteral("PatternBox")).items.value(st.ScriptPattern)
                          : session.texts.message(27) + QStringLiteral(": <") + session.texts.message(28) +
                                QLatin1Char('>'));
}

} // namespace

// Adds the control table, the hints and refreshVideoTexts, which runs again after each language
// switch.
void registerControls(session::ControlRegistry &registry)
{
    registry.addTable(kVideoControls);
    registry.addHints(kVideoHints);
    registry.addTextRefresher(&refreshVideoTexts);
}

// Always the same name in the temporary folder, so a file left by an earlier run may already stand
// there. videoMadeInThisRun tells the two apart.
QString videoPath(const Session &session)
{
    return QDir(session.folders.temporary).filePath(QStringLiteral("movie~.avi"));
}

bool videoMadeInThisRun(Session &session)
{
    return panelState(session).videoMade;
}

void setVideoMadeInThisRun(Session &session, bool made)
{
    panelState(session).videoMade = made;
}

QStringList scriptFilters()
{
    return {QStringLiteral("Script files (*.txt)"), QStringLiteral("All files (*)")};
}

QStringList videoFilters()
{
    return {QStringLiteral("Video files (*.avi)"), QStringLiteral("All files (*)")};
}

// The handlers capture a raw Session pointer, so the session must outlive its controls.
void wireVideo(Session &session)
{
    Session *s = &session;
    session::ControlModel &ui = session.controls;
    ui.at(QStringLiteral("LoadScriptBtn")).onClick = [s](session::Control &) {
        ReloadScript(*s, ScriptSender::Load);
    };
    ui.at(QStringLiteral("ReloadBtn")).onClick = [s](session::Control &) { ReloadScript(*s, ScriptSender::Reload); };
    ui.at(kCreateVideoBtn).onClick = [s](session::Control &) { StartVideoCreation(*s); };
    // A combo box fires its click handler when set from code and its change handler when the user picks.
    for (const QString &box : {kVideoSizeBox, kCodecBox}) {
        ui.at(box).onClick = [s](session::Control &) { ChangeVideoSize(*s); };
        ui.at(box).onChange = [s](session::Control &) { ChangeVideoSize(*s); };
    }
    ui.setCaption(kCreateVideoBtn, session.texts.message(26));
    ui.setCaption(QStringLiteral("Label2"), session.texts.message(27) + QStringLiteral(": <") +
                                                session.texts.message(28) + QLatin1Char('>'));
    ui.setCaption(QStringLiteral("GroupBox9"), session.texts.caption(41));
    ui.setCaption(QStringLiteral("GroupBox10"), session.texts.caption(43));
    ui.setCaption(QStringLiteral("Label37"), session.texts.caption(44));
    ui.setCaption(QStringLiteral("GroupBox11"), session.texts.caption(45));
    ui.setCaption(QStringLiteral("Label43"), session.texts.caption(46));
    ui.setCaption(QStringLiteral("ReloadBtn"), session.texts.caption(80));
    ui.setCaption(QStringLiteral("LoadScriptBtn"), session.texts.caption(81));
    // Entry 0 of the size list takes its caption from the texts; the other entries keep the
    // table's sizes.
    ui.at(kVideoSizeBox).items[0] = session.texts.caption(96);
}

void ReloadScript(Session &session, ScriptSender sender)
{
    // Neither button changes the script while VideoRendering is set.
    if (session.VideoRendering) {
        // The running creation reads the script in use frame by frame.
        warn(session, QStringLiteral("A video is being made from the script in use; load another script when "
                                     "it is done."));
        return;
    }
    PanelState &panel = panelState(session);
    QString path;
    if (sender == ScriptSender::Load) {
        const std::optional<QString> chosen =
            session.host->openPictureFile(QStringLiteral("Open file"), session.folders.scripts, scriptFilters());
        if (!chosen)
            return;
        path = *chosen;
        // Stored before reading, so a refused or faulty file can be edited and read again with
        // Reload.
        panel.chosenScript = path;
    } else {
        path = panel.chosenScript;
        if (path.isEmpty())
            return;
    }
    // Enabled as soon as a path exists. A cancelled dialog or an empty reload path returned
    // earlier and left the button as it was.
    session.controls.setEnabled(QStringLiteral("ReloadBtn"), true);

    Result<ScriptReading> reading = ReadScript(session, path);
    if (!reading) {
        session.host->showMessage(MessageType::Error, reading.message());
        return;
    }
    // A refusal keeps the script in use and the list as shown; only a read script rebuilds the
    // list.
    if (!reading->read) {
        warn(session, QStringLiteral("%1: %2; the script in use is kept.")
                          .arg(QFileInfo(path).fileName(), reading->refusal));
        return;
    }
    showScriptList(session); // the reading showed its warnings itself
}

void StartVideoCreation(Session &session)
{
    if (session.VideoRendering) {
        // A second click while the frames are made: the creation ends after the current frame.
        session.run->requestStop();
        return;
    }
    if (session.Busy) {
        session.host->showMessage(MessageType::Information,
                                  QStringLiteral("A mosaic is being made; create the video when it is done."));
        return;
    }
    session::ControlModel &ui = session.controls;
    // Refused when no entry is chosen (-1), or when the entry maps to no listed compressor.
    if (ui.intValue(kCodecBox) < 0 || selectedCodec(session).isEmpty()) {
        warn(session, session.texts.caption(106));
        return;
    }
    const ScriptState &script = scriptState(session);
    if (!script.read) {
        warn(session, QStringLiteral("There is no script to animate: load a script file first."));
        return;
    }
    // A script whose last dataset is at frame 0, whether it has one dataset or none, has a single
    // frame to make.
    if (script.LastFrame == 0) {
        warn(session, QStringLiteral("The script ends at frame 0, so there is nothing to animate: its last "
                                     "dataset must be at a later frame."));
        return;
    }

    Session *s = &session;
    auto job = [s] { makeVideo(*s); };
    // The job captures only the session pointer. Without a dispatcher the creation runs here, and
    // this returns when it is done.
    if (session.workDispatcher)
        session.workDispatcher(job);
    else
        job();
}

void ChangeVideoSize(Session &session)
{
    session::ControlModel &ui = session.controls;
    PanelState &panel = panelState(session);
    // During a creation, any change goes back to the last accepted entry, the one the running
    // frames use.
    if (session.VideoRendering) {
        // The frames of the running creation keep their size.
        ui.setValueSilently(kVideoSizeBox, panel.SavedVideoSizeIndex);
        return;
    }
    const int entry = ui.intValue(kVideoSizeBox);
    // Entry 0 means the picture's own size, so it needs a loaded picture. Without one, the box
    // goes back to the last accepted entry.
    if (!session.PictureLoaded && entry == 0) {
        warn(session, session.texts.message(7) + QLatin1Char('\n') + session.texts.message(8));
        ui.setValueSilently(kVideoSizeBox, panel.SavedVideoSizeIndex);
        return;
    }
    panel.SavedVideoSizeIndex = entry;
    // With a picture, the source is prepared again for the new size. A failure is shown, but the
    // entry stays accepted and ChangeControl still runs.
    if (session.PictureLoaded)
        if (const Status prepared = pipeline::PrepareVideoSource(session); !prepared)
            session.host->showMessage(MessageType::Error, prepared.message());
    pipeline::ChangeControl(session, kVideoSizeBox);
}

QString videoSaveName(const QString &chosen)
{
    // Only an extension of exactly ".avi" is kept as it is: "clip.AVI" becomes "clip.AVI.avi".
    if (QFileInfo(chosen).fileName().endsWith(QLatin1String(".avi")))
        return chosen;
    // "clip" becomes "clip.avi".
    return chosen + QStringLiteral(".avi");
}

Status SaveVideoFile(Session &session)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const QString source = videoPath(session);
    // Both tests must pass: the flag rules out a file left by an earlier run, and the file test
    // rules out a file removed since.
    if (!videoMadeInThisRun(session) || !fs::is_regular_file(fs::path(source.toStdString()), error))
        return Status::error(QStringLiteral("No video has been made yet: \"Create video\" makes one."));
    const session::SaveFolder shown(session.folders.pictures);
    const auto choice =
        session.host->savePictureFile(QStringLiteral("Save file"), session.folders.pictures, videoFilters());
    // Cancelling the dialog is not an error.
    if (!choice)
        return Status::ok();
    const QString target = videoSaveName(choice->path);
    if (fs::is_directory(fs::path(target.toStdString()), error))
        return Status::error(QStringLiteral("%1 is a folder; choose a file name for the video.").arg(target));
    // Copied beside the target first and renamed over it, so a full disk never leaves half a video under
    // the chosen name.
    const QString partName = videoPartFile(target);
    const fs::path part = fs::path(partName.toStdString());
    // A part file left by an earlier attempt is removed first. Its error is then cleared, so only
    // the copy's outcome decides.
    fs::remove(part, error);
    error.clear();
    fs::copy_file(fs::path(source.toStdString()), part, fs::copy_options::overwrite_existing, error);
    // On a failed copy the partial part file is removed and the target stays untouched.
    if (error) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return Status::error(QStringLiteral("%1 cannot be written: %2")
                                 .arg(target, QString::fromLocal8Bit(error.message().c_str())));
    }
    // Through a link to its file, into a device or pipe as it is: as every file the program writes.
    if (const Status placed = moveIntoPlace(partName, target); !placed)
        return Status::error(QStringLiteral("%1 cannot be written: %2").arg(target, placed.message()));
    return Status::ok();
}

void InitiateCodecs(Session &session, int storedIndex)
{
    session::Control &box = session.controls.at(kCodecBox);
    const std::vector<Compressor> &codecs = CodecList();
    box.items.clear();
    for (const Compressor &c : codecs)
        box.items << (c.description.isEmpty() ? QStringLiteral("<unknown codec>") : c.description);
    const int count = int(box.items.size());
    // An empty list gives minimum and maximum -1, so the only value left is "none".
    box.minimum = count == 0 ? -1 : 0;
    box.maximum = count - 1;
    // A stored index is used only when it is above 0 and inside the list. A stored 0, or one out
    // of range, falls through to the search by description and then to entry 0. If the matching
    // description sits at index 3 and the stored index is 0, entry 3 is chosen.
    int chosen = storedIndex > 0 && storedIndex < count ? storedIndex : -1;
    if (chosen < 0)
        for (int i = 0; i < count && chosen < 0; ++i)
            if (box.items[i].toLower() == QLatin1String("microsoft video 1"))
                chosen = i;
    if (chosen < 0 && count > 0)
        chosen = 0;
    // The value is -1 only when the list is empty.
    box.value = chosen;
}

QString selectedCodec(const Session &session)
{
    const int index = session.controls.intValue(kCodecBox);
    const std::vector<Compressor> &codecs = CodecList();
    // The index must fit both the compressor list and the box's items. An empty result makes
    // StartVideoCreation refuse to start.
    if (index < 0 || index >= int(codecs.size()) || index >= int(session.controls.at(kCodecBox).items.size()))
        return {};
    return codecs[size_t(index)].fourcc;
}

} // namespace tg::video
