// Whole renders of the default picture, the way the batch renderer makes
// them, and the peak memory of the process after them.
#include "BenchSupport.h"
#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"

#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>
#include <sys/resource.h>

namespace {

using namespace tg::pipeline;

void prepare(Session &session, int paper, int gridSize, int p1)
{
    session.folders.temporary = QDir::temp().filePath(QStringLiteral("Trevoglyn-bench"));
    (void)loadDefaultGlass(session);
    (void)LoadDefaultPicture(session, QStringLiteral("Picture0"));
    (void)LoadPicture(session);
    session.controls.setValueSilently(QStringLiteral("PaperBox"), paper);
    session.controls.setValueSilently(QStringLiteral("SpinEdit5"), gridSize);
    session.controls.setValueSilently(QStringLiteral("TrackBarP1"), p1);
    session.FormReady = true;
}

// args: paper index, grid size
void BM_PinchAndBlowRender(benchmark::State &state)
{
    tg::core::CoreSession session;
    prepare(session, int(state.range(0)), int(state.range(1)), 40);
    for (auto _ : state) {
        SetBasicSize(session); // computes the size and makes the whole mosaic
        benchmark::DoNotOptimize(session.ResultBitmap.row(0));
    }
    state.counters["cells"] = session.grid.cells.Top;
    state.counters["result_w"] = session.ResultBitmap.width();
    state.counters["result_h"] = session.ResultBitmap.height();
    state.counters["peak_MB"] = tg::bench::peakMegabytes();
}

} // namespace

BENCHMARK(BM_PinchAndBlowRender)
    ->ArgNames({"paper", "grid"})
    ->Args({2, 20})
    ->Args({2, 10})
    ->Args({2, 5})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(15)
    // The median says how fast a render is; the worst says whether one of them stalls.
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
