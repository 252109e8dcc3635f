// Whole brick runs of the default picture, the way the batch renderer makes them, and the peak memory
// of the process after them.
#include "BenchSupport.h"
#include "bricks/Bricks.h"
#include "core/CoreSession.h"
#include "pipeline/SourcePicture.h"

#include <QDir>
#include <algorithm>
#include <vector>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace tg;

// args: kind (17 LEGO, 18 Ministeck), HorSize, BrickSize
void BM_BrickRun(benchmark::State &state)
{
    // Everything up to the loop is setup and stays out of the timing; only CreateBrickPatterns is
    // measured.
    core::CoreSession session;
    session.folders.temporary = QDir::temp().filePath(QStringLiteral("Trevoglyn-bench"));
    // mkpath succeeds when the folder already exists, so repeated runs reuse it.
    QDir().mkpath(session.folders.temporary);
    (void)pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
    (void)pipeline::LoadPicture(session);
    session.FormReady = true;
    bricks::wireBricks(session);
    const int code = int(state.range(0));
    // The kind code serves both as the geometry type and as the index into ownModes, so 17 or 18
    // picks the brick mode.
    session.grid.GeometryType = uint8_t(code);
    session.ownModes.at(code).chosen(session);
    // The second argument ("amount") goes to HorSize and the third ("size") to BrickSize.
    session.controls.setValueSilently(QStringLiteral("HorSize"), double(state.range(1)));
    session.controls.setValueSilently(QStringLiteral("BrickSize"), double(state.range(2)));
    bricks::state(session).fixedSeed = true;
    for (auto _ : state) {
        bricks::CreateBrickPatterns(session);
        benchmark::DoNotOptimize(session.ResultBitmap.row(0));
    }
    const bricks::BrickState &st = bricks::state(session);
    // The counters read the state the last repetition left behind, e.g. 60 columns by 40 rows
    // gives 2400 cells.
    state.counters["cells"] = double(st.BrickColumns) * st.BrickRows;
    state.counters["picture_w"] = st.BrickPicture.width();
    state.counters["picture_h"] = st.BrickPicture.height();
    // ru_maxrss never falls, so a later case reports at least the peak of any earlier case in the
    // same process.
    state.counters["peak_MB"] = tg::bench::peakMegabytes();
}

} // namespace

// ArgsProduct makes 2 × 3 × 2 = 12 cases, each timed once per repetition; only the aggregates and
// the worst of the three are reported.
BENCHMARK(BM_BrickRun)
    ->ArgNames({"kind", "amount", "size"})
    ->ArgsProduct({{17, 18}, {60, 120, 200}, {24, 96}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("max", tg::bench::worst)
    ->ReportAggregatesOnly(true);
