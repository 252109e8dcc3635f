#pragma once

#include "raster/Picture.h"
#include "session/SessionFwd.h"

namespace tg::pipeline {

using session::Session;

/// Tube shade over the whole picture, from the tube sliders P1..P3.
void TubeShading(Session &session, raster::Picture &picture);

/// Fills the pure white parts of the mosaic with a faded, blurred copy of the source picture.
void BlendBackground(Session &session, raster::Picture &picture);

/// Each channel moves towards white by amount / 255.
void Fade(raster::Picture &picture, int amount);

/// Gaussian blur of the given radius; the picture keeps its size.
void GaussianBlur(raster::Picture &picture, int radius);

/// In-place neighbour averaging over the rectangle (the outermost rows and columns never change).
void AntiAlias(raster::Picture &picture, int x1, int y1, int x2, int y2);

/// Lays the mask over the picture from the top-left corner: black turns white, white leaves the mosaic.
void ApplyMaskTo(Session &session, raster::Picture &picture);

/// Click of "Glass FX".
void SetGlassFX(Session &session);

/// Click of "Tube shade": for the tubes the depth slider P3 shows exactly while it is ticked.
void ActivateShade(Session &session);

} // namespace tg::pipeline
