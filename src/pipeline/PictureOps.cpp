/*
 * Wraps the raster library for the pipeline: reading a picture file, resampling, cropping white
 * margins and turning the picture into pure black and white. Each operation replaces the picture
 * passed by reference, so a caller can run several of them in turn on one object.
 */
#include "pipeline/PictureOps.h"

#include "raster/PictureFile.h"
#include "raster/Resample.h"

#include <algorithm>

namespace tg::pipeline {

Status ReadPictureFile(const QString &path, raster::Picture &picture, QString *damage)
{
    auto read = raster::readPicture(path);
    if (!read)
        return Status::error(read.message());
    if (damage)
        *damage = read->damage;
    // The picture is assigned only after a successful read, so on failure the caller's picture
    // stays as it was.
    picture = std::move(read->picture);
    return Status::ok();
}

void ScalePicture(raster::Picture &picture, int width, int height)
{
    picture = raster::resample(picture, width, height);
}

void TrimWhite(raster::Picture &picture)
{
    // The box starts empty, with left past the right edge and right at -1, and each pixel that is
    // not white widens it.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t *p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            // The AND of the three channels is 255 only when all three are 255, so only pure white
            // pixels are skipped.
            if ((p[0] & p[1] & p[2]) != 255) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // right is still -1 only when no pixel was non-white, which includes a picture with no pixels.
    if (right < 0)
        return;
    // right and bottom hold the last non-white column and row, so one is added to each.
    picture = picture.copy(left, top, right + 1, bottom + 1);
}

void Threshold(raster::Picture &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t *p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            // Only blue decides the result, so a pixel with blue 180 and green and red at 255
            // turns black.
            const uint8_t v = p[0] <= 200 ? 0 : 255; // p[0] is blue
            p[0] = p[1] = p[2] = v;
        }
    }
}

} // namespace tg::pipeline
