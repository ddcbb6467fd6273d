// What the histogram range and the out-of-range colours add to one picture: the
// range of a 32 x 24 frame (with its smoothing), and the two ends of the frame's
// colour table (the out-of-range colours cost nothing per pixel). Run a Release build:
//   colour_range_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "analysis/ColourRange.h"
#include "pipeline/NamedPalettes.h"
#include "pipeline/RangeInputs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A 20 °C room, a person and a small hot mug, with some noise.
std::vector<double> Scene(int width, int height, int frame) {
    std::vector<double> t(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 20.0 + 0.2 * std::sin(0.37 * (x + 3 * y + frame));
            if (x > width / 8 && x < width * 3 / 8 && y > height / 4)
                v = 31.0 + 0.3 * std::cos(0.11 * (x * y + frame));
            if (x > width * 3 / 4 && x < width * 13 / 16 && y > height * 3 / 8 && y < height / 2)
                v = 80.0;
            t[size_t(y) * size_t(width) + size_t(x)] = v;
        }
    return t;
}

void BM_HistogramRange(benchmark::State &state) {
    const auto a = Scene(32, 24, 0), b = Scene(32, 24, 1);
    THistogramRange range;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const auto &t = flip ? a : b;
        benchmark::DoNotOptimize(range.Update(t.data(), t.size()));
    }
}
BENCHMARK(BM_HistogramRange)->Unit(benchmark::kMicrosecond);

// The out-of-range colours: the two ends of the frame's colour table, once per frame.
void BM_OutOfRangeColours(benchmark::State &state) {
    TColorScheme scheme;
    scheme.Palette = GCM_Iron;
    const TColorTable palette = BuildColorTable(scheme);
    TOutOfRangeColours colours;
    colours.On = true;
    for (auto _ : state) {
        TColorTable table = palette;  // as each frame's settings copy it
        MarkRangeEnds(table, colours);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_OutOfRangeColours)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
