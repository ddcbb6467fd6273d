#pragma once
// Regions drawn on the picture: a box, a line, a spot, an ellipse or a polygon, in
// picture pixels (0, 0 at the top-left corner), and the pixels each one covers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum TRegionKind { RK_Box, RK_Line, RK_Spot, RK_Ellipse, RK_Polygon };

struct TRegionPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TRegionPoint &, const TRegionPoint &) = default;
};

// A box spans the corners A and B (both included, in either order); a line runs from
// A to B; a spot is the pixel A; an ellipse is the one inscribed in the box A, B; a
// polygon runs through the centres of its corner pixels Points, in order, closed,
// and A, B are the corners of the box around it (FitPolygonBox keeps them so).
struct TRegion {
    TRegionKind Kind = RK_Box;
    TRegionPoint A;
    TRegionPoint B;
    std::string Name;
    // The surface under the region: its emissivity and the temperature (°C) of what
    // it reflects. Unset, the emissivity the frame was computed with (the window's)
    // and the reflected temperature the sensor maths takes (ambient - 8 °C).
    std::optional<double> Emissivity = std::nullopt;
    std::optional<double> Reflected = std::nullopt;
    std::vector<TRegionPoint> Points = {};  // a polygon's corners; empty for the other kinds
};

// The range an emissivity and a reflected temperature may take.
constexpr double kMinEmissivity = 0.01;
constexpr double kMaxEmissivity = 1.0;
constexpr double kMinReflected = -100.0;
constexpr double kMaxReflected = 1000.0;
inline bool ValidEmissivity(double e) {
    return e >= kMinEmissivity && e <= kMaxEmissivity;
}
inline bool ValidReflected(double t) {
    return t >= kMinReflected && t <= kMaxReflected;
}

// How many corners a polygon has: at least a triangle, at most as many as one can
// still tell apart and drag.
constexpr int kMinPolygonCorners = 3;
constexpr int kMaxPolygonCorners = 16;

// A and B of a polygon set to the box around its corners.
inline void FitPolygonBox(TRegion &region) {
    if (region.Points.empty())
        return;
    region.A = region.B = region.Points.front();
    for (const TRegionPoint &p : region.Points) {
        region.A = {std::min(region.A.x, p.x), std::min(region.A.y, p.y)};
        region.B = {std::max(region.B.x, p.x), std::max(region.B.y, p.y)};
    }
}

// A polygon through `corners`: consecutive repeats are dropped (a corner clicked
// twice), and the last corner is dropped when it repeats the first (the outline
// closes by itself).
inline TRegion MakePolygon(std::vector<TRegionPoint> corners) {
    TRegion region;
    region.Kind = RK_Polygon;
    for (const TRegionPoint &p : corners)
        if (region.Points.empty() || !(region.Points.back() == p))
            region.Points.push_back(p);
    while (region.Points.size() > 1 && region.Points.back() == region.Points.front())
        region.Points.pop_back();
    FitPolygonBox(region);
    return region;
}

// Whether a polygon's corner count is one the program takes.
inline bool ValidPolygon(const TRegion &region) {
    return region.Kind != RK_Polygon || (int(region.Points.size()) >= kMinPolygonCorners &&
                                         int(region.Points.size()) <= kMaxPolygonCorners);
}

// The part of a box inside a picture of width x height, corners included; empty
// (x0 > x1 or y0 > y1) when the box lies outside it.
struct TBoxSpan {
    int x0, y0, x1, y1;
};
inline TBoxSpan ClampedBox(const TRegion &box, int width, int height) {
    return {std::max(0, std::min(box.A.x, box.B.x)), std::max(0, std::min(box.A.y, box.B.y)),
            std::min(width - 1, std::max(box.A.x, box.B.x)),
            std::min(height - 1, std::max(box.A.y, box.B.y))};
}

// The pixels of a polygon's row y whose centres lie inside it (even-odd rule, as the
// outline is filled when drawn) or on its outline, as runs [first, last] sorted and
// not overlapping, so that each pixel is in one run only. `runs` is reused.
void PolygonRowRuns(const std::vector<TRegionPoint> &corners, int y, std::vector<std::pair<int, int>> &runs);
// Whether pixel p is one of the polygon's (its centre inside or on the outline).
bool PolygonCovers(const std::vector<TRegionPoint> &corners, TRegionPoint p);

// Calls f(y, first, last) for each run of a polygon's pixels (PolygonRowRuns) inside
// a picture of width x height: row by row from the top, each row's runs from the left.
template <class F>
void ForEachPolygonRun(const TRegion &region, int width, int height, F &&f) {
    if (region.Points.empty())
        return;
    int top = region.Points.front().y, bottom = top;
    for (const TRegionPoint &p : region.Points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<std::pair<int, int>> runs;
    for (int y = std::max(0, top); y <= std::min(height - 1, bottom); ++y) {
        PolygonRowRuns(region.Points, y, runs);
        for (const auto &[first, last] : runs)
            if (std::max(0, first) <= std::min(width - 1, last))
                f(y, std::max(0, first), std::min(width - 1, last));
    }
}

// Calls f(y, first, last) for each row of an ellipse's pixels inside a picture of
// width x height: the pixels whose centres lie inside the ellipse through the outer
// edges of the box A, B (u^2 + v^2 <= 1, u and v the centre's offsets over the half
// axes), row by row from the top. A row's pixels are one run: the test grows with the
// distance from the middle, so the run found from the square root is trimmed and
// widened by the test itself and holds exactly the pixels it passes.
template <class F>
void ForEachEllipseRun(const TRegion &region, int width, int height, F &&f) {
    const int bx0 = std::min(region.A.x, region.B.x), bx1 = std::max(region.A.x, region.B.x);
    const int by0 = std::min(region.A.y, region.B.y), by1 = std::max(region.A.y, region.B.y);
    const double cx = (double(bx0) + bx1) / 2.0, cy = (double(by0) + by1) / 2.0;
    const double rx = (double(bx1) - bx0 + 1) / 2.0, ry = (double(by1) - by0 + 1) / 2.0;
    const TBoxSpan b = ClampedBox(region, width, height);
    if (b.x0 > b.x1)
        return;
    for (int y = b.y0; y <= b.y1; ++y) {
        const double v = (y - cy) / ry;
        const auto in = [&](int x) {
            const double u = (x - cx) / rx;
            return u * u + v * v <= 1.0;
        };
        const double half = rx * std::sqrt(std::max(0.0, 1.0 - v * v));
        int first = int(std::clamp(std::ceil(cx - half), double(b.x0), double(b.x1)));
        int last = int(std::clamp(std::floor(cx + half), double(b.x0), double(b.x1)));
        while (first > b.x0 && in(first - 1))
            --first;
        while (first <= last && !in(first))
            ++first;
        while (last < b.x1 && in(last + 1))
            ++last;
        while (last >= first && !in(last))
            --last;
        if (first <= last)
            f(y, first, last);
    }
}

// Calls f(y, first, last) for each run of a box's, an ellipse's or a polygon's pixels
// inside a picture of width x height, the pixels ForEachRegionPixel visits in the
// same order; false, calling nothing, for a line or a spot.
template <class F>
bool ForEachRegionRun(const TRegion &region, int width, int height, F &&f) {
    switch (region.Kind) {
    case RK_Box: {
        const TBoxSpan b = ClampedBox(region, width, height);
        for (int y = b.y0; b.x0 <= b.x1 && y <= b.y1; ++y)
            f(y, b.x0, b.x1);
        return true;
    }
    case RK_Ellipse: ForEachEllipseRun(region, width, height, f); return true;
    case RK_Polygon: ForEachPolygonRun(region, width, height, f); return true;
    default: return false;
    }
}

// Calls f(x, y) once for each pixel of the region that lies inside a picture of
// width x height, in order: a box row by row from its top-left corner, a line from
// A to B (Bresenham), a spot once, an ellipse row by row (the pixels whose centres lie
// inside the ellipse through the box's outer edges), a polygon row by row (the pixels
// whose centres lie inside it by the even-odd rule, or on its outline).
template <class F>
void ForEachRegionPixel(const TRegion &region, int width, int height, F &&f) {
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    switch (region.Kind) {
    case RK_Polygon:
        ForEachPolygonRun(region, width, height, [&](int y, int first, int last) {
            for (int x = first; x <= last; ++x)
                f(x, y);
        });
        return;
    case RK_Spot:
        if (inside(region.A.x, region.A.y))
            f(region.A.x, region.A.y);
        return;
    case RK_Box: {
        const TBoxSpan b = ClampedBox(region, width, height);
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                f(x, y);
        return;
    }
    case RK_Ellipse:
        ForEachEllipseRun(region, width, height, [&](int y, int first, int last) {
            for (int x = first; x <= last; ++x)
                f(x, y);
        });
        return;
    case RK_Line: {
        // Integer Bresenham over all octants; every step moves to a neighbouring pixel,
        // so no pixel is visited twice.
        long x = region.A.x, y = region.A.y;
        const long x1 = region.B.x, y1 = region.B.y;
        const long dx = std::labs(x1 - x), dy = -std::labs(y1 - y);
        const long sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        long err = dx + dy;
        for (;;) {
            if (inside(int(x), int(y)))
                f(int(x), int(y));
            if (x == x1 && y == y1)
                return;
            const long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    }
}

// The kind's short name as stored ("box", "line", "spot", "ellipse", "polygon").
const char *RegionKindName(TRegionKind kind);
