// The labels' placement for one shown picture: twenty labels of a crowded scene (the
// target markers' values and names and six regions' numbers and maxima, many asking
// for the same places), clear of each other and of the marks. It runs for every
// frame shown, so it must stay well under a millisecond (aim: 0.2 ms for 20 labels).
//
//   label_placement_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "compose/LabelPlacement.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct TScene {
    std::vector<TLabelRequest> Labels;
    std::vector<TLabelRect> Marks;
};

// Crosses with their two strokes, hottest-point crosses and handles crowded into a
// quarter of the picture, and labels that mostly ask for the same few places.
TScene Crowded(int labels) {
    TScene s;
    const int crosses[][2] = {{255, 191}, {169, 121}, {185, 137}};
    for (const auto &c : crosses) {
        s.Marks.push_back({c[0] - 13, c[1] - 2, 27, 5});
        s.Marks.push_back({c[0] - 2, c[1] - 13, 5, 27});
    }
    for (int k = 0; k < 6; ++k)
        s.Marks.push_back({180 + 6 * k, 130 + 4 * k, 11, 11});
    for (int k = 0; k < 8; ++k)
        s.Marks.push_back({150 + 14 * k, 100, 7, 7});
    for (int k = 0; k < labels; ++k) {
        const int w = k % 3 == 0 ? 70 : 40, h = k % 4 == 0 ? 30 : 18;
        s.Labels.push_back({{170 + 4 * (k % 5), 120 + 3 * (k % 4), w, h}});
    }
    return s;
}

void BM_PlaceLabels(benchmark::State &state) {
    const TScene scene = Crowded(int(state.range(0)));
    for (auto _ : state) {
        std::vector<TLabelPlace> placed = PlaceLabels(scene.Labels, scene.Marks, 512, 384);
        benchmark::DoNotOptimize(placed.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlaceLabels)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
