#pragma once

#include "raster/Picture.h"

namespace tg::raster {

/**
 * Frees a picture but keeps its pages for the next large buffer of about its size (within a quarter
 * either way), allocated on any thread: that buffer then needs no fresh pages, whose first touch
 * costs a page fault each. A large buffer much larger than the kept pages sends them back to the
 * system first; smaller ones leave them waiting. A picture whose pixels are shared, or too small to
 * be mapped on its own, is simply freed.
 */
void keepPagesForNext(Picture &&picture);

/// Sends pages still kept back to the system.
void releaseKeptPages();

} // namespace tg::raster
