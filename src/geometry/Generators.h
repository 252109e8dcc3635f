#pragma once

namespace tg::session {
struct Session;
}

namespace tg::geometry {

/**
 * A geometry generator fills the grid state of the session for the canvas
 * size the grid phase has set: it writes the node tables and quad seeds
 * (node-grid geometries) or draws its cells on the result picture, and
 * always leaves the cell list describing the cells it made. It shows its
 * status text, polls the abort flag and returns at once when it is set.
 */
using Generator = void (*)(session::Session &);

/// The generator of a code 0..8, or nullptr while that geometry is not available.
Generator generatorFor(int code);

/// Node-grid geometries: their quads are drawn and filled by the mosaic run.
bool isNodeGridGeometry(int code);

void pinchAndBlow(session::Session &session);   // 0
void circular(session::Session &session);       // 1
void twirlingSpiral(session::Session &session); // 2
void hexagons(session::Session &session);       // 3
void tube(session::Session &session);           // 4 and 5
void spheres(session::Session &session);        // 6
void simpleSpheres(session::Session &session);  // 7
void spirograph(session::Session &session);     // 8

} // namespace tg::geometry
