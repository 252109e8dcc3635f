#pragma once

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QString>

namespace tg::pipeline {

/// Reads a picture file of any offered type into picture; on failure the picture stays as it was. A file
/// that is damaged but decodes gives what decodes, and damage (when given) says what is wrong.
Status ReadPictureFile(const QString &path, raster::Picture &picture, QString *damage = nullptr);

/// Replaces the picture by a copy resampled to width x height (fast quality).
void ScalePicture(raster::Picture &picture, int width, int height);

/// Crops to the bounding box of the pixels that are not pure white; an all-white picture stays as it is.
void TrimWhite(raster::Picture &picture);

/// Pixels whose blue channel is 200 or less become pure black, all others pure white.
void Threshold(raster::Picture &picture);

} // namespace tg::pipeline
