/*
 * Implements `trevoglyn-cli script`. It reads one animation script into a fresh session with a
 * console attached to gather the reader's messages, and prints those messages as warnings on
 * stderr. It then writes the pattern line and one CSV row per frame to stdout in a single write.
 * Nothing goes to stdout unless the script was read.
 */
#include "cli/ScriptCommand.h"

#include "cli/ConsoleHost.h"
#include "cli/RenderCommand.h"
#include "cli/Signals.h"
#include "core/CoreSession.h"
#include "session/Session.h"
#include "video/Script.h"

namespace tg::cli {

namespace {

const char kUsage[] =
    "usage: trevoglyn-cli script FILE\n\n"
    "Reads an animation script and prints, on standard output, its pattern as a comment line and the\n"
    "parameters of every frame as CSV (frame,P1,P2,P3,P4,P5,P6); the script's warnings go to standard\n"
    "error. Exit status: 0 the script was read (with or without warnings), 2 usage error, 3 the file\n"
    "cannot be read or names no pattern from 1 to 8.";

} // namespace

int runScript(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, QString::fromLatin1(kUsage));
        return kSuccess;
    }
    // Exactly one argument is allowed, and it must not be an option, so "--frames" alone is a
    // usage error rather than a file name.
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1String("--"))) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: script takes one FILE"));
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli script --help'."));
        return kUsageError;
    }
    core::CoreSession session;
    Console console;
    // The console is attached without a seed.
    console.attach(session, std::nullopt);
    Result<video::ScriptReading> reading = video::ReadScript(session, arguments.first());
    if (!reading)
        return fail(kInputError, reading.message());
    // The call can succeed while the reader still refuses the script; the refusal is shown with
    // the file name.
    if (!reading->read)
        return fail(kInputError,
                    QStringLiteral("%1: %2; nothing was read").arg(arguments.first(), reading->refusal));
    for (const QString &message : std::as_const(console.host.messages))
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + message);

    const video::ScriptState &st = video::scriptState(session);
    // ScriptPattern counts from 0 and the printed number from 1; the caption comes from the
    // PatternBox items, and an index past them gives an empty caption.
    QString text = QStringLiteral("# pattern %1: %2\nframe,P1,P2,P3,P4,P5,P6\n")
                       .arg(st.ScriptPattern + 1)
                       .arg(session.controls.at(QStringLiteral("PatternBox")).items.value(st.ScriptPattern));
    // Rows run from frame 0 to LastFrame inclusive, so LastFrame 2 gives three rows; each
    // FrameValues entry adds one column.
    for (int k = 0; k <= st.LastFrame; ++k) {
        text += QString::number(k);
        for (const auto &values : st.FrameValues)
            text += QLatin1Char(',') + QString::number(values[size_t(k)]);
        text += QLatin1Char('\n');
    }
    // A failed write to stdout has already been reported on stderr, and the command ends with
    // kInputError.
    return writeStandardOutput(text.toUtf8()) ? kSuccess : kInputError;
}

} // namespace tg::cli
