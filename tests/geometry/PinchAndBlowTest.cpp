#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <cmath>
#include <string>
#include <tuple>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using Session = core::CoreSession;

// Sets up the grid state the way the grid phase does and runs the generator.
void generate(Session &s, int N, int cellSize, int p1)
{
    auto &g = s.grid;
    g.NodeCountX = g.NodeCountY = N;
    g.CanvasWidth = g.CanvasHeight = cellSize * N;
    g.prepareNodes(N);
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), p1);
    geometry::pinchAndBlow(s);
}

TEST(PinchAndBlowTest, ZeroDeformationMirrorsTheRegularGridAcrossTheRisingDiagonal)
{
    Session s;
    const int N = 9;
    generate(s, N, 10, 0);
    const double W = 90;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            // node (i, j) lands on the regular place of node (N + 1 - j, N + 1 - i)
            EXPECT_NEAR(s.grid.NodeX(i, j), W * (N - j) / (N - 1), 1e-3) << i << "," << j;
            EXPECT_NEAR(s.grid.NodeY(i, j), W * (N - i) / (N - 1), 1e-3) << i << "," << j;
        }
}

TEST(PinchAndBlowTest, BorderNodesStayOnTheOutlineAndTheCentreStays)
{
    for (int p1 : {-50, -10, 35, 100}) {
        Session s;
        const int N = 11; // odd: a node sits exactly on the centre
        generate(s, N, 10, p1);
        const float W = 110;
        for (int k = 1; k <= N; ++k)
            for (auto [i, j] : {std::pair{1, k}, std::pair{N, k}, std::pair{k, 1}, std::pair{k, N}}) {
                const float x = s.grid.NodeX(i, j), y = s.grid.NodeY(i, j);
                const bool onOutline = std::fabs(x) < 1e-3f || std::fabs(x - W) < 1e-3f ||
                                       std::fabs(y) < 1e-3f || std::fabs(y - W) < 1e-3f;
                EXPECT_TRUE(onOutline) << "P1 " << p1 << " node " << i << "," << j << " at " << x << "," << y;
            }
        EXPECT_FLOAT_EQ(s.grid.NodeX(6, 6), 55.0f);
        EXPECT_FLOAT_EQ(s.grid.NodeY(6, 6), 55.0f);
    }
}

TEST(PinchAndBlowTest, PinchDrawsInteriorNodesInwardsAndBlowPushesThemOut)
{
    Session pinch, blow, flat;
    const int N = 12;
    generate(pinch, N, 10, 60);
    generate(blow, N, 10, -40);
    generate(flat, N, 10, 0);
    auto distance = [](const Session &s, int i, int j) {
        return std::hypot(s.grid.NodeX(i, j) - 60.0, s.grid.NodeY(i, j) - 60.0);
    };
    for (int i = 2; i < N; ++i)
        for (int j = 2; j < N; ++j) {
            EXPECT_LT(distance(pinch, i, j), distance(flat, i, j) + 1e-3);
            EXPECT_GT(distance(blow, i, j), distance(flat, i, j) - 1e-3);
        }
}

TEST(PinchAndBlowTest, RecordsEveryQuadInColumnOrderWithRoundedSeeds)
{
    Session s;
    s.grid.cells.X[0] = 1234; // entry 0 is not the node grid's to write
    const int N = 8;
    generate(s, N, 20, 30);
    const auto &g = s.grid;
    ASSERT_EQ(g.cells.Top, (N - 1) * (N - 1));
    EXPECT_EQ(g.cells.X[0], 1234);
    int k = 0;
    for (int i = 2; i <= N; ++i)
        for (int j = 2; j <= N; ++j) {
            ++k;
            const float sx = (g.NodeX(i, j) + g.NodeX(i - 1, j - 1)) / 2;
            const float sy = (g.NodeY(i, j - 1) + g.NodeY(i - 1, j)) / 2;
            EXPECT_FLOAT_EQ(g.CellSeedX(i, j), sx);
            EXPECT_FLOAT_EQ(g.CellSeedY(i, j), sy);
            EXPECT_EQ(g.cells.X[size_t(k)], roundEven(sx));
            EXPECT_EQ(g.cells.Y[size_t(k)], roundEven(sy));
        }
}

TEST(PinchAndBlowTest, AbortMidColumnKeepsTheQuadsRecordedSoFar)
{
    Session s;
    // The generator gives the window one chance before its loop; abort then, and it stops
    // after its first node.
    s.run->onProcessEvents = [&] { s.run->requestAbort(); };
    generate(s, 10, 10, 20);
    EXPECT_EQ(s.grid.cells.Top, 0);
}

TEST(PinchAndBlowTest, GridsBeyondTheClassicCapacityWork)
{
    // A0 with 5-pixel cells: 1404 nodes per side, about two million quads.
    Session s;
    const int N = 7022 / 5;
    generate(s, N, 5, 25);
    EXPECT_EQ(s.grid.cells.Top, (N - 1) * (N - 1));
    EXPECT_GE(s.grid.NodeX.side(), N + 1);
}

// The quads of the pinch are recorded on all cores: every seed and cell entry, numbered after the
// entries already listed, must be what recording them one after another gives.
TEST(PinchAndBlowTest, QuadsRecordedTogetherAreTheQuadsRecordedInTurn)
{
    for (const int N : {2, 3, 40, 301}) {
        SCOPED_TRACE("nodes per side " + std::to_string(N));
        Session s;
        generate(s, N, 7, 35);
        session::GridState &g = s.grid;
        session::GridState inTurn = g;
        for (session::GridState *grid : {&g, &inTurn}) {
            grid->cells.Top = 0;
            for (int k = 0; k < 5; ++k)
                grid->cells.push(-k, k, k); // entries listed before
        }
        g.recordQuads(N);
        for (int i = 2; i <= N; ++i)
            for (int j = 2; j <= N; ++j)
                inTurn.recordQuad(i, j);
        ASSERT_EQ(g.cells.Top, inTurn.cells.Top);
        for (int32_t k = 1; k <= g.cells.Top; ++k) {
            const size_t e = size_t(k);
            ASSERT_EQ(std::tuple(g.cells.X[e], g.cells.Y[e], g.cells.R[e]),
                      std::tuple(inTurn.cells.X[e], inTurn.cells.Y[e], inTurn.cells.R[e]))
                << "entry " << k;
        }
        for (int i = 2; i <= N; ++i)
            for (int j = 2; j <= N; ++j) {
                ASSERT_EQ(g.CellSeedX(i, j), inTurn.CellSeedX(i, j)) << i << "," << j;
                ASSERT_EQ(g.CellSeedY(i, j), inTurn.CellSeedY(i, j)) << i << "," << j;
            }
    }
}

} // namespace
} // namespace tg::test
