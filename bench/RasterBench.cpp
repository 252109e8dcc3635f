// The picture passes a big drawing ends with: the anti-aliasing shrink and the PNG encoding.
#include "raster/Canvas.h"
#include "raster/PictureEncoders.h"
#include "raster/Resample.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

using namespace tg::raster;

// A line drawing on white, like a big pendulum graph: grey when colour is false.
Picture drawing(int size, bool colour)
{
    Picture picture(size, size, kWhite);
    Canvas canvas(picture);
    canvas.setPen(colour ? Rgb{200, 30, 90} : kBlack, 3);
    std::vector<QPoint> points;
    for (int i = 0; i < 6000; ++i) {
        const double t = i * 0.02;
        const double r = size * 0.45 * std::exp(-t * 0.01);
        points.emplace_back(int(size / 2 + r * std::sin(t * 1.01)), int(size / 2 + r * std::sin(t * 1.5 + 0.3)));
    }
    canvas.polyline(points);
    return picture;
}

// A photograph-like picture: smooth colour gradients with fine noise.
Picture photo(int size)
{
    Picture picture(size, size, kWhite);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29);
            picture.setPixel(x, y, Rgb{uint8_t((x * 255 / size + noise) & 255), uint8_t((y * 200 / size + noise) & 255),
                                       uint8_t(((x + y) * 100 / size + noise) & 255)});
        }
    return picture;
}

void BM_ShrinkForSmoothing(benchmark::State &state)
{
    const Picture source = drawing(int(state.range(0)), true);
    const int w = int(std::lround(source.width() * 0.85));
    for (auto _ : state) {
        Picture out = resample(source, w, w);
        benchmark::DoNotOptimize(out.row(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.rowBytes()) * source.height());
}

// args: size, kind (0 grey drawing, 1 colour drawing, 2 photograph)
void BM_EncodePng(benchmark::State &state)
{
    const int size = int(state.range(0));
    const Picture picture = state.range(1) == 2 ? photo(size) : drawing(size, state.range(1) == 1);
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = encodePng(picture);
        bytes = size_t(png.size());
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["file_KB"] = double(bytes) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.rowBytes()) * picture.height());
}

} // namespace

BENCHMARK(BM_ShrinkForSmoothing)->Arg(2686)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)
    ->ArgNames({"size", "kind"})
    ->Args({2283, 0})
    ->Args({2283, 1})
    ->Args({2283, 2})
    ->Unit(benchmark::kMillisecond);
