// A visible camera's picture fused into a 512 x 384 false-colour picture as the window
// does it for every picture (PaintVisibleLayer), one thread:
//   - with the camera's frame kept (a camera gives a frame for every two or three
//     thermal pictures at 64 Hz: its mapping onto the picture's grid is reused);
//   - with a new camera frame each time (640 x 480, mapped anew, as fine-turned);
// and the workspace's smooth scaling of the 512 x 384 picture to its tile (1100 x 825 in
// a 1600 x 900 window, 1400 x 1050 full screen at 1920 x 1080), once per picture.
//
//   compose_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "compose/PictureComposer.h"
#include "compose/SmoothScale.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QImage FalseColours() {
    QImage picture(512, 384, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(x / 2, (x + y) % 256, 255 - y / 2);
    }
    return picture;
}

QImage Camera(int phase) {
    QImage camera(640, 480, QImage::Format_RGB888);
    for (int y = 0; y < camera.height(); ++y) {
        uchar *row = camera.scanLine(y);
        for (int x = 0; x < camera.width(); ++x) {
            const int v = int(128 + 100 * std::sin((x + phase) / 23.0) * std::cos(y / 17.0));
            row[3 * x] = uchar(v);
            row[3 * x + 1] = uchar(255 - v);
            row[3 * x + 2] = uchar((x ^ y) & 255);
        }
    }
    return camera;
}

TVisibleLayer Layer(TFusionMode mode) {
    TVisibleLayer layer;
    layer.Mode = mode;
    layer.AmountPercent = 60;
    layer.Alignment = fusion::FitWholeField(640, 480);
    layer.Alignment.fineDegrees = 1.5;
    return layer;
}

void Run(benchmark::State &state, TFusionMode mode, bool newFrames) {
    QImage picture = FalseColours();
    const QImage cameras[2] = {Camera(0), Camera(7)};
    TVisibleLayer layer = Layer(mode);
    layer.Image = cameras[0];
    int k = 0;
    for (auto _ : state) {
        if (newFrames)
            layer.Image = cameras[++k % 2];
        PaintVisibleLayer(picture, layer);
        benchmark::DoNotOptimize(picture.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_PaintVisibleLayer_Blend(benchmark::State &state) {
    Run(state, TFusionMode::Blend, false);
}
BENCHMARK(BM_PaintVisibleLayer_Blend)->Unit(benchmark::kMicrosecond);

void BM_PaintVisibleLayer_Edges(benchmark::State &state) {
    Run(state, TFusionMode::Edges, false);
}
BENCHMARK(BM_PaintVisibleLayer_Edges)->Unit(benchmark::kMicrosecond);

void BM_PaintVisibleLayer_BlendNewCameraFrame(benchmark::State &state) {
    Run(state, TFusionMode::Blend, true);
}
BENCHMARK(BM_PaintVisibleLayer_BlendNewCameraFrame)->Unit(benchmark::kMicrosecond);

void BM_ScaleSmoothInto(benchmark::State &state) {
    const QImage picture = FalseColours();
    QImage tile(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    for (auto _ : state) {
        ScaleSmoothInto(picture, tile);
        benchmark::DoNotOptimize(tile.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleSmoothInto)->Args({1100, 825})->Args({1400, 1050})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
