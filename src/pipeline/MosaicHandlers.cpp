/*
 * Connects the named controls of the control model to pipeline actions, after wireBoardHandlers
 * has wired the drawing-board controls. Each handler captures the session by pointer, so the
 * session must outlive the model's handlers. Actions that return a Status go through report, which
 * shows an error message only when the Status signals failure. The update button decides at click
 * time whether to abort a run or start one, based on the session's updateButtonAborts flag.
 */
#include "pipeline/MosaicHandlers.h"

#include "pipeline/BoardHandlers.h"

#include "pipeline/Effects.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "session/Session.h"

namespace tg::pipeline {

using session::Control;
using session::ControlModel;
using session::MessageType;
using session::RunSender;
using session::Session;

namespace {

void report(Session &session, const Status &status)
{
    // A successful status stays silent, and only failures reach the host.
    if (!status)
        session.host->showMessage(MessageType::Error, status.message());
}

} // namespace

void wireMosaicHandlers(Session &session)
{
    ControlModel &ui = session.controls;
    Session *s = &session;
    auto on = [&ui](const char *name) -> Control & { return ui.at(QString::fromLatin1(name)); };
    wireBoardHandlers(session);

    on("UpdateBtn").onClick = [s](Control &) {
        // This flag is read at each click, so the same button aborts while a run is in progress
        // and starts a run otherwise.
        if (s->updateButtonAborts)
            AbortCreate(*s);
        else
            CreateMosaic(*s, RunSender::UpdateButton);
    };
    on("PaperBox").onChange = [s](Control &) { SetBasicSize(*s); };
    on("SpinEdit5").onChange = [s](Control &) { SetBasicSize(*s); };
    on("GlassFX").onClick = [s](Control &) { SetGlassFX(*s); };
    on("ApplyShade").onClick = [s](Control &) { ActivateShade(*s); };
    on("NoRim").onClick = [s](Control &) { report(*s, LoadNewPicture(*s, ReloadSender::NoRim)); };
    on("MultSpin").onChange = [s](Control &) { EnlargePictureMosaic(*s); };
    // Editing the text starts the text pattern with true, while the UseText box passes false.
    on("Edit1").onChange = [s](Control &) { UseTextPattern(*s, true); };
    on("UseText").onClick = [s](Control &) { UseTextPattern(*s, false); };
    on("FontBtn").onClick = [s](Control &) { SelectFont(*s); };
    on("LoadMaskBtn").onClick = [s](Control &) { report(*s, LoadMask(*s)); };
    on("LoadFXBtn").onClick = [s](Control &) { report(*s, LoadGlassFX(*s)); };
}

} // namespace tg::pipeline
