// Any file opened as a project sets the controls or is refused with a message, never a crash or a hang; a
// project that reads is written again, and that file reads back to the same project. One session serves
// every input, wired as the window's is; the run a project ends with is left out (it is the mosaic run's,
// fuzzed through its controls elsewhere), so an input costs what reading and applying it costs.
#include "FuzzApplication.h"
#include "bricks/Bricks.h"
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "persistence/ProjectFile.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicHandlers.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "session/Session.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
tg::core::CoreSession &wiredSession()
{
    static tg::core::CoreSession session;
    static tg::pipeline::ControlWindowState window;
    static const bool ready = [] {
        const QString folder = tg::fuzz::privateFolder() + QStringLiteral("/session");
        QDir().mkpath(folder);
        session.folders.temporary = folder;
        session.folders.projects = folder;
        session.folders.pictures = folder;
        tg::pipeline::wireMosaicHandlers(session);
        tg::pipeline::wireModeSelection(session, window);
        tg::pipeline::wireBoardHandlers(session);
        tg::pendulum::wirePendulum(session);
        tg::bricks::wireBricks(session);
        const QString picture = folder + QStringLiteral("/source.png");
        const tg::Status written =
            tg::raster::writePictureFile(picture, tg::raster::Picture(64, 48, tg::raster::Rgb{40, 90, 160}));
        session.PicturePath = picture;
        const tg::Status loaded = written ? tg::pipeline::LoadPicture(session) : written;
        if (!loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.message()));
            std::abort();
        }
        session.FormReady = true;
        return true;
    }();
    (void)ready;
    return session;
}

// Reads the project with everything its run would need, then leaves the run out.
tg::Status readWithoutTheRun(tg::core::CoreSession &session, const QString &path)
{
    const tg::Status read = tg::persistence::ReadProject(session, path, [&] {
        session.Busy = true;
        tg::pendulum::state(session).DrawingBusy = true;
    });
    session.Busy = false;
    tg::pendulum::state(session).DrawingBusy = false;
    return read;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    tg::core::CoreSession &session = wiredSession();
    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data, size), QStringLiteral("input.prj"));
    const tg::Status read = readWithoutTheRun(session, path);
    if (!read) {
        if (read.message().isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray once = tg::persistence::projectText(session);
    const QString written = tg::fuzz::writeInput(once, QStringLiteral("written.prj"));
    if (!readWithoutTheRun(session, written))
        std::abort(); // the program cannot open what it saved
    if (const QByteArray twice = tg::persistence::projectText(session); twice != once) {
        // What changed, for the finding's log.
        const QList<QByteArray> a = once.split('\n'), b = twice.split('\n');
        for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k)
            if (a.value(k) != b.value(k)) {
                std::fprintf(stderr, "saved again, line %lld: \"%s\" became \"%s\"\n", static_cast<long long>(k + 1),
                             a.value(k).left(200).constData(), b.value(k).left(200).constData());
                break;
            }
        std::abort();
    }
    return 0;
}
