#pragma once
// Editing a region on the picture: its grips (the handles a selected region shows),
// which grip lies under a point, and the region moved or reshaped by a grip, kept
// inside the picture. Picture pixels throughout; plain C++.

#include "analysis/Region.h"

#include <vector>

enum class TRegionGrip {
    None,
    Body,  // inside the region (or on a line or spot): the whole region moves
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left,
    LineA,  // a line's ends
    LineB,
    Corner0,  // a polygon's first corner; corner i is CornerGrip(i)
};

// The grip of a polygon's corner `index` (0 ..), and the corner a grip holds (-1: none).
inline TRegionGrip CornerGrip(int index) {
    return TRegionGrip(int(TRegionGrip::Corner0) + index);
}
inline int GripCorner(TRegionGrip grip) {
    return int(grip) >= int(TRegionGrip::Corner0) ? int(grip) - int(TRegionGrip::Corner0) : -1;
}

struct TRegionHandle {
    TRegionGrip Grip = TRegionGrip::None;
    TRegionPoint At;
};

// The handles of a region: a box's four corners and four edge middles, a line's two
// ends, a polygon's corners; a spot has none (it is only moved).
std::vector<TRegionHandle> RegionHandles(const TRegion &region);

// The handle within `reach` pixels (along either axis) of `p`, the nearest first;
// None when no handle is that near.
TRegionGrip HandleAt(const TRegion &region, TRegionPoint p, int reach);

// The region moved by (dx, dy), as far as it stays inside a picture of width x height
// (a region larger than the picture keeps its top-left corner inside it).
TRegion MovedRegion(const TRegion &region, int dx, int dy, int width, int height);

// The region with the edge, corner or end held by `grip` taken to `to` (clamped into
// the picture); the other edges (a polygon's other corners) stay where they are. A box passing over its
// opposite edge turns inside out, as the user drags it. Body and None leave the region as it is.
TRegion ReshapedRegion(const TRegion &region, TRegionGrip grip, TRegionPoint to, int width, int height);
