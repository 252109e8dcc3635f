/*
 * Tests the tube generator for setup codes 4 and 5. A helper sizes a square node grid, sets
 * sliders P1 and P2, and runs the generator. One test checks the node positions: one axis stays a
 * regular grid, and the other bends across the middle line and swaps its outer lines. A second
 * test checks the sine and cosine profiles that P1 of -100 and 100 produce. A third test checks
 * which controls the setup shows for codes 3, 4 and 5.
 */
#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"
#include "session/Session.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using Session = core::CoreSession;

// Applies the setup for the code, then sets the grid to N by N nodes on a canvas of cellSize·N
// pixels per side (11 × 10 gives 110). It writes P1 and P2 without notifications and runs the tube
// generator.
void generate(Session &s, int code, int N, int cellSize, int p1, int p2)
{
    geometry::applyGeometrySetup(s, code);
    auto &g = s.grid;
    g.NodeCountX = g.NodeCountY = N;
    g.CanvasWidth = g.CanvasHeight = cellSize * N;
    g.prepareNodes(N);
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), p1);
    s.controls.setValueSilently(QStringLiteral("TrackBarP2"), p2);
    geometry::tube(s);
}

TEST(TubeTest, MiddleLineStaysOuterLinesSwapAndTheOtherAxisIsRegular)
{
    const int N = 11; // the middle row/column of nodes lies exactly on the middle line
    for (int code : {4, 5}) {
        for (auto [p1, p2] : {std::pair{0, 100}, std::pair{-100, 150}, std::pair{100, 200}}) {
            Session s;
            generate(s, code, N, 10, p1, p2);
            const auto &g = s.grid;
            for (int i = 1; i <= N; ++i)
                for (int j = 1; j <= N; ++j) {
                    // These are the positions of a regular grid, 0 to 110 in steps of 11. For i =
                    // 6 the value is 110·5/10 = 55, the middle.
                    const float regularX = 110.0f * (i - 1) / (N - 1);
                    const float regularY = 110.0f * (j - 1) / (N - 1);
                    // Code 4 bends the Y coordinate and keeps X regular; code 5 does the reverse.
                    const float bent = code == 4 ? g.NodeY(i, j) : g.NodeX(i, j);
                    const float straight = code == 4 ? g.NodeX(i, j) : g.NodeY(i, j);
                    EXPECT_NEAR(straight, code == 4 ? regularX : regularY, 1e-3);
                    const int along = code == 4 ? j : i;
                    // With N = 11, index 6 is the middle line, which must stay at half of 110.
                    if (along == 6) {
                        EXPECT_NEAR(bent, 55.0f, 1e-3) << "middle line, code " << code;
                    } else if (along == 1) {
                        // The first line maps to the far edge and the last line to the near edge,
                        // the opposite of their regular positions.
                        EXPECT_NEAR(bent, 110.0f, 1e-3) << "outer line goes to the far side";
                    } else if (along == N) {
                        EXPECT_NEAR(bent, 0.0f, 1e-3) << "outer line goes to the near side";
                    }
                    EXPECT_GE(bent, -1e-3f);
                    EXPECT_LE(bent, 110.001f);
                }
            // For N = 11 this is 10 × 10 = 100.
            EXPECT_EQ(g.cells.Top, (N - 1) * (N - 1));
        }
    }
}

TEST(TubeTest, ProfileMovesNodesTowardsTheEdgesOrTheMiddle)
{
    // With k = 1: l = 0 puts a node at h sin(phi) from the middle, l = 1 at h (1 - cos(phi)).
    Session cylinder, inverse;
    const int N = 9;
    // Both grids use P2 = 100. P1 = -100 gives the cylinder profile and P1 = 100 gives the inverse
    // profile.
    generate(cylinder, 4, N, 10, -100, 100);
    generate(inverse, 4, N, 10, 100, 100);
    // h is half the 90-pixel canvas (9 nodes × 10), so it is both the middle line and the largest
    // distance from it.
    const double h = 45;
    for (int j = 1; j <= N; ++j) {
        // q runs from 0 to 90 across the rows, so phi is 0 on the middle row and pi/2 on the edge
        // rows. For j = 3, q = 22.5 and phi = pi/4, which expects 31.82 for the cylinder and 13.18
        // for the inverse.
        const double q = 90.0 * (j - 1) / (N - 1);
        const double phi = std::fabs((h - q) / h) * M_PI / 2;
        EXPECT_NEAR(std::fabs(cylinder.grid.NodeY(3, j) - h), h * std::sin(phi), 1e-3);
        EXPECT_NEAR(std::fabs(inverse.grid.NodeY(3, j) - h), h * (1 - std::cos(phi)), 1e-3);
    }
}

TEST(TubeTest, SetupShowsShadeDepthOnlyWithTubeShade)
{
    Session s;
    s.controls.setValueSilently(QStringLiteral("ApplyShade"), 1);
    geometry::applyGeometrySetup(s, 4);
    EXPECT_TRUE(s.controls.at(QStringLiteral("TrackBarP3")).visible);
    EXPECT_TRUE(s.controls.at(QStringLiteral("ApplyShade")).enabled);
    EXPECT_EQ(s.controls.at(QStringLiteral("ValueP2")).caption, QStringLiteral("0")); // 100..200 shows 0..100
    // Code 3 must clear the ApplyShade tick that code 4 left enabled.
    geometry::applyGeometrySetup(s, 3);
    EXPECT_FALSE(s.controls.checked(QStringLiteral("ApplyShade")));
    geometry::applyGeometrySetup(s, 5);
    EXPECT_FALSE(s.controls.at(QStringLiteral("TrackBarP3")).visible);
}

} // namespace
} // namespace tg::test
