#pragma once
// Regions drawn on the picture: a box, a line, a spot or an ellipse, in picture
// pixels (0, 0 at the top-left corner), and the pixels each one covers.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

enum TRegionKind { RK_Box, RK_Line, RK_Spot, RK_Ellipse };

struct TRegionPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TRegionPoint &, const TRegionPoint &) = default;
};

// A box spans the corners A and B (both included, in either order); a line runs from
// A to B; a spot is the pixel A; an ellipse is the one inscribed in the box A, B.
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

// Calls f(x, y) once for each pixel of the region that lies inside a picture of
// width x height, in order: a box row by row from its top-left corner, a line from
// A to B (Bresenham), a spot once, an ellipse row by row (the pixels whose centres lie
// inside the ellipse through the box's outer edges).
template <class F>
void ForEachRegionPixel(const TRegion &region, int width, int height, F &&f) {
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    switch (region.Kind) {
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
    case RK_Ellipse: {
        const int bx0 = std::min(region.A.x, region.B.x), bx1 = std::max(region.A.x, region.B.x);
        const int by0 = std::min(region.A.y, region.B.y), by1 = std::max(region.A.y, region.B.y);
        const double cx = (double(bx0) + bx1) / 2.0, cy = (double(by0) + by1) / 2.0;
        const double rx = (double(bx1) - bx0 + 1) / 2.0, ry = (double(by1) - by0 + 1) / 2.0;
        const TBoxSpan b = ClampedBox(region, width, height);
        for (int y = b.y0; y <= b.y1; ++y) {
            const double v = (y - cy) / ry;
            for (int x = b.x0; x <= b.x1; ++x) {
                const double u = (x - cx) / rx;
                if (u * u + v * v <= 1.0)
                    f(x, y);
            }
        }
        return;
    }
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

// The kind's short name as stored ("box", "line", "spot", "ellipse").
const char *RegionKindName(TRegionKind kind);
