// Any bytes given to the picture reader give a picture or a message, never a crash, a hang or
// unbounded memory; a picture that reads has a size inside the budget.
#include "FuzzApplication.h"
#include "raster/PictureFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tg::fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto read = tg::raster::readPictureBytes(bytes, QStringLiteral("fuzz input"));
    if (read) {
        const auto &picture = read->picture;
        if (picture.width() <= 0 || picture.height() <= 0 ||
            qint64(picture.width()) * picture.height() > tg::raster::kMaxPicturePixels)
            std::abort();
    } else if (!read.message().contains(QStringLiteral("fuzz input"))) {
        std::abort(); // every refusal names the file
    }
    return 0;
}
