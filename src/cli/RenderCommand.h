#pragma once

#include "raster/PictureFile.h"
#include "raster/Status.h"

#include <QStringList>
#include <cstdio>
#include <functional>

namespace tg::session {
struct Session;
class Control;
} // namespace tg::session

namespace tg::core {
struct CoreSession;
}

namespace tg::cli {

struct RenderOptions;
class ConsoleHost;

/// Exit statuses of the batch renderer.
enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2, kInputError = 3 };

/// How far a command goes.
enum class CommandStage {
    Whole,
    /// Through reading and checking the arguments and the outputs' paths, then success: no picture is
    /// read, nothing drawn and nothing written (the arguments fuzz target stops there).
    ArgumentsChecked
};

/// `trevoglyn-cli render ...`: arguments after the word "render".
int runRender(const QStringList &arguments, CommandStage stage = CommandStage::Whole);

/// The usage text, with every control that --set accepts.
QString renderUsage();

/// One help line per control that --set may set and `listed` picks: name, range, default, caption, hint.
QString controlLines(const session::Session &session,
                     const std::function<bool(const session::Control &)> &listed, bool startValues = false);

/// One line on stdout or stderr.
void printLine(FILE *stream, const QString &text);
/// Says "trevoglyn-cli: message" on stderr and gives the exit status back.
int fail(ExitCode code, const QString &message);

/**
 * Reads an input picture as the commands take it: a damaged one (cut short, data missing) is refused
 * unless acceptDamaged, and then used with a warning on stderr. The message names the file.
 */
Result<raster::PictureRead> readInputPicture(const QString &path, bool acceptDamaged);

/**
 * Everything a run needs before it starts: paper, grid size and --set, the input pictures (with the
 * damage rule), the glass, the text picture or the source picture, loaded into the session. Returns
 * kSuccess, or the exit status after saying why on stderr.
 */
int loadRenderInput(const RenderOptions &options, core::CoreSession &session, ConsoleHost &host);

} // namespace tg::cli
