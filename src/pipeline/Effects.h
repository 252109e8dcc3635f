#pragma once

#include "raster/Picture.h"

namespace tg::pipeline {

struct Session;

/// Glass overlay of one disc tile of 2R x 2R pixels in the given cell colour.
void Filter(Session &session, raster::Picture &tile, raster::Rgb cellColour, const raster::Picture &glass,
            int R);

/// The glass overlay on the 2g x 2g square around (x, y) of the picture, for a cell of the given colour.
void applyGlassPatch(Session &session, raster::Picture &picture, int x, int y, int g, raster::Rgb cellColour);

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
