#include "compose/LabelPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct TOffset {
    int dx, dy;
};

// Offsets from a label's wanted corner, nearest first: every pixel out to `kFine`,
// then every second one out to `kReach`: the places tried before the whole picture is
// searched.
constexpr int kFine = 24;
constexpr int kReach = 80;

const std::vector<TOffset> &NearOffsets() {
    static const std::vector<TOffset> offsets = [] {
        std::vector<TOffset> v;
        for (int dy = -kReach; dy <= kReach; ++dy)
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const int d2 = dx * dx + dy * dy;
                const bool fine = std::abs(dx) <= kFine && std::abs(dy) <= kFine;
                if (d2 <= kReach * kReach && (fine || (dx % 2 == 0 && dy % 2 == 0)))
                    v.push_back({dx, dy});
            }
        // Nearest first; at equal distance vertical moves before horizontal ones (a
        // label slid up or down stays beside its marker), then a fixed order.
        std::stable_sort(v.begin(), v.end(), [](const TOffset &a, const TOffset &b) {
            const int da = a.dx * a.dx + a.dy * a.dy, db = b.dx * b.dx + b.dy * b.dy;
            if (da != db)
                return da < db;
            return std::abs(a.dx) < std::abs(b.dx);
        });
        return v;
    }();
    return offsets;
}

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

    for (const TLabelRequest &label : labels) {
        // First brought inside the picture as far as it fits, then searched from there.
        const TLabelRect asked = label.Wanted;
        const TLabelRect want{std::clamp(asked.x, 0, std::max(0, width - asked.w)),
                              std::clamp(asked.y, 0, std::max(0, height - asked.h)), asked.w, asked.h};
        TLabelPlace place;
        place.Box = want;
        bool found = want.Empty() || free(want);
        if (!found) {
            for (const TOffset &o : NearOffsets()) {
                const TLabelRect r{want.x + o.dx, want.y + o.dy, want.w, want.h};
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
