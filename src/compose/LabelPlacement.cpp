#include "compose/LabelPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct TCandidate {
    long Distance2;
    int x, y;
};

}  // namespace

std::vector<TLabelPlace> PlaceLabels(const std::vector<TLabelRequest> &labels,
                                     const std::vector<TLabelRect> &markers, int width, int height) {
    std::vector<TLabelPlace> placed;
    placed.reserve(labels.size());
    // Everything a new label must keep clear of: the markers, then the labels placed.
    std::vector<TLabelRect> taken;
    taken.reserve(markers.size() + labels.size());
    for (const TLabelRect &m : markers)
        if (!m.Empty())
            taken.push_back(m);

    const auto inside = [&](const TLabelRect &r) {
        return r.x >= 0 && r.y >= 0 && r.x + r.w <= width && r.y + r.h <= height;
    };
    const auto free = [&](const TLabelRect &r) {
        if (!inside(r))
            return false;
        for (const TLabelRect &t : taken)
            if (r.Intersects(t))
                return false;
        return true;
    };

    std::vector<TCandidate> candidates;
    candidates.reserve(8 * (markers.size() + labels.size()));
    for (const TLabelRequest &label : labels) {
        // First brought inside the picture as far as it fits, then searched from there.
        const TLabelRect asked = label.Wanted;
        const TLabelRect want{std::clamp(asked.x, 0, std::max(0, width - asked.w)),
                              std::clamp(asked.y, 0, std::max(0, height - asked.h)), asked.w, asked.h};
        TLabelPlace place;
        place.Box = want;
        bool found = want.Empty() || free(want);
        if (!found) {
            // The nearest free place touches something already there: slid up, down,
            // left or right until it clears one of the taken rectangles, or past one of
            // its corners. Those places, nearest first.
            candidates.clear();
            const auto add = [&](int x, int y) {
                x = std::clamp(x, 0, std::max(0, width - want.w));
                y = std::clamp(y, 0, std::max(0, height - want.h));
                candidates.push_back(
                    {long(x - want.x) * (x - want.x) + long(y - want.y) * (y - want.y), x, y});
            };
            for (const TLabelRect &t : taken) {
                const int left = t.x - want.w, right = t.x + t.w, above = t.y - want.h, below = t.y + t.h;
                add(want.x, above);
                add(want.x, below);
                add(left, want.y);
                add(right, want.y);
                add(left, above);
                add(right, above);
                add(left, below);
                add(right, below);
            }
            std::stable_sort(
                candidates.begin(), candidates.end(),
                [](const TCandidate &a, const TCandidate &b) { return a.Distance2 < b.Distance2; });
            for (const TCandidate &c : candidates) {
                const TLabelRect r{c.x, c.y, want.w, want.h};
                if (free(r)) {
                    place.Box = r;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // Nothing near: the nearest free place anywhere in the picture, on a
            // coarser grid.
            constexpr int kCoarse = 4;
            long best = -1;
            for (int y = 0; y + want.h <= height; y += kCoarse)
                for (int x = 0; x + want.w <= width; x += kCoarse) {
                    const long d = long(x - want.x) * (x - want.x) + long(y - want.y) * (y - want.y);
                    if (best >= 0 && d >= best)
                        continue;
                    const TLabelRect r{x, y, want.w, want.h};
                    if (free(r)) {
                        best = d;
                        place.Box = r;
                    }
                }
            found = best >= 0;
        }
        if (!found)
            place.Box = want;  // too big or too crowded: as far inside as it fits
        place.Moved = !(place.Box == asked);
        if (!place.Box.Empty())
            taken.push_back(place.Box);
        placed.push_back(place);
    }
    return placed;
}
