// Any file read as a geometry file sets the generator or is refused with a message, never a crash; a
// geometry that reads is drawn as the motif of a small picture, and what the program writes of it reads
// back to the same file.
#include "FuzzApplication.h"
#include "core/CoreSession.h"
#include "geometry/GeometryFile.h"
#include "geometry/GeometrySetup.h"
#include "geometry/MotifGenerator.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    static const bool ready = [] {
        tg::geometry::applyGeometrySetup(session, 14);
        return true;
    }();
    (void)ready;
    const QString path = tg::fuzz::writeInput(tg::fuzz::bytesOf(data, size), QStringLiteral("input.geo"));
    const tg::Status read = tg::geometry::readGeometryFile(session, path);
    if (!read) {
        if (read.message().isEmpty())
            std::abort();
        return 0;
    }
    tg::geometry::DrawMotif(session, QSize(120, 90));

    tg::session::SettingsFile written;
    tg::geometry::writeGeometrySection(session, written, true);
    const QByteArray once = written.toData();
    tg::session::SettingsFile again;
    again.loadData(once);
    if (!tg::geometry::readGeometrySection(session, again))
        std::abort(); // the program cannot read what it wrote
    tg::session::SettingsFile twice;
    tg::geometry::writeGeometrySection(session, twice, true);
    if (twice.toData() != once)
        std::abort();
    return 0;
}
