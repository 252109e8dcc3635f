// The pendulum drawings: a preview at the most points a slider allows (what one slider step costs)
// and big graphs at high accuracy, with the peak memory of the process.
#include "BenchSupport.h"
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "session/SettingsFile.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace tg;

// Shared by both benchmarks: the geometry code is set before the settings load and the drawing is
// initialised last.
void prepare(core::CoreSession &session, int code)
{
    session.FormReady = true;
    session.grid.GeometryType = uint8_t(code);
    // A freshly constructed SettingsFile is passed, so whatever LoadPendulumSettings does with an
    // empty file sets the starting values.
    pendulum::LoadPendulumSettings(session, session::SettingsFile());
    pendulum::InitPendulumDrawing(session);
}

// args: style (1 Line, 2 Bezier, 3 Multi)
void BM_HarmonographPreview(benchmark::State &state)
{
    core::CoreSession session;
    // Code 15 is the only geometry the preview benchmark uses.
    prepare(session, 15);
    session.controls.setValueSilently(QStringLiteral("Amount"), 5000);
    // The style argument names the control, e.g. style 2 sets "RB2" to 1.
    session.controls.setValueSilently(QStringLiteral("RB%1").arg(state.range(0)), 1);
    for (auto _ : state) {
        pendulum::RedrawPendulumFigure(session);
        benchmark::DoNotOptimize(pendulum::state(session).shown.row(0));
    }
    // PointTop is the top index, so the point count is one more than it.
    state.counters["points"] = pendulum::state(session).PointTop + 1;
}

// args: accuracy (Enlargement), with anti-aliasing
void BM_BigGraph(benchmark::State &state)
{
    core::CoreSession session;
    // The argument order is (accuracy, code), so range(1) is the geometry code and range(0) the
    // Enlargement.
    prepare(session, int(state.range(1)));
    session.controls.setValueSilently(QStringLiteral("Enlargement"), double(state.range(0)));
    session.controls.setValueSilently(QStringLiteral("CBAlias"), 1);
    for (auto _ : state) {
        pendulum::drawBigGraph(session, QString());
        benchmark::DoNotOptimize(pendulum::state(session).shown.row(0));
    }
    const pendulum::PendulumState &st = pendulum::state(session);
    // The canvas size is the one the last repetition drew at, reported with the peak memory of the
    // whole process so far.
    state.counters["canvas_w"] = st.canvasSize.width();
    state.counters["canvas_h"] = st.canvasSize.height();
    state.counters["peak_MB"] = tg::bench::peakMegabytes();
}

} // namespace

// With no Iterations call the library picks how many redraws each of the five repetitions times.
BENCHMARK(BM_HarmonographPreview)
    ->ArgNames({"style"})
    ->Args({1})
    ->Args({2})
    ->Args({3})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("max", tg::bench::worst)
    ->ReportAggregatesOnly(true);

// Two accuracies for each of codes 15 and 16, one drawing per repetition, three repetitions, worst
// reported beside the median.
BENCHMARK(BM_BigGraph)
    ->ArgNames({"accuracy", "code"})
    ->Args({6, 15})
    ->Args({10, 15})
    ->Args({6, 16})
    ->Args({10, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("max", tg::bench::worst)
    ->ReportAggregatesOnly(true);
