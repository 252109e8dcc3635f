/*
 * Implements `trevoglyn-cli video`. Its own parse takes the video options and passes every other
 * word, in order, to parseRenderArguments with pictureOut false, so picture, paper, grid and --set
 * are read and checked as render reads them. runVideo then picks the container from the --out
 * suffix and the codec from --codec or the installed list, and checks the output path; with
 * CommandStage::ArgumentsChecked it stops there. Otherwise it reads the script, loads the picture
 * and other inputs, writes the frames under a RemoveOnInterrupt guard and prints --info as one
 * line of JSON.
 */
#include "cli/VideoCommand.h"

#include "cli/ConsoleHost.h"
#include "cli/OutputTargets.h"
#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "cli/Signals.h"
#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "session/Session.h"
#include "video/Avi.h"
#include "video/Creation.h"
#include "video/Script.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tg::cli {

namespace {

struct VideoOptions
{
    QString script;
    // The frame-size entry for --size, from 0 to 20, where 0 is the picture's own size.
    int size = 2;
    QString codec;
    bool trial = false;
    int first = 0;
    // Stays -1 unless --frames gives a range, and goes to the request as lastFrame.
    int last = -1;
    // Every word not taken here, including the values of render options, which follow their option
    // into this list.
    QStringList rest;
};

VideoOptions parse(const QStringList &args)
{
    VideoOptions o;
    const auto next = [&args](int &i) { return optionValue(args, i); };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--script")) {
            o.script = next(i);
        } else if (a == QLatin1String("--size")) {
            const QString v = next(i);
            const auto n = parseWholeNumber(v);
            if (!n || *n < 0 || *n > 20)
                throw UsageError{QStringLiteral("--size: \"%1\" is not a frame-size entry from 0 to 20").arg(v)};
            o.size = int(*n);
        } else if (a == QLatin1String("--codec")) {
            o.codec = next(i);
        } else if (a == QLatin1String("--trial")) {
            o.trial = true;
        } else if (a == QLatin1String("--frames")) {
            const QString v = next(i);
            // Up to six digits on each side, so "10-20" passes while "20-10", "-5" and "1-" are
            // refused.
            static const QRegularExpression range(QStringLiteral("^([0-9]{1,6})-([0-9]{1,6})$"));
            const auto m = range.match(v);
            if (!m.hasMatch() || m.captured(1).toInt() > m.captured(2).toInt())
                throw UsageError{QStringLiteral("--frames: \"%1\" is not a range A-B with A <= B").arg(v)};
            o.first = m.captured(1).toInt();
            o.last = m.captured(2).toInt();
        } else if (a == QLatin1String("--geometry") || a == QLatin1String("--mask") || a == QLatin1String("--text") ||
                   a == QLatin1String("--font") || a == QLatin1String("--quality")) {
            // These render options are refused here by name and never reach the render parser,
            // which would accept them.
            throw UsageError{QStringLiteral("unknown option \"%1\"").arg(a)};
        } else {
            o.rest << a;
        }
    }
    if (o.script.isEmpty())
        throw UsageError{QStringLiteral("--script FILE is needed")};
    return o;
}

QString sizeList()
{
    QString text;
    // Each size as it is made where a compressor cuts it: Microsoft Video 1 takes multiples of 4, the
    // compressors that keep colour at half resolution even sides.
    for (int k = 1; k <= 20; ++k) {
        const QSize s = video::frameSizeOf(k, {});
        // Entries 1 to 10 are labelled 4:3 and entries 11 to 20 are labelled 16:9.
        text += QStringLiteral("  %1  %2 x %3 (%4)").arg(k, 2).arg(s.width()).arg(s.height()).arg(k <= 10 ? "4:3" : "16:9");
        QStringList cuts;
        for (const char *code : {"MSVC", "MJPG"}) {
            const QSize made = video::sizeForCompressor(s, QString::fromLatin1(code));
            // A compressor's size is listed only where it differs from the entry's own size.
            if (made != s)
                cuts << QStringLiteral("%1 x %2 with %3")
                            .arg(made.width())
                            .arg(made.height())
                            .arg(qstrcmp(code, "MSVC") == 0 ? QStringLiteral("MSVC")
                                                            : QStringLiteral("MJPG, FMP4, H264"));
        }
        if (!cuts.isEmpty())
            text += QStringLiteral(", made as ") + cuts.join(QStringLiteral(", "));
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

int runVideo(const QStringList &arguments, CommandStage stage)
{
    // Help is looked for before parsing, so "--help" anywhere wins over any error.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout,
                  QStringLiteral(
                      "usage: trevoglyn-cli video --script FILE [--picture FILE] [--paper A5..A0] [--grid-size N]\n"
                      "                           [--set NAME=VALUE]... [--size N] [--codec FOURCC] [--trial]\n"
                      "                           [--frames A-B] [--seed N] --out FILE.avi|.mp4|.gif [--info]\n\n"
                      "Makes a video of the script's geometry: every frame a mosaic of the picture (the built-in\n"
                      "default picture without --picture) with the script's parameters, scaled to the frame size\n"
                      "and written at 25 frames per second. --codec takes a code of 'trevoglyn-cli codecs' (the\n"
                      "first listed without it); --trial makes wire frames only; --frames A-B makes frames A to B\n"
                      "of the script. --out ending in .mp4 writes H.264 in MP4, .gif an animated GIF.\n"
                      "--info prints Pattern, LastFrame, Frames, FrameWidth, FrameHeight, Codec,\n"
                      "Warnings and ElapsedMs.\n"
                      "Exit status: 0 success, 2 usage error, 3 input, output or memory error, 1 failure of the "
                      "program.\n\n"
                      "Frame sizes (--size; 0 is the picture's own size):\n") +
                      sizeList());
        return kSuccess;
    }
    const auto usage = [](const QString &message) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + message);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli video --help'."));
        return kUsageError;
    };
    VideoOptions v;
    try {
        v = parse(arguments);
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    core::CoreSession session;
    // With pictureOut false, --out is checked below against the video suffixes instead of the
    // picture formats.
    Result<RenderOptions> parsed = parseRenderArguments(v.rest, false);
    // A parse error and a bad --set take the same usage path.
    const Status checked = parsed ? applyGeometryAndCheckSets(*parsed, session) : Status::error(parsed.message());
    if (!checked)
        return usage(checked.message());
    // take() moves the options out; parsed is not used after this.
    const RenderOptions o = parsed.take();
    if (!o.vector.isEmpty() || !o.cells.isEmpty())
        return usage(QStringLiteral("--vector and --cells go with 'trevoglyn-cli render'"));
    if (o.out.isEmpty())
        return usage(QStringLiteral("--out FILE is required"));
    const QString suffix = QFileInfo(o.out).suffix().toLower();
    // Any other suffix maps to "avi" here, but the next line refuses it.
    const char *container = suffix == QLatin1String("mp4") ? "mp4" : suffix == QLatin1String("gif") ? "gif" : "avi";
    if (suffix != QLatin1String("avi") && suffix != QLatin1String("mp4") && suffix != QLatin1String("gif"))
        return usage(QStringLiteral("%1: the video must end in .avi, .mp4 or .gif").arg(o.out));
    const auto &codecs = video::CodecList();
    // A code as the list writes it, whatever its case and without the blank that pads "DIB ".
    const QString asked = v.codec.isEmpty() ? QString() : video::listedFourcc(v.codec).isEmpty()
                                                              ? v.codec
                                                              : video::listedFourcc(v.codec);
    // Without --codec this is the first listed compressor; with an empty list, codec stays empty.
    QString codec = asked.isEmpty() && !codecs.empty() ? codecs.front().fourcc : asked;
    if (suffix == QLatin1String("mp4")) {
        // MP4 carries H.264 (or MPEG-4 part 2 where H.264 is not installed).
        if (!asked.isEmpty() && asked != QLatin1String("H264") && asked != QLatin1String("FMP4"))
            return usage(QStringLiteral("--codec: an MP4 video takes H264 or FMP4"));
        // Without --codec, H264 is used when codecIndex finds it, and FMP4 otherwise.
        codec = !asked.isEmpty() ? asked : video::codecIndex(QStringLiteral("H264")) >= 0 ? QStringLiteral("H264")
                                                                                          : QStringLiteral("FMP4");
    } else if (suffix == QLatin1String("gif")) {
        if (!v.codec.isEmpty())
            return usage(QStringLiteral("--codec: an animated GIF takes no compressor"));
        // GIF gets a fixed code and skips the codecIndex check below.
        codec = QStringLiteral("GIF ");
    }
    if (suffix != QLatin1String("gif") && video::codecIndex(codec) < 0)
        return usage(QStringLiteral("--codec: \"%1\" is not one of the compressors 'trevoglyn-cli codecs' lists").arg(codec));
    // checkOutputs reports its own error, and its status is returned unchanged.
    if (const int refused = checkOutputs("video", {{"--out", o.out}}); refused != kSuccess)
        return refused;
    if (stage == CommandStage::ArgumentsChecked)
        return kSuccess;

    Console console;
    // Unlike the script command, this passes the --seed value to the console when one was given.
    console.attach(session, o.seed);
    QElapsedTimer timer;
    // Started before the script is read, so ElapsedMs covers reading, loading and writing.
    timer.start();
    Result<video::ScriptReading> reading = video::ReadScript(session, v.script);
    if (!reading)
        return fail(kInputError, reading.message());
    if (!reading->read)
        return fail(kInputError, QStringLiteral("%1: %2").arg(v.script, reading->refusal));
    // Copied so the script's warnings can go into --info; clearing the host's list afterwards
    // leaves it empty for the loading that follows.
    QStringList warnings = console.host.messages;
    for (const QString &w : warnings)
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + w);
    console.host.messages.clear();

    // The script is read into the session before the render inputs are loaded.
    if (const int failed = loadRenderInput(o, session, console.host); failed != kSuccess)
        return failed;
    // The session is marked ready and sized only after the inputs are loaded.
    session.FormReady = true;
    pipeline::SetBasicSize(session);

    video::VideoRequest request;
    request.path = o.out;
    request.fourcc = codec;
    request.container = container;
    request.sizeEntry = v.size;
    request.trial = v.trial;
    request.firstFrame = v.first;
    request.lastFrame = v.last;
    // Declared outside the block so the result outlives the guard.
    Result<video::VideoMade> made = Status::ok();
    {
        // The frames so far are of no use to anyone; an older video under the name stays as it was.
        const RemoveOnInterrupt cleanUp(video::videoPartFile(o.out), o.out);
        made = video::CreateVideo(session, request);
    }
    // The progress display is finished before the result is checked, so it also ends on failure.
    console.progress.finish();
    if (!made)
        return fail(kInputError, made.message());
    if (!made->sizeNote.isEmpty()) {
        // A note about the frame size counts as a warning: it is printed now and added to the
        // --info list.
        warnings << made->sizeNote;
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + made->sizeNote);
    }
    if (o.info) {
        const video::ScriptState &st = video::scriptState(session);
        QJsonObject j;
        // Pattern is printed counting from 1, and LastFrame as the script state holds it.
        j[QStringLiteral("Pattern")] = st.ScriptPattern + 1;
        j[QStringLiteral("LastFrame")] = st.LastFrame;
        j[QStringLiteral("Frames")] = made->frames;
        j[QStringLiteral("FrameWidth")] = made->size.width();
        j[QStringLiteral("FrameHeight")] = made->size.height();
        j[QStringLiteral("Codec")] = codec;
        j[QStringLiteral("Warnings")] = QJsonArray::fromStringList(warnings);
        j[QStringLiteral("ElapsedMs")] = timer.elapsed();
        printLine(stdout, QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact)));
    }
    return kSuccess;
}

} // namespace tg::cli
