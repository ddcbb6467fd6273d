// Cost of the measurements a thermographer relies on, per frame shown: the sensor
// health's intake of one frame (it must keep up with 64 frames a second), its
// report (a few a second), and a region with its own emissivity (the sensor pixels
// computed again and carried to the picture).
//
//   measure_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchFrames.h"
#include "analysis/RegionField.h"
#include "analysis/SensorHealth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Published frames of the benchmark's scenes, subpages alternating.
std::vector<std::shared_ptr<const TMLX90640Published>> PublishedFrames(TMLX90640 &obj) {
    obj.SetEEPROMArr(BenchFrames().calibration);
    std::vector<std::shared_ptr<const TMLX90640Published>> frames;
    for (const TUINT16s &words : BenchFrames().frames) {
        obj.SetRAMArr(words);
        frames.push_back(obj.GetPublished());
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

}  // namespace
