/*
 * Gives the grips of a selected region, finds the grip under a pointer, and builds the region
 * moved or reshaped inside the picture. RegionHandles lists grip positions by region kind.
 * HandleAt searches that list, so the grip it returns is one that ReshapedRegion accepts for the
 * same region. All functions are free and keep no state; each returns a new region and leaves the
 * given one as it was.
 */
#include "analysis/RegionEdit.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// A box's corners ordered: A top-left, B bottom-right.
TRegion Normalised(const TRegion &r) {
    // Only the corners are reordered; kind, points and values are copied. For example, A (10, 5)
    // and B (2, 8) become A (2, 5) and B (10, 8).
    TRegion n = r;
    n.A = {std::min(r.A.x, r.B.x), std::min(r.A.y, r.B.y)};
    n.B = {std::max(r.A.x, r.B.x), std::max(r.A.y, r.B.y)};
    return n;
}

bool HasBoxGrips(TRegionKind kind) {
    return kind == RK_Box || kind == RK_Ellipse;
}

}  // namespace

std::vector<TRegionHandle> RegionHandles(const TRegion &region) {
    std::vector<TRegionHandle> handles;
    if (HasBoxGrips(region.Kind)) {
        const TRegion n = Normalised(region);
        const int x0 = n.A.x, y0 = n.A.y, x1 = n.B.x, y1 = n.B.y;
        // The middle rounds toward the top-left: x0 2 and x1 7 give xm 4.
        const int xm = x0 + (x1 - x0) / 2, ym = y0 + (y1 - y0) / 2;
        // The grips are listed clockwise from the top-left, and HandleAt keeps the first of
        // equally near grips. On a box with no size, TopLeft wins.
        handles = {{TRegionGrip::TopLeft, {x0, y0}},     {TRegionGrip::Top, {xm, y0}},
                   {TRegionGrip::TopRight, {x1, y0}},    {TRegionGrip::Right, {x1, ym}},
                   {TRegionGrip::BottomRight, {x1, y1}}, {TRegionGrip::Bottom, {xm, y1}},
                   {TRegionGrip::BottomLeft, {x0, y1}},  {TRegionGrip::Left, {x0, ym}}};
    } else if (region.Kind == RK_Line) {
        handles = {{TRegionGrip::LineA, region.A}, {TRegionGrip::LineB, region.B}};
    } else if (region.Kind == RK_Polygon) {
        // Handle i carries CornerGrip(i), which GripCorner maps back in ReshapedRegion.
        for (size_t i = 0; i < region.Points.size(); ++i)
            handles.push_back({CornerGrip(int(i)), region.Points[i]});
    }
    // A spot, or any other kind, has no handles.
    return handles;
}

TRegionGrip HandleAt(const TRegion &region, TRegionPoint p, int reach) {
    TRegionGrip best = TRegionGrip::None;
    int bestDistance = std::numeric_limits<int>::max();
    for (const TRegionHandle &h : RegionHandles(region)) {
        // Distance is the larger axis difference: a handle at (10, 10) and p at (13, 8) give 3.
        const int d = std::max(std::abs(h.At.x - p.x), std::abs(h.At.y - p.y));
        // A negative reach matches nothing, so the result is None.
        if (d <= reach && d < bestDistance) {
            best = h.Grip;
            bestDistance = d;
        }
    }
    return best;
}

TRegion MovedRegion(const TRegion &region, int dx, int dy, int width, int height) {
    const int x0 = std::min(region.A.x, region.B.x), x1 = std::max(region.A.x, region.B.x);
    const int y0 = std::min(region.A.y, region.B.y), y1 = std::max(region.A.y, region.B.y);
    // First keep the far edge inside, then the near one, so a region wider than the
    // picture ends at its left (top) edge.
    dx = std::max(std::min(dx, width - 1 - x1), -x0);
    dy = std::max(std::min(dy, height - 1 - y1), -y0);
    TRegion moved = region;
    moved.A = {region.A.x + dx, region.A.y + dy};
    moved.B = {region.B.x + dx, region.B.y + dy};
    for (TRegionPoint &p : moved.Points)
        p = {p.x + dx, p.y + dy};
    return moved;
}

TRegion ReshapedRegion(const TRegion &region, TRegionGrip grip, TRegionPoint to, int width, int height) {
    // The upper bound is kept at least 0, because std::clamp needs its low bound not above its
    // high one on an empty picture.
    to.x = std::clamp(to.x, 0, std::max(0, width - 1));
    to.y = std::clamp(to.y, 0, std::max(0, height - 1));
    TRegion r = region;
    if (region.Kind == RK_Line) {
        if (grip == TRegionGrip::LineA)
            r.A = to;
        else if (grip == TRegionGrip::LineB)
            r.B = to;
        return r;
    }
    if (region.Kind == RK_Polygon) {
        const int corner = GripCorner(grip);
        // A grip that is not a corner, or a corner past the last point, leaves the polygon as it
        // was.
        if (corner < 0 || corner >= int(r.Points.size()))
            return region;
        r.Points[size_t(corner)] = to;
        FitPolygonBox(r);
        return r;
    }
    if (!HasBoxGrips(region.Kind))
        return r;
    // Normalising first makes TopLeft mean the smaller corner, whatever order A and B were stored
    // in.
    r = Normalised(region);
    switch (grip) {
    case TRegionGrip::TopLeft: r.A = to; break;
    case TRegionGrip::Top: r.A.y = to.y; break;
    case TRegionGrip::TopRight:
        r.B.x = to.x;
        r.A.y = to.y;
        break;
    case TRegionGrip::Right: r.B.x = to.x; break;
    case TRegionGrip::BottomRight: r.B = to; break;
    case TRegionGrip::Bottom: r.B.y = to.y; break;
    case TRegionGrip::BottomLeft:
        r.A.x = to.x;
        r.B.y = to.y;
        break;
    case TRegionGrip::Left: r.A.x = to.x; break;
    default: return region;
    }
    // Normalising again turns a dragged box inside out: a box spanning x 10..50 with Left taken to
    // 70 gives 50..70.
    return Normalised(r);
}
