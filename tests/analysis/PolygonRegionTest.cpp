// The polygon region: its pixels (centres inside by the even-odd rule, or on the
// outline, each once) on hand-counted shapes and against a pixel-by-pixel reference,
// its statistics next to a box's, and its editing (corners, moves, the picture's edge).
#include "analysis/RegionEdit.h"
#include "analysis/RegionStats.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A pixel's centre inside a polygon by a ray to the right (even-odd), or on an edge;
// written pixel by pixel with no scanline, as a second opinion.
bool ReferenceCovers(const std::vector<TRegionPoint> &c, int x, int y) {
    const size_t n = c.size();
    bool inside = false;
    for (size_t i = 0; i < n; ++i) {
        const TRegionPoint p = c[i], q = c[(i + 1) % n];
        // On the segment: collinear and within its box.
        const long cross = long(q.x - p.x) * (y - p.y) - long(q.y - p.y) * (x - p.x);
        if (cross == 0 && x >= std::min(p.x, q.x) && x <= std::max(p.x, q.x) && y >= std::min(p.y, q.y) &&
            y <= std::max(p.y, q.y))
            return true;
        if ((p.y > y) != (q.y > y)) {
            // x of the crossing > x, compared without division.
            const long num = long(p.x) * (q.y - p.y) + long(y - p.y) * (q.x - p.x);
            const long den = q.y - p.y;
            if (den > 0 ? num > long(x) * den : num < long(x) * den)
                inside = !inside;
        }
    }
    return inside;
}

std::vector<TRegionPoint> PixelsOf(const TRegion &r, int w = 512, int h = 384) {
    std::vector<TRegionPoint> out;
    ForEachRegionPixel(r, w, h, [&](int x, int y) { out.push_back({x, y}); });
    return out;
}

// t(x, y) = x + 1000 y: every pixel tells where it is.
TPictureValues PositionPicture() {
    TPictureValues p;
    p.Width = 512;
    p.Height = 384;
    p.Temps.resize(512 * 384);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            p.Temps[size_t(y) * 512 + x] = x + 1000.0 * y;
    return p;
}

struct TShapeCase {
    const char *What;
    std::vector<TRegionPoint> Corners;
    int64_t Count;                      // pixels, counted by hand
    std::vector<TRegionPoint> In, Out;  // pixels that must (not) be the polygon's
};

}  // namespace

TEST(PolygonRegion, PixelsOfShapesEachOnceInRowOrder) {
    const std::vector<TShapeCase> cases = {
        // x, y >= 0 and x + y <= 10: 11 + 10 + ... + 1.
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, 66, {{0, 0}, {10, 0}, {5, 5}, {0, 10}}, {{6, 5}, {10, 10}}},
        // Rows 0..4 x 0..10, rows 5..10 x 0..4; the notch stays out.
        {"concave L",
         {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}},
         5 * 11 + 6 * 5,
         {{10, 4}, {4, 10}, {4, 4}, {2, 8}},
         {{5, 5}, {7, 7}, {10, 5}, {5, 10}}},
        // The same L drawn the other way round.
        {"concave L, reversed", {{0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}, {0, 0}}, 85, {{4, 4}}, {{7, 7}}},
        {"square",
         {{20, 30}, {60, 30}, {60, 70}, {20, 70}},
         41 * 41,
         {{20, 30}, {60, 70}},
         {{61, 50}, {19, 50}}},
        // Crossing itself: the even-odd rule leaves the wedges above and below the
        // crossing out; the crossing's centre is on the outline.
        {"bow tie",
         {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
         -1,
         {{2, 5}, {8, 5}, {5, 5}, {0, 0}},
         {{5, 2}, {5, 8}}},
        // A slanted edge through pixel centres (0,0), (3,1), (6,2), (9,3) only.
        {"slanted", {{0, 0}, {9, 3}, {0, 6}}, -1, {{3, 1}, {9, 3}, {6, 4}}, {{4, 1}, {8, 2}, {9, 4}}},
        // Three corners on one line: nothing inside, the centres on it.
        {"flat", {{0, 0}, {4, 0}, {8, 0}}, 9, {{0, 0}, {8, 0}}, {{9, 0}, {4, 1}}},
    };
    for (const TShapeCase &c : cases) {
        SCOPED_TRACE(c.What);
        const TRegion polygon = MakePolygon(c.Corners);
        const std::vector<TRegionPoint> pixels = PixelsOf(polygon);
        std::set<std::pair<int, int>> seen;
        for (size_t k = 0; k < pixels.size(); ++k) {
            EXPECT_TRUE(seen.insert({pixels[k].y, pixels[k].x}).second) << pixels[k].x << "," << pixels[k].y;
            if (k > 0) {
                EXPECT_TRUE(pixels[k - 1].y < pixels[k].y ||
                            (pixels[k - 1].y == pixels[k].y && pixels[k - 1].x < pixels[k].x));
            }
        }
        if (c.Count >= 0) {
            EXPECT_EQ(int64_t(pixels.size()), c.Count);
        }
        for (const TRegionPoint &p : c.In)
            EXPECT_TRUE(seen.count({p.y, p.x})) << "missing " << p.x << "," << p.y;
        for (const TRegionPoint &p : c.Out)
            EXPECT_FALSE(seen.count({p.y, p.x})) << "extra " << p.x << "," << p.y;
        // Pixel by pixel, the reference agrees everywhere around the shape.
        for (int y = -2; y <= 12; ++y)
            for (int x = -2; x <= 62; ++x)
                if (x >= 0 && y >= 0) {
                    EXPECT_EQ(seen.count({y, x}) == 1, ReferenceCovers(polygon.Points, x, y))
                        << x << "," << y;
                }
    }
}

TEST(PolygonRegion, LargerShapesAgreeWithThePixelReference) {
    // A star (whose middle the even-odd rule leaves out) and an irregular outline with
    // steep and shallow edges.
    for (const std::vector<TRegionPoint> &corners :
         {std::vector<TRegionPoint>{{100, 10}, {130, 110}, {40, 50}, {160, 50}, {70, 110}},
          std::vector<TRegionPoint>{
              {300, 200}, {451, 207}, {333, 383}, {320, 250}, {260, 380}, {299, 201}}}) {
        const TRegion polygon = MakePolygon(corners);
        std::set<std::pair<int, int>> seen;
        for (const TRegionPoint &p : PixelsOf(polygon))
            EXPECT_TRUE(seen.insert({p.x, p.y}).second);
        int64_t expected = 0;
        for (int y = polygon.A.y; y <= polygon.B.y; ++y)
            for (int x = polygon.A.x; x <= polygon.B.x; ++x) {
                const bool in = ReferenceCovers(polygon.Points, x, y);
                expected += in ? 1 : 0;
                ASSERT_EQ(seen.count({x, y}) == 1, in) << x << "," << y;
            }
        EXPECT_EQ(int64_t(seen.size()), expected);
    }
    EXPECT_FALSE(PolygonCovers(MakePolygon({{100, 10}, {130, 110}, {40, 50}, {160, 50}, {70, 110}}).Points,
                               {100, 65}));  // the star's middle
}

TEST(PolygonRegion, SquareReadsAsTheBoxAndIsClippedByThePicture) {
    const TPictureValues pic = PositionPicture();
    for (const TRegion &box :
         {TRegion{RK_Box, {20, 30}, {60, 70}, ""}, TRegion{RK_Box, {0, 0}, {511, 383}, ""},
          TRegion{RK_Box, {100, 200}, {101, 201}, ""}}) {
        const TRegion square = MakePolygon({box.A, {box.B.x, box.A.y}, box.B, {box.A.x, box.B.y}});
        for (const bool mirrored : {false, true}) {
            const TRegionStats a = RegionStatistics(pic, box, mirrored);
            const TRegionStats b = RegionStatistics(pic, square, mirrored);
            ASSERT_TRUE(b.Valid);
            EXPECT_EQ(a.PixelCount, b.PixelCount);
            EXPECT_EQ(a.Min, b.Min);
            EXPECT_EQ(a.Max, b.Max);
            EXPECT_EQ(a.MinAt, b.MinAt);
            EXPECT_EQ(a.MaxAt, b.MaxAt);
            EXPECT_DOUBLE_EQ(a.Average, b.Average);
            EXPECT_EQ(a.Cells, b.Cells);
            EXPECT_EQ(a.BelowMeasurableSize, b.BelowMeasurableSize);
        }
    }
    // Half outside the picture: only its pixels inside are read, each once.
    const TRegion outside = MakePolygon({{-50, -50}, {40, -50}, {40, 40}});
    const std::vector<TRegionPoint> pixels = PixelsOf(outside);
    std::set<std::pair<int, int>> seen;
    for (const TRegionPoint &p : pixels) {
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= 40 && p.y <= 40);
        EXPECT_TRUE(seen.insert({p.x, p.y}).second);
    }
    EXPECT_EQ(pixels.size(), size_t(41 * 42 / 2));  // x >= y within 0..40
    EXPECT_EQ(RegionStatistics(pic, outside, false).PixelCount, int64_t(pixels.size()));
}

TEST(PolygonRegion, CornersAreHandlesAndMovesKeepItInside) {
    // Repeated corners (a double click) and a last corner on the first are dropped.
    const TRegion p = MakePolygon({{100, 100}, {200, 120}, {200, 120}, {150, 200}, {100, 100}});
    ASSERT_EQ(p.Points.size(), 3u);
    EXPECT_EQ(p.A, (TRegionPoint{100, 100}));
    EXPECT_EQ(p.B, (TRegionPoint{200, 200}));
    EXPECT_TRUE(ValidPolygon(p));
    EXPECT_FALSE(ValidPolygon(MakePolygon({{1, 1}, {5, 5}, {5, 5}})));
    EXPECT_EQ(RegionKindName(RK_Polygon), std::string("polygon"));

    const std::vector<TRegionHandle> handles = RegionHandles(p);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(HandleAt(p, {198, 123}, 5), CornerGrip(1));
    EXPECT_EQ(GripCorner(HandleAt(p, {152, 197}, 5)), 2);
    EXPECT_EQ(HandleAt(p, {150, 140}, 5), TRegionGrip::None);

    // A corner dragged: that corner only, clamped into the picture, the box refitted.
    const TRegion r = ReshapedRegion(p, CornerGrip(2), {600, 500}, 512, 384);
    ASSERT_EQ(r.Points.size(), 3u);
    EXPECT_EQ(r.Points[0], p.Points[0]);
    EXPECT_EQ(r.Points[1], p.Points[1]);
    EXPECT_EQ(r.Points[2], (TRegionPoint{511, 383}));
    EXPECT_EQ(r.B, (TRegionPoint{511, 383}));
    EXPECT_EQ(ReshapedRegion(p, TRegionGrip::TopLeft, {0, 0}, 512, 384).Points, p.Points);

    // Moved: every corner alike, stopped at the picture's edge with its shape kept.
    const TRegion m = MovedRegion(p, -300, 16, 512, 384);
    EXPECT_EQ(m.Points[0], (TRegionPoint{0, 116}));
    EXPECT_EQ(m.Points[1], (TRegionPoint{100, 136}));
    EXPECT_EQ(m.Points[2], (TRegionPoint{50, 216}));
    EXPECT_EQ(m.A, (TRegionPoint{0, 116}));
    EXPECT_EQ(m.B, (TRegionPoint{100, 216}));
}

// The statistics and sensor cells of boxes, ellipses and polygons are read a row's run
// at a time; pixel by pixel (the ellipse's own test, the polygon's reference) they are
// the same, in the same order, clipped alike at the picture's edges.
TEST(PolygonRegion, RunsReadWhatThePixelsHold) {
    TPictureValues pic;
    pic.Width = 512;
    pic.Height = 384;
    pic.Temps.resize(512 * 384);
    // Gaps and tied extremes strewn over every lane of a run.
    for (size_t i = 0; i < pic.Temps.size(); ++i)
        pic.Temps[i] = i % 19 == 0   ? std::nan("")
                       : i % 23 == 0 ? 300.0
                       : i % 29 == 0 ? -40.0
                                     : std::sin(double(i) * 0.37) * 40.0 + double(i % 7);
    pic.Temps[size_t(200) * 512 + 300] = std::nan("");
    const auto ellipse = [](int ax, int ay, int bx, int by) {
        return TRegion{RK_Ellipse, {ax, ay}, {bx, by}, ""};
    };
    std::vector<TRegion> shapes = {
        ellipse(100, 50, 140, 70),
        ellipse(140, 70, 100, 50),
        ellipse(-20, -20, 20, 20),
        ellipse(500, 370, 530, 400),
        ellipse(0, 0, 511, 383),
        ellipse(10, 10, 10, 60),
        ellipse(300, 200, 301, 200),
        ellipse(600, 10, 700, 50),
        MakePolygon({{100, 10}, {130, 110}, {40, 50}, {160, 50}, {70, 110}}),
        MakePolygon({{-30, 100}, {200, 380}, {530, 120}, {250, 250}}),
        TRegion{RK_Box, {-5, 370}, {40, 500}, ""},
    };
    // Boxes of every start and width of a run, one and three rows: the lanes a run is
    // reduced in, their ends and the pixels after them.
    for (int x0 = 0; x0 < 8; ++x0)
        for (int width = 1; width <= 21; ++width)
            for (const int rows : {1, 3})
                shapes.push_back(TRegion{RK_Box, {x0 + 40, 5}, {x0 + 40 + width - 1, 5 + rows - 1}, ""});
    for (const TRegion &r : shapes) {
        SCOPED_TRACE(std::string(RegionKindName(r.Kind)) + " " + std::to_string(r.A.x) + "," +
                     std::to_string(r.A.y) + " " + std::to_string(r.B.x) + "," + std::to_string(r.B.y));
        // The pixels: for an ellipse, those whose centres pass its test.
        std::vector<TRegionPoint> pixels = PixelsOf(r);
        if (r.Kind == RK_Ellipse) {
            const double cx = (r.A.x + r.B.x) / 2.0, cy = (r.A.y + r.B.y) / 2.0;
            const double rx = (std::abs(r.B.x - r.A.x) + 1) / 2.0, ry = (std::abs(r.B.y - r.A.y) + 1) / 2.0;
            std::vector<TRegionPoint> expected;
            for (int y = 0; y < 384; ++y)
                for (int x = 0; x < 512; ++x) {
                    const double u = (x - cx) / rx, v = (y - cy) / ry;
                    if (u * u + v * v <= 1.0)
                        expected.push_back({x, y});
                }
            ASSERT_EQ(pixels, expected);
        }
        // Statistics and cells pixel by pixel.
        for (const bool mirrored : {false, true}) {
            int64_t count = 0;
            double lo = 0, hi = 0, sum = 0;
            TRegionPoint loAt, hiAt;
            std::bitset<kSensorColumns * kSensorRows> cells;
            for (const TRegionPoint &p : pixels) {
                const TSensorCell c = SensorCellOf(p.x, p.y, 512, 384, mirrored);
                cells.set(size_t(c.Row * kSensorColumns + c.Column));
                const double t = pic.Temperature(p.x, p.y);
                if (std::isnan(t))
                    continue;
                if (count == 0 || t < lo) {
                    lo = t;
                    loAt = p;
                }
                if (count == 0 || t > hi) {
                    hi = t;
                    hiAt = p;
                }
                sum += t;
                ++count;
            }
            const TRegionStats s = RegionStatistics(pic, r, mirrored);
            EXPECT_EQ(s.PixelCount, count);
            EXPECT_EQ(s.Valid, count > 0);
            EXPECT_EQ(s.Cells, cells);
            if (count == 0)
                continue;
            EXPECT_EQ(s.Min, lo);
            EXPECT_EQ(s.Max, hi);
            EXPECT_EQ(s.MinAt, loAt);
            EXPECT_EQ(s.MaxAt, hiAt);
            EXPECT_NEAR(s.Average, sum / double(count), 1e-9);
        }
    }
}
