// Any file loaded as a free drawing (the line picture a free drawing's cells are made of) is loaded or
// refused with a message, never a crash; a refused one leaves the board as it was, a loaded one is black
// and white at the board's size, and its cells are labelled.
#include "FuzzApplication.h"
#include "core/CoreSession.h"
#include "geometry/DrawingBoard.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/SourcePicture.h"
#include "session/RegionLabelling.h"
#include "session/Session.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    static const bool ready = [] {
        const QString folder = tg::fuzz::privateFolder() + QStringLiteral("/session");
        QDir().mkpath(folder);
        session.folders.temporary = folder;
        session.folders.pictures = folder;
        session.folders.masks = folder;
        session.folders.sources = folder;
        session.folders.patterns = folder;
        if (!tg::pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0")) || !tg::pipeline::LoadPicture(session))
            std::abort();
        return true;
    }();
    (void)ready;
    tg::geometry::applyGeometrySetup(session, 10);
    session.grid.CellSize = 5;
    session.grid.GridCols = 39;
    session.grid.GridRows = 39;
    tg::geometry::PrepareBoard(session);
    tg::geometry::EraseKaleidoscope(session);
    const tg::raster::Picture before = session.DrawBitmap;

    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data, size), QStringLiteral("drawing"));
    const tg::Status loaded = tg::pipeline::LoadFreeMask(session, path);
    if (!loaded) {
        if (loaded.message().isEmpty() || !(session.DrawBitmap == before))
            std::abort();
        return 0;
    }
    const tg::raster::Picture &drawing = session.DrawBitmap;
    if (drawing.width() != before.width() || drawing.height() != before.height())
        std::abort();
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x)
            if (const auto c = drawing.pixel(x, y); !(c == tg::raster::kWhite) && !(c == tg::raster::kBlack))
                std::abort();
    session.ResultBitmap = drawing;
    tg::session::Colorize(session, session.ResultBitmap);
    return 0;
}
