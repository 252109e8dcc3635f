// Any file read as a stroke file gives strokes or a message naming the file (by its name), never a crash or a
// hang; the strokes that read are drawn on a drawing board (kaleidoscope, free drawing or manual pattern, by
// the input's length) and written back to the same strokes.
#include "FuzzApplication.h"
#include "core/CoreSession.h"
#include "geometry/DrawingBoard.h"
#include "geometry/GeometrySetup.h"
#include "session/Session.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data, size), QStringLiteral("strokes.txt"));
    auto strokes = tg::geometry::readStrokeFile(path);
    if (!strokes) {
        if (!strokes.message().contains(QStringLiteral("strokes.txt"))) {
            std::fprintf(stderr, "the message names no file: %s\n", qPrintable(strokes.message()));
            std::abort();
        }
        return 0;
    }
    const QByteArray text = tg::geometry::strokeFileText(*strokes);
    auto back = tg::geometry::readStrokeFile(tg::fuzz::writeInput(text, QStringLiteral("written.txt")));
    if (!back || *back != *strokes)
        std::abort();

    const int code = 9 + int(size % 3);
    tg::geometry::applyGeometrySetup(session, code);
    session.grid.CellSize = 5;
    session.grid.GridCols = 39;
    session.grid.GridRows = 39;
    tg::geometry::PrepareBoard(session);
    tg::geometry::EraseKaleidoscope(session);
    if (tg::geometry::drawStrokes(session, *strokes) < 0)
        std::abort();
    return 0;
}
