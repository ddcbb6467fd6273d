// The fusion of a visible camera's picture with the thermal one, per 512 x 384
// picture, next to OpenCV doing the comparable pair of jobs on the same pictures:
// cv::addWeighted (the blend) plus cv::Sobel in x and in y on the visible picture's
// grey values (the edges; the grey picture is made outside the timing, a head start
// for OpenCV, whereas Edges makes its own). Our pair is one Blend and one Edges
// fusion. One thread.
//
//   fusion_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// After the table it prints our pair's time over OpenCV's (medians when repetitions
// are asked for, otherwise means), wall-clock time first, then CPU time. Without
// OpenCV installed only our side is measured.
#include "fusion/Alignment.h"
#include "fusion/Fusion.h"
#include "fusion/MapVisible.h"
#include "sim/SimScene.h"
#include "sim/SimVisible.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef KORVALE_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 512, kH = 384;

// Where the virtual camera's picture lies on the sensor's field (turned 1.5 degrees).
fusion::TAlignment VirtualCameraAlignment() {
    fusion::TAlignment a;
    a.visibleWidth = TVisibleView::kWidth;
    a.visibleHeight = TVisibleView::kHeight;
    double x0, y0, x1, y1;
    TVisibleView::VisibleToSensor(0, 0, x0, y0);
    TVisibleView::VisibleToSensor(1, 0, x1, y1);
    a.scale = std::hypot(x1 - x0, y1 - y0);
    a.fineDegrees = -TVisibleView::kRotationDegrees;
    a.offsetX = x0;
    a.offsetY = y0;
    return a;
}

struct TPictures {
    std::vector<uint8_t> thermal, visible;
    std::vector<uint8_t> thermal32, visible32;  // the same as B, G, R, 255 pixels
    std::vector<double> temps;
};

std::vector<uint8_t> ToBgrx(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> out(rgb.size() / 3 * 4);
    for (size_t k = 0; k < rgb.size() / 3; ++k) {
        out[4 * k] = rgb[3 * k + 2];
        out[4 * k + 1] = rgb[3 * k + 1];
        out[4 * k + 2] = rgb[3 * k];
        out[4 * k + 3] = 255;
    }
    return out;
}

// The room seen by both: the thermal picture coloured from its temperatures
// (bilinear over the 32 x 24 grid, a simple iron-like ramp), the visible picture from
// the virtual camera mapped onto the thermal grid with its known view.
const TPictures &Pictures() {
    static const TPictures pictures = [] {
        TPictures p;
        TScene scene;
        double grid[768];
        scene.Render(1.0, grid);
        p.temps.resize(kW * kH);
        p.thermal.resize(kW * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double sx = std::clamp((x + 0.5) * 32 / kW - 0.5, 0.0, 31.0);
                const double sy = std::clamp((y + 0.5) * 24 / kH - 0.5, 0.0, 23.0);
                const int c = std::min(30, int(sx)), r = std::min(22, int(sy));
                const double fx = sx - c, fy = sy - r;
                const double t = (1 - fy) * ((1 - fx) * grid[32 * r + c] + fx * grid[32 * r + c + 1]) +
                                 fy * ((1 - fx) * grid[32 * (r + 1) + c] + fx * grid[32 * (r + 1) + c + 1]);
                const size_t k = size_t(y) * kW + x;
                p.temps[k] = t;
                const double u = std::clamp((t - 15) / 30, 0.0, 1.0);
                p.thermal[3 * k] = uint8_t(255 * std::min(1.0, 2 * u));
                p.thermal[3 * k + 1] = uint8_t(255 * std::max(0.0, 2 * u - 1));
                p.thermal[3 * k + 2] = uint8_t(255 * (u < 0.5 ? 0.6 - u : 0.1));
            }
        std::vector<uint8_t> camera;
        RenderVisible(scene, 1.0, camera);
        p.visible.resize(kW * kH * 3);
        fusion::MapVisibleToThermal(camera.data(), TVisibleView::kWidth, TVisibleView::kHeight,
                                    TVisibleView::kWidth * 3, VirtualCameraAlignment(), p.visible.data(), kW,
                                    kH);
        p.thermal32 = ToBgrx(p.thermal);
        p.visible32 = ToBgrx(p.visible);
        return p;
    }();
    return pictures;
}

fusion::TFusionSettings Settings(fusion::TFusionMode mode) {
    fusion::TFusionSettings s;
    s.mode = mode;
    s.opacityPercent = 60;
    s.edgeStrengthPercent = 70;
    s.inset = {kW * 5 / 8, kH * 5 / 8, kW / 3, kH / 3};
    return s;
}

void RunMode(benchmark::State &state, fusion::TFusionSettings s) {
    const TPictures &p = Pictures();
    std::vector<uint8_t> out(kW * kH * 3);
    fusion::TFuser fuser;
    const fusion::TFusionInput in{p.thermal.data(), p.visible.data(), p.temps.data(), kW, kH};
    for (auto _ : state) {
        fuser.Fuse(in, s, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Fusion_Blend(benchmark::State &state) {
    RunMode(state, Settings(fusion::TFusionMode::Blend));
}
BENCHMARK(BM_Fusion_Blend)->Unit(benchmark::kMicrosecond);

void BM_Fusion_BlendAbove(benchmark::State &state) {
    fusion::TFusionSettings s = Settings(fusion::TFusionMode::Blend);
    s.mask = fusion::TBlendMask::Above;
    s.threshold = 28;
    RunMode(state, s);
}
BENCHMARK(BM_Fusion_BlendAbove)->Unit(benchmark::kMicrosecond);

void BM_Fusion_PictureInPicture(benchmark::State &state) {
    RunMode(state, Settings(fusion::TFusionMode::PictureInPicture));
}
BENCHMARK(BM_Fusion_PictureInPicture)->Unit(benchmark::kMicrosecond);

void BM_Fusion_Edges(benchmark::State &state) {
    RunMode(state, Settings(fusion::TFusionMode::Edges));
}
BENCHMARK(BM_Fusion_Edges)->Unit(benchmark::kMicrosecond);

// Our pair: one Blend and one Edges picture, in RGB24 and in the window's 32-bit
// pixels (B, G, R, 255), which it fuses in place; here each fusion writes an output
// of its own.
void RunBlendAndEdges(benchmark::State &state, fusion::TPixelLayout layout) {
    const TPictures &p = Pictures();
    const bool wide = layout == fusion::TPixelLayout::Bgrx32;
    std::vector<uint8_t> a(kW * kH * fusion::BytesPerPixel(layout)), b(a.size());
    fusion::TFuser fuser;
    fusion::TFusionInput in{wide ? p.thermal32.data() : p.thermal.data(),
                            wide ? p.visible32.data() : p.visible.data(), p.temps.data(), kW, kH};
    in.layout = layout;
    const fusion::TFusionSettings blend = Settings(fusion::TFusionMode::Blend);
    const fusion::TFusionSettings edges = Settings(fusion::TFusionMode::Edges);
    for (auto _ : state) {
        fuser.Fuse(in, blend, a.data());
        fuser.Fuse(in, edges, b.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

void BM_Fusion_BlendAndEdges(benchmark::State &state) {
    RunBlendAndEdges(state, fusion::TPixelLayout::Rgb24);
}
BENCHMARK(BM_Fusion_BlendAndEdges)->Unit(benchmark::kMicrosecond);

void BM_Fusion_BlendAndEdges32(benchmark::State &state) {
    RunBlendAndEdges(state, fusion::TPixelLayout::Bgrx32);
}
BENCHMARK(BM_Fusion_BlendAndEdges32)->Unit(benchmark::kMicrosecond);

// The camera's 640 x 480 frame mapped onto the 512 x 384 picture with the virtual
// camera's view (turned 1.5 degrees), once per camera frame in the window, into its
// 32-bit pixels.
void BM_MapVisibleToThermal(benchmark::State &state) {
    TScene scene;
    std::vector<uint8_t> camera;
    RenderVisible(scene, 1.0, camera);
    // 1: a camera stretched over the whole field, unturned (rows along rows)
    const fusion::TAlignment a = state.range(0) == 1
                                     ? fusion::FitWholeField(TVisibleView::kWidth, TVisibleView::kHeight)
                                     : VirtualCameraAlignment();
    std::vector<uint8_t> out(kW * kH * 4);
    for (auto _ : state) {
        fusion::MapVisibleToThermal(camera.data(), TVisibleView::kWidth, TVisibleView::kHeight,
                                    TVisibleView::kWidth * 3, a, out.data(), kW, kH, nullptr,
                                    fusion::TPixelLayout::Bgrx32);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapVisibleToThermal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef KORVALE_BENCH_OPENCV
// OpenCV's pair on three-channel pictures, and on four as ours in the window's layout.
void RunOpenCV(benchmark::State &state, bool four) {
    cv::setNumThreads(1);
    const TPictures &p = Pictures();
    const int type = four ? CV_8UC4 : CV_8UC3;
    const cv::Mat thermal(kH, kW, type, const_cast<uint8_t *>(four ? p.thermal32.data() : p.thermal.data()));
    const cv::Mat visible(kH, kW, type, const_cast<uint8_t *>(four ? p.visible32.data() : p.visible.data()));
    cv::Mat grey, blended, gx, gy;
    cv::cvtColor(visible, grey, four ? cv::COLOR_BGRA2GRAY : cv::COLOR_RGB2GRAY);
    for (auto _ : state) {
        cv::addWeighted(thermal, 0.6, visible, 0.4, 0.0, blended);
        cv::Sobel(grey, gx, CV_16S, 1, 0);
        cv::Sobel(grey, gy, CV_16S, 0, 1);
        benchmark::DoNotOptimize(blended.data);
        benchmark::DoNotOptimize(gx.data);
        benchmark::DoNotOptimize(gy.data);
        benchmark::ClobberMemory();
    }
}

void BM_OpenCV_AddWeightedAndSobel(benchmark::State &state) {
    RunOpenCV(state, false);
}
BENCHMARK(BM_OpenCV_AddWeightedAndSobel)->Unit(benchmark::kMicrosecond);

void BM_OpenCV_AddWeightedAndSobel32(benchmark::State &state) {
    RunOpenCV(state, true);
}
BENCHMARK(BM_OpenCV_AddWeightedAndSobel32)->Unit(benchmark::kMicrosecond);
#endif

// The console table as usual; remembers each benchmark's median (or mean, or single
// run) time per iteration for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            const double scale = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            int rank = 1;  // median 3, mean 2, a single run 1
            if (run.run_type == Run::RT_Aggregate)
                rank = run.aggregate_name == "median" ? 3 : (run.aggregate_name == "mean" ? 2 : 0);
            if (rank > 0 && rank >= fRank[name]) {
                fRank[name] = rank;
                fUs[name] = {run.GetAdjustedRealTime() * scale, run.GetAdjustedCPUTime() * scale};
            }
        }
    }

    void PrintRatio(const char *what, const std::string &ours, const std::string &peer, double goal) const {
        const auto a = fUs.find(ours);
        const auto b = fUs.find(peer);
        if (a == fUs.end() || b == fUs.end() || b->second.first <= 0.0 || b->second.second <= 0.0)
            return;
        const double ratio = a->second.first / b->second.first;
        std::printf("%s %.1f us / %.1f us = %.2f (goal <= %.1f: %s); CPU time %.1f us / %.1f us = %.2f\n",
                    what, a->second.first, b->second.first, ratio, goal, ratio <= goal ? "met" : "missed",
                    a->second.second, b->second.second, a->second.second / b->second.second);
    }

private:
    std::map<std::string, std::pair<double, double>> fUs;  // real, CPU
    std::map<std::string, int> fRank;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    reporter.PrintRatio("Blend + Edges / OpenCV addWeighted + Sobel x, y:", "BM_Fusion_BlendAndEdges",
                        "BM_OpenCV_AddWeightedAndSobel", 1.0);
    reporter.PrintRatio("Edges alone / OpenCV addWeighted + Sobel x, y:", "BM_Fusion_Edges",
                        "BM_OpenCV_AddWeightedAndSobel", 1.0);
    reporter.PrintRatio("The window's 32-bit pixels, Blend + Edges / OpenCV on four channels:",
                        "BM_Fusion_BlendAndEdges32", "BM_OpenCV_AddWeightedAndSobel32", 1.0);
    return 0;
}
