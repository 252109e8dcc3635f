#pragma once

#include "raster/Canvas.h"
#include "raster/Picture.h"

#include <QPointF>

namespace tg::session {
struct Session;
}

namespace tg::geometry {

/// What the drawing generators share.
class GeneratorSupport
{
public:
    explicit GeneratorSupport(session::Session &session);

    /// Sets the result picture to width x height, fills it white and sets the pen width from the line spin
    /// edit. Returns the canvas on the result picture with a black pen and white brush.
    raster::Canvas &clearCanvas(int width, int height);
    raster::Canvas &canvas() { return m_canvas; }

    /// The geometry centre shifted by the centre offsets (x right, y up); starts the cell list
    /// afresh with the rounded centre as entry 0.
    QPointF startCellsAtShiftedCentre();

    /// The next pattern colour of the scheme in the colour spin edit.
    raster::Rgb colour();
    /// A uniform random integer in 0..n-1; 0 when n <= 0.
    int rnd(int n);
    /// Starts the random generator afresh (from the clock, or from the session's fixed seed).
    void reseed();

    bool checked(const char *control) const;
    int slider(int k) const; ///< P1..P6
    int lineWidth() const;

    /// Unless a video is rendered: shows the generator's status message and lets the window react once.
    void begin(int messageNumber);
    void gaugeMaximum(int maximum);
    void gauge(int position);
    bool aborted() const;
    void processEvents();

private:
    session::Session &m_session;
    raster::Canvas m_canvas;
    float m_scheme;
};

} // namespace tg::geometry
