#pragma once

namespace tg::session {
struct Session;
}

namespace tg::geometry {

class GeneratorSupport;

/// What the two sphere geometries share: how a circle is drawn at random and how coverage is shown.
namespace spheres_detail {

struct Circle
{
    int x = 0;
    int y = 0;
    int r = 0;
};

/// The smallest radius for slider P1 on a W x H canvas.
int smallestRadius(int width, int height, int p1);

/// A centre rmin..W-rmin-1 by rmin..H-rmin-1 (rmin when the canvas is not wider than 2 rmin) and a
/// radius of Round(rmin x (1 + k / 10)) with k drawn from 0..3 Round(p3) - 1.
Circle randomCircle(GeneratorSupport &support, int width, int height, int rmin, double p3);

/// Caption of LabelP2: its text followed by the covered share of the canvas in percent.
void showCoverage(session::Session &session, double coveredArea, int width, int height);

} // namespace spheres_detail

} // namespace tg::geometry
