// Any text read as a colour dataset (LEGO or Ministeck, by the input's length) gives a dataset or a message,
// never a crash; a dataset that reads makes a small brick mosaic of a picture in its colours and stones.
#include "FuzzApplication.h"
#include "bricks/Bricks.h"
#include "core/CoreSession.h"
#include "session/Session.h"

#include <cstdint>
#include <cstdlib>

namespace {
tg::raster::Picture stripes()
{
    tg::raster::Picture picture(12, 8);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, tg::raster::Rgb{uint8_t(x * 21), uint8_t(y * 31), uint8_t((x + y) * 12)});
    return picture;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    static tg::core::CoreSession session;
    static const tg::raster::Picture picture = stripes();
    static const bool ready = [] {
        session.folders.temporary = tg::fuzz::privateFolder() + QStringLiteral("/session");
        session.FormReady = true;
        tg::bricks::wireBricks(session);
        return true;
    }();
    (void)ready;
    const auto kind = size % 2 ? tg::bricks::Kind::Ministeck : tg::bricks::Kind::Lego;
    session.grid.GeometryType = uint8_t(kind);
    session.ownModes.at(int(kind)).chosen(session);

    const tg::Status loaded = tg::bricks::LoadColourDataset(session, tg::fuzz::bytesOf(data, size), kind);
    if (!loaded && loaded.message().isEmpty())
        std::abort();
    const tg::bricks::ColourDataset &dataset = tg::bricks::state(session).dataset;
    for (const auto &row : dataset.availability)
        if (row.size() != dataset.colours.size())
            std::abort();
    if (dataset.colours.empty())
        return 0;
    session.LoadedBitmap = picture;
    session.PicturePath.clear();
    session.grid.GridCols = picture.width();
    session.grid.GridRows = picture.height();
    session.controls.setValueSilently(QStringLiteral("HorSize"), 24);
    tg::bricks::state(session).fixedSeed = true;
    tg::bricks::CreateBrickPatterns(session);
    return 0;
}
