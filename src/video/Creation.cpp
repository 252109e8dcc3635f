/*
 * Renders a script's frames through the mosaic pipeline into a video file. CreateVideo checks the
 * script and the compressor, keeps the user's picture and check boxes in a guard, applies the
 * script's geometry, cuts the frame size to the compressor's multiple and prepares a video source:
 * the loaded picture, or a black one saved as a BMP. For each frame it sets six sliders from the
 * script and runs the mosaic, and the session's videoFrameMade callback scales each result and
 * appends it to an AviWriter writing a ".part~" file. Afterwards the part file is moved onto the
 * target, or removed on failure, and both guards put the session back.
 */
#include "video/Creation.h"

#include "geometry/GeometrySetup.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/PictureOps.h"
#include "pipeline/SourcePicture.h"
#include "raster/AtomicFile.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "video/Avi.h"
#include "video/Script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tg::video {

using session::Session;

QSize frameSizeOf(int entry, QSize pictureSize)
{
    return pipeline::videoFrameSize(entry, pictureSize);
}

void ScaleVideoFrame(Session &session, raster::Picture &picture)
{
    // CreateVideo sets these fields to the cut size, so every appended frame matches what the
    // writer was created with.
    pipeline::ScalePicture(picture, session.VideoFrameWidth, session.VideoFrameHeight);
}

namespace {

// The compressor's description as the list gives it ("Microsoft Video 1"), else its code.
QString compressorName(const QString &fourcc)
{
    // Exact code match; a code not in the list shows as its trimmed self.
    for (const Compressor &c : CodecList())
        if (c.fourcc == fourcc)
            return c.description;
    return fourcc.trimmed();
}


// What a video changes only for its frames: the source picture (the video source takes its place), the
// check boxes (wire frames, automatic update) and so the output size. Put back however the video ends.
class KeepWhatTheUserHad
{
public:
    explicit KeepWhatTheUserHad(Session &s)
        : m_s(s)
        , m_path(s.PicturePath)
        , m_source(s.SourceBitmap)
        , m_loaded(s.LoadedBitmap)
        , m_pictureLoaded(s.PictureLoaded)
        , m_textPattern(s.TextPattern)
        , m_rim(s.RimWidth)
    {
        // Keeps the name and value of every check box so the destructor can set each one back.
        for (const session::Control *c : s.controls.all())
            if (c->kind == session::ControlKind::CheckBox)
                m_checks.emplace_back(c->name, c->value);
    }
    ~KeepWhatTheUserHad()
    {
        // Runs on every return of CreateVideo, error returns included, because the object lives on
        // its stack.
        m_s.PicturePath = m_path;
        m_s.SourceBitmap = std::move(m_source);
        m_s.LoadedBitmap = std::move(m_loaded);
        m_s.PictureLoaded = m_pictureLoaded;
        m_s.TextPattern = m_textPattern;
        m_s.RimWidth = m_rim;
        for (const auto &[name, value] : m_checks)
            m_s.controls.setValueSilently(name, value);
        if (m_s.PictureLoaded || m_s.TextPattern) {
            // The output size of the source again; no run (the last frame stays in view).
            const bool busy = m_s.Busy;
            // Busy is set around the call and its earlier value put back afterwards.
            m_s.Busy = true;
            pipeline::SetBasicSize(m_s);
            m_s.Busy = busy;
        }
    }
    KeepWhatTheUserHad(const KeepWhatTheUserHad &) = delete;
    KeepWhatTheUserHad &operator=(const KeepWhatTheUserHad &) = delete;

private:
    Session &m_s;
    QString m_path;
    raster::Picture m_source, m_loaded;
    bool m_pictureLoaded, m_textPattern;
    uint16_t m_rim;
    std::vector<std::pair<QString, double>> m_checks;
};

} // namespace

QString videoPartFile(const QString &path)
{
    // The name the video is written under until moveIntoPlace puts it at path.
    return writeTarget(path) + QStringLiteral(".part~");
}

Result<VideoMade> CreateVideo(Session &session, const VideoRequest &request)
{
    const ScriptState &script = scriptState(session);
    if (!script.read || script.LastFrame == 0)
        return Status::error(QStringLiteral("There is no script with frames to animate; load a script whose last "
                                            "dataset is beyond frame 0."));
    const bool gif = QLatin1String(request.container) == QLatin1String("gif");
    if (!gif && codecIndex(request.fourcc) < 0)
        return Status::error(QStringLiteral("\"%1\" is not one of the compressors listed here").arg(request.fourcc));
    // Example: with the script ending at 50, frames 10..80 become 10..50, a negative last means
    // 50, and 60..-1 is refused.
    const int first = std::max(0, request.firstFrame);
    const int last = request.lastFrame < 0 ? script.LastFrame : std::min(request.lastFrame, script.LastFrame);
    if (first > last)
        return Status::error(QStringLiteral("frames %1 to %2 are not in the script, which ends at frame %3")
                                 .arg(request.firstFrame)
                                 .arg(request.lastFrame)
                                 .arg(script.LastFrame));

    session::ControlModel &ui = session.controls;
    // Declared before anything changes the session; the writer and restore are declared later, so
    // they are destroyed first.
    const KeepWhatTheUserHad kept(session);
    // The geometry of the script, its sliders and defaults, as choosing it in the mode box gives them.
    geometry::applyGeometrySetup(session, script.ScriptPattern);

    // The frame size; without a picture the video is made from a black one of that size.
    const QSize pictureSize = session.PictureLoaded ? QSize(session.SourceBitmap.width(), session.SourceBitmap.height())
                                                    : QSize(session.ResultBitmap.width(), session.ResultBitmap.height());
    const QSize frame = frameSizeOf(request.sizeEntry, pictureSize);
    if (frame.width() < 4 || frame.height() < 4) {
        if (pictureSize.isEmpty())
            return Status::error(QStringLiteral("the frame size of entry %1 is not known without a picture")
                                     .arg(request.sizeEntry));
        // Entry 0 takes the picture's own size.
        return Status::error(
            QStringLiteral("the picture (%1 × %2 pixels) is too small for the frame size of entry "
                           "%3: a frame needs at least 4 × 4 pixels")
                .arg(pictureSize.width())
                .arg(pictureSize.height())
                .arg(request.sizeEntry));
    }
    // Compressors that keep colour at half resolution want even sides, Microsoft Video 1 multiples of 4:
    // the last columns or rows that do not fit are left out (400 x 225 becomes 400 x 224, and 600 x 338
    // becomes 600 x 336 for Microsoft Video 1); the others take the size as it is.
    const QString code = gif ? QStringLiteral("GIF ") : request.fourcc;
    const QSize even = sizeForCompressor(frame, code);
    session.VideoFrameWidth = even.width();
    session.VideoFrameHeight = even.height();
    // Set without notifying.
    ui.setValueSilently(QStringLiteral("VideoSizeBox"), request.sizeEntry);
    if (session.PictureLoaded) {
        if (const Status prepared = pipeline::PrepareVideoSource(session); !prepared)
            return Status::error(prepared.message());
        // Set again after PrepareVideoSource, so the frames keep the cut size whatever it left in
        // these fields.
        session.VideoFrameWidth = even.width();
        session.VideoFrameHeight = even.height();
    } else {
        session.VideoSourceBitmap = raster::Picture(even.width(), even.height(), raster::kBlack);
        const QString path = QDir(session.folders.temporary).filePath(QStringLiteral("VideoSource.bmp"));
        if (const Status saved = raster::writePictureFile(path, session.VideoSourceBitmap, raster::PictureFormat::Bmp);
            !saved)
            return Status::error(saved.message());
    }

    const QString part = videoPartFile(request.path);
    // Removes any stale part file so the writer starts fresh; a failed create removes whatever it
    // left.
    QFile::remove(part);
    auto writer = AviWriter::create(part, code, even, 25, request.container);
    if (!writer) {
        QFile::remove(part);
        return Status::error(writer.message());
    }

    // Stays ok while every append succeeds; the callback and the frame loop stop once it holds an
    // error. current is the frame number reported to frameWritten.
    Status failure = Status::ok();
    int current = first;
    session.videoFrameMade = [&](Session &s) {
        // Skips work after a failed append or when no result exists. frameWritten hears only of
        // frames that were appended.
        if (!failure || s.ResultBitmap.isEmpty())
            return;
        raster::Picture picture = s.ResultBitmap;
        ScaleVideoFrame(s, picture);
        failure = (*writer)->append(picture);
        if (failure && request.frameWritten)
            request.frameWritten(current, picture);
    };
    // Clears the flag and the callback on every return, since the callback refers to locals of
    // this function.
    struct Restore
    {
        Session &s;
        ~Restore()
        {
            s.VideoRendering = false;
            s.videoFrameMade = nullptr;
        }
    } restore{session};

    session.VideoRendering = true;
    ui.setValueSilently(QStringLiteral("Automatic"), 1);
    if (const Status loaded = pipeline::LoadNewPicture(session, pipeline::ReloadSender::Other); !loaded) {
        // Destroying the writer finishes and closes the file before it is removed.
        writer->reset();
        QFile::remove(part);
        return Status::error(loaded.message());
    }
    // After the load, which unticks it.
    ui.setValueSilently(QStringLiteral("FrameOnly"), request.trial ? 1 : 0);
    session.setGaugeMaximum(last);
    session.run->clearAbort();
    session.run->clearStop();
    VideoMade made;
    made.size = even;
    if (even != frame) {
        const QString name = gif ? QStringLiteral("an animated GIF") : compressorName(code);
        // The size made first: the status bar may cut off the rest.
        made.sizeNote = QStringLiteral("Made as %1 x %2: %3 takes sides in multiples of %4 (not %5 x %6)")
                            .arg(even.width())
                            .arg(even.height())
                            .arg(name)
                            .arg(sideMultiple(code))
                            .arg(frame.width())
                            .arg(frame.height());
    }
    // The loop ends early when an append fails or a stop is asked for.
    for (int n = first; n <= last && failure; ++n) {
        current = n;
        for (int p = 1; p <= 6; ++p) {
            const QString slider = QStringLiteral("TrackBarP%1").arg(p);
            // FrameValues[p - 1][n] is slider p's value at frame n; the label shows the value as
            // the slider holds it.
            ui.setValueSilently(slider, script.FrameValues[size_t(p - 1)][size_t(n)]);
            if (session::Control *label = ui.find(QStringLiteral("AutomP%1").arg(p)))
                label->caption = QString::number(ui.intValue(slider));
        }
        if (session::Control *label = ui.find(QStringLiteral("FrameNr")))
            label->caption = QString::number(n);
        session.refreshValueLabels();
        const int before = (*writer)->framesWritten();
        pipeline::createMosaicNow(session, session::RunSender::Control);
        // A run that appended nothing fails the video, with the session's last notice as the
        // reason when there is one.
        if (failure && (*writer)->framesWritten() == before)
            failure = Status::error(session.lastNotice.isEmpty()
                                        ? QStringLiteral("frame %1 could not be made").arg(n)
                                        : session.lastNotice);
        session.setGauge(n);
        session.processEvents();
        // A stop at the last frame counts as complete. A stopped video keeps its frames, and is
        // closed and moved into place like a finished one.
        if ((session.abortRequested() || session.run->stopRequested()) && n < last) {
            made.stopped = true;
            break;
        }
    }
    // Counted before close, which hands over any frames the encoder still holds.
    made.frames = (*writer)->framesWritten();
    const Status closed = (*writer)->close();
    writer->reset();
    // Either error removes the part file; an append error is reported ahead of a close error.
    if (!failure || !closed) {
        QFile::remove(part);
        return Status::error(QStringLiteral("%1: the video could not be made: %2")
                                 .arg(QFileInfo(request.path).fileName(), (!failure ? failure : closed).message()));
    }
    // The target is replaced only by a complete file.
    if (const Status placed = moveIntoPlace(part, request.path); !placed)
        return Status::error(QStringLiteral("%1 cannot be written: %2").arg(request.path, placed.message()));
    // The gauge is reset only on success.
    session.setGauge(0);
    return made;
}

} // namespace tg::video
