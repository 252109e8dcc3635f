// The drawing boards fed from a stroke file, as 'trevoglyn-cli render --geometry 10|11 --strokes FILE'
// does: 100,000 two-point strokes drawn and the board's mosaic made. The cost follows the points.
#include "core/CoreSession.h"
#include "geometry/DrawingBoard.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"

#include <QPoint>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace tg;

// args: geometry code (10 free drawing, 11 manual pattern)
void BM_ManyShortStrokes(benchmark::State &state)
{
    std::vector<std::vector<QPoint>> strokes;
    strokes.reserve(100000);
    for (int k = 0; k < 100000; ++k) {
        const QPoint p(int(qint64(k) * 7919 % 1200), int(qint64(k) * 104729 % 1200));
        strokes.push_back({p, p + QPoint(5, 3)});
    }
    for (auto _ : state) {
        core::CoreSession session;
        session.FormReady = true;
        (void)pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
        (void)pipeline::LoadPicture(session);
        const int code = int(state.range(0));
        session.controls.setValueSilently(QStringLiteral("PatternBox"), code);
        geometry::applyGeometrySetup(session, code);
        session.Busy = true;
        pipeline::SetBasicSize(session);
        session.Busy = false;
        geometry::PrepareBoard(session);
        geometry::EraseKaleidoscope(session);
        benchmark::DoNotOptimize(geometry::drawStrokes(session, strokes));
        pipeline::createMosaicNow(session, session::RunSender::UpdateButton);
        benchmark::DoNotOptimize(session.ResultBitmap.row(0));
    }
}

} // namespace

BENCHMARK(BM_ManyShortStrokes)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);
