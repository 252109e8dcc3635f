#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "pipeline/Session.h"

namespace tg::geometry {

void simpleSpheres(pipeline::Session &session)
{
    // Not drawn yet: leaves an empty white canvas and no cells.
    GeneratorSupport support(session);
    support.clearCanvas(session.grid.CanvasWidth, session.grid.CanvasHeight);
    session.grid.cells.Top = 0;
}

} // namespace tg::geometry
