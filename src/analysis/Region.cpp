#include "analysis/Region.h"

#include <algorithm>

namespace {

// floor(n / d) and ceil(n / d) for d > 0.
int64_t FloorDiv(int64_t n, int64_t d) {
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
int64_t CeilDiv(int64_t n, int64_t d) {
    return -FloorDiv(-n, d);
}

// Where an edge crosses a row: Num / Den, Den > 0 (exact, so that a pixel centre on
// an edge is found on it and not a rounding error beside it).
struct TCrossing {
    int64_t Num;
    int64_t Den;
};

}  // namespace

void PolygonRowRuns(const std::vector<TRegionPoint> &corners, int y, std::vector<std::pair<int, int>> &runs) {
    runs.clear();
    const size_t n = corners.size();
    thread_local std::vector<TCrossing> crossings;
    crossings.clear();
    for (size_t i = 0; i < n; ++i) {
        const TRegionPoint &p = corners[i], &q = corners[(i + 1) % n];
        const int top = std::min(p.y, q.y), bottom = std::max(p.y, q.y);
        if (y < top || y > bottom)
            continue;
        if (p.y == q.y) {
            // An edge along the row: every centre on it is on the outline.
            runs.emplace_back(std::min(p.x, q.x), std::max(p.x, q.x));
            continue;
        }
        int64_t num = int64_t(p.x) * (q.y - p.y) + int64_t(y - p.y) * (q.x - p.x);
        int64_t den = int64_t(q.y) - p.y;
        if (den < 0) {
            num = -num;
            den = -den;
        }
        if (num % den == 0)
            runs.emplace_back(int(num / den), int(num / den));  // a centre on the outline
        // Each edge counts for the rows from its top end down to the row above its
        // bottom end, so a corner between two edges is crossed once (or, at a peak,
        // twice or not at all), as the even-odd rule wants.
        if (y < bottom)
            crossings.push_back({num, den});
    }
    std::sort(crossings.begin(), crossings.end(), [](const TCrossing &a, const TCrossing &b) {
        return __int128(a.Num) * b.Den < __int128(b.Num) * a.Den;
    });
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const int64_t first = CeilDiv(crossings[k].Num, crossings[k].Den);
        const int64_t last = FloorDiv(crossings[k + 1].Num, crossings[k + 1].Den);
        if (first <= last)
            runs.emplace_back(int(first), int(last));
    }
    // Runs that overlap or touch become one: a pixel is visited once.
    std::sort(runs.begin(), runs.end());
    size_t out = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (out > 0 && runs[k].first <= runs[out - 1].second + 1)
            runs[out - 1].second = std::max(runs[out - 1].second, runs[k].second);
        else
            runs[out++] = runs[k];
    }
    runs.resize(out);
}

bool PolygonCovers(const std::vector<TRegionPoint> &corners, TRegionPoint p) {
    std::vector<std::pair<int, int>> runs;
    PolygonRowRuns(corners, p.y, runs);
    for (const auto &[first, last] : runs)
        if (p.x >= first && p.x <= last)
            return true;
    return false;
}
