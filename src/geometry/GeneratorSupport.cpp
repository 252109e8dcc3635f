/*
 * Gives each drawing generator one helper bound to the session. It holds a canvas on the result
 * picture and the colour scheme read once from the colour spin edit, and it draws on the session's
 * random generator. It also offers control reads and the status, gauge and abort calls.
 * clearCanvas resets the picture and the pen together and records the pen width in resultPenWidth.
 * The status and gauge calls do nothing while a video is rendered.
 */
#include "geometry/GeneratorSupport.h"

#include "raster/Numbers.h"
#include "session/PatternColour.h"
#include "session/Session.h"

#include <chrono>

namespace tg::geometry {

using session::GridState;

// The scheme is read only here, so a colour spin change made later does not reach this helper.
GeneratorSupport::GeneratorSupport(session::Session &session)
    : m_session(session), m_canvas(session.ResultBitmap),
      m_scheme(float(session.controls.value(QStringLiteral("Colorspin"))))
{
}

raster::Canvas &GeneratorSupport::clearCanvas(int width, int height)
{
    m_session.ResultBitmap.reset(width, height, raster::kWhite);
    m_canvas.setPen(raster::kBlack, lineWidth());
    m_session.resultPenWidth = lineWidth();
    m_canvas.setBrush(raster::kWhite);
    return m_canvas;
}

QPointF GeneratorSupport::startCellsAtShiftedCentre()
{
    GridState &g = m_session.grid;
    const double cx = g.CanvasWidth / 2.0 + g.CentreOffsetX;
    // Both coordinates start from CanvasWidth because the canvas is square, and y is subtracted
    // because the offset counts upwards. A width of 1000 with offsets 10 and 20 gives (510, 480).
    const double cy = g.CanvasWidth / 2.0 - g.CentreOffsetY;
    g.cells.Top = 0;
    g.cells.X[0] = roundEven(cx);
    g.cells.Y[0] = roundEven(cy);
    return {cx, cy};
}

raster::Rgb GeneratorSupport::colour()
{
    return session::PatternColour(m_session, m_scheme);
}

int GeneratorSupport::rnd(int n)
{
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(m_session.random);
}

void GeneratorSupport::reseed()
{
    // With a fixed seed of 7, successive reseeds use 8, then 9, and so on.
    if (m_session.randomSeed) {
        // Reproducible runs (tests, scripted renders): each reseed moves on deterministically.
        m_session.random.seed(*m_session.randomSeed + ++m_session.reseedCount);
        return;
    }
    m_session.random.seed(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

bool GeneratorSupport::checked(const char *control) const
{
    return m_session.controls.checked(QString::fromLatin1(control));
}

int GeneratorSupport::slider(int k) const
{
    return m_session.controls.intValue(QStringLiteral("TrackBarP%1").arg(k));
}

int GeneratorSupport::lineWidth() const
{
    return roundEven(m_session.controls.value(QStringLiteral("LineSpin")));
}

void GeneratorSupport::begin(int messageNumber)
{
    if (m_session.VideoRendering)
        return;
    m_session.showStatus(messageNumber);
    m_session.processEvents();
}

void GeneratorSupport::gaugeMaximum(int maximum)
{
    if (!m_session.VideoRendering)
        m_session.setGaugeMaximum(maximum);
}

void GeneratorSupport::gauge(int position)
{
    if (!m_session.VideoRendering)
        m_session.setGauge(position);
}

bool GeneratorSupport::aborted() const
{
    return m_session.abortRequested();
}

void GeneratorSupport::processEvents()
{
    m_session.processEvents();
}

} // namespace tg::geometry
