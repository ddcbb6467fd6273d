// Cost of the measurements a thermographer relies on, per frame shown: the sensor
// health's intake of one frame (it must keep up with 64 frames a second), its
// report (a few a second), a region with its own emissivity (the sensor pixels
// computed again and carried to the picture), and a region's statistics by its shape
// (a box, the polygon on its corners, a 16-corner star, the ellipse in the box).
//
//   measure_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchFrames.h"
#include "analysis/RegionField.h"
#include "analysis/RegionStats.h"
#include "analysis/SensorHealth.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Published frames of the benchmark's scenes, subpages alternating.
std::vector<std::shared_ptr<const TMLX90640Published>> PublishedFrames(TMLX90640 &obj) {
    obj.SetEEPROMArr(BenchFrames().calibration);
    std::vector<std::shared_ptr<const TMLX90640Published>> frames;
    for (const TUINT16s &words : BenchFrames().frames) {
        obj.SetRAMArr(words);
        // nothing is published until both subpages have come once
        if (auto published = obj.GetPublished(); published && (frames.empty() || published != frames.back()))
            frames.push_back(std::move(published));
    }
    return frames;
}

void BM_SensorHealth_AddFrame(benchmark::State &state) {
    TMLX90640 obj;
    ApplyDefaultSettings(obj);
    const auto frames = PublishedFrames(obj);
    // Each frame under a new number, as the live stream has them.
    std::vector<TMLX90640Published> copies;
    for (const auto &f : frames) {
        copies.emplace_back();
        copies.back().Raw = f->Raw;
    }
    TSensorHealth health;
    uint64_t number = 0;
    double t = 0;
    for (auto _ : state) {
        TMLX90640Published &f = copies[number % copies.size()];
        f.FrameNumber = ++number;
        health.AddFrame(f, t);
        t += 1.0 / 64;
    }
}
BENCHMARK(BM_SensorHealth_AddFrame)->Unit(benchmark::kMicrosecond);

void BM_SensorHealth_Report(benchmark::State &state) {
    TMLX90640 obj;
    ApplyDefaultSettings(obj);
    const auto frames = PublishedFrames(obj);
    TSensorHealth health;
    // Frames of a little noise: the synthesiser's scenes, each a few times over.
    for (int k = 0; k < 256; ++k) {
        TMLX90640Published f;
        f.Raw = frames[size_t(k) % frames.size()]->Raw;
        f.FrameNumber = uint64_t(k + 1);
        health.AddFrame(f, k / 64.0);
    }
    for (auto _ : state) {
        const TSensorHealthReport r = health.Report();
        benchmark::DoNotOptimize(r.NetdMk);
    }
}
BENCHMARK(BM_SensorHealth_Report)->Unit(benchmark::kMicrosecond);

void BM_RegionOwnEmissivity(benchmark::State &state) {
    TMLX90640 obj;
    if (state.range(0))
        ApplyHeavySettings(obj);
    else
        ApplyDefaultSettings(obj);
    const auto frames = PublishedFrames(obj);
    GrayToContinuColor_ClassNum = 1;
    TRegion box;
    box.A = {100, 80};
    box.B = {260, 200};
    box.Emissivity = 0.7;
    TRegionMeter meter;
    for (auto _ : state) {
        const TRegionStats s = meter.Measure(*frames.back(), box);
        benchmark::DoNotOptimize(s.Max);
    }
}
BENCHMARK(BM_RegionOwnEmissivity)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RegionShape(benchmark::State &state) {
    TMLX90640 obj;
    ApplyDefaultSettings(obj);
    const auto frames = PublishedFrames(obj);
    TRegion region;
    const TRegionPoint a{76, 21}, b{436, 363};
    switch (state.range(0)) {
    case 0:
        region.A = a;
        region.B = b;
        break;
    case 1: region = MakePolygon({a, {b.x, a.y}, b, {a.x, b.y}}); break;
    case 2: {
        std::vector<TRegionPoint> star;
        for (int k = 0; k < kMaxPolygonCorners; ++k) {
            const double angle = k * M_PI / 8, radius = k % 2 ? 80 : 180;
            star.push_back({int(256 + radius * std::cos(angle)), int(192 + 0.95 * radius * std::sin(angle))});
        }
        region = MakePolygon(star);
        break;
    }
    default:
        region.Kind = RK_Ellipse;
        region.A = a;
        region.B = b;
    }
    state.SetLabel(RegionKindName(region.Kind));
    for (auto _ : state) {
        const TRegionStats s = RegionStatistics(frames.back()->Picture, region, true);
        benchmark::DoNotOptimize(s.Max);
    }
}
BENCHMARK(BM_RegionShape)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
