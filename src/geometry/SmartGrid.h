#pragma once

// The smart grid (code 12): the picture divided into square blocks of several sizes, a block split into
// four where its quarters differ in colour, each leaf painted with the mean colour under it.

#include "raster/Picture.h"
#include "session/SessionFwd.h"

#include <cstdint>
#include <vector>

namespace tg::session {
class ControlRegistry;
}

namespace tg::geometry {

/// The smart grid's box on its panel.
void registerSmartGridControls(session::ControlRegistry &registry);

/// What the last analysis found.
struct SmartGridState
{
    int levels = 0;     ///< L
    int across = 0;     ///< nx: largest blocks across
    int down = 0;       ///< ny
    int threshold = 0;  ///< T
    int analysisWidth = 0;
    int analysisHeight = 0;
    /// flags[(level * (columns + 1) + X) * (rows + 1) + Y]: block X, Y of that level is drawn.
    std::vector<uint8_t> flags;
    int columns = 0; ///< nx * 2^L
    int rows = 0;    ///< ny * 2^L
    raster::Picture working; ///< the picture at the result's size
    /// Leaves per level after the analysis, index 1..L (index 0 unused).
    std::vector<int> blocks;

    bool flag(int X, int Y, int level) const;
};

SmartGridState &smartGridState(session::Session &session);

/// Whether the quarters of a block are within the threshold of one another (the block test), for a block
/// at (x, y) of side s in the analysis picture, with the tolerance t beyond its edges.
bool blockIsEven(const raster::Picture &analysis, int x, int y, int s, int tolerance, int threshold);

/**
 * Analyses the source picture with the smart grid's controls and shows the block outlines in the viewer.
 * Does nothing without a picture.
 */
void AnalyseSmartGrid(session::Session &session);

/// The analysis, then every leaf painted with its mean colour: the result picture, shown in the viewer.
void SubmitSmartGrid(session::Session &session);

} // namespace tg::geometry
