// Editing regions: handles found under the cursor, moves and resizes kept inside the
// picture, and the ellipse's pixels and statistics.
#include "analysis/RegionEdit.h"

#include "analysis/RegionStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TRegion Shape(TRegionKind kind, int ax, int ay, int bx, int by) {
    return {kind, {ax, ay}, {bx, by}, "r"};
}

struct TReshapeCase {
    const char *What;
    TRegion Before;
    TRegionGrip Grip;
    TRegionPoint To;
    TRegionPoint A, B;  // expected
};

}  // namespace

TEST(RegionEdit, HandlesAreFoundWithinReachNearestFirst) {
    const TRegion box = Shape(RK_Box, 100, 50, 40, 10);  // drawn from bottom-right
    EXPECT_EQ(HandleAt(box, {40, 10}, 5), TRegionGrip::TopLeft);
    EXPECT_EQ(HandleAt(box, {104, 54}, 5), TRegionGrip::BottomRight);
    EXPECT_EQ(HandleAt(box, {105, 54}, 4), TRegionGrip::None);
    EXPECT_EQ(HandleAt(box, {70, 11}, 5), TRegionGrip::Top);
    EXPECT_EQ(HandleAt(box, {38, 30}, 5), TRegionGrip::Left);
    EXPECT_EQ(HandleAt(box, {70, 30}, 5), TRegionGrip::None);  // the middle is the body's
    // A small box: the nearest handle wins, not the first listed.
    const TRegion tiny = Shape(RK_Box, 10, 10, 14, 14);
    EXPECT_EQ(HandleAt(tiny, {14, 14}, 5), TRegionGrip::BottomRight);
    EXPECT_EQ(HandleAt(Shape(RK_Line, 5, 5, 200, 90), {199, 91}, 5), TRegionGrip::LineB);
    EXPECT_EQ(HandleAt(Shape(RK_Spot, 5, 5, 5, 5), {5, 5}, 5), TRegionGrip::None);
    EXPECT_EQ(HandleAt(Shape(RK_Ellipse, 0, 0, 100, 60), {100, 30}, 5), TRegionGrip::Right);
}

TEST(RegionEdit, MovesStayInsideThePicture) {
    struct TCase {
        TRegion Before;
        int dx, dy;
        TRegionPoint A, B;
    } cases[] = {
        {Shape(RK_Box, 10, 20, 50, 60), 5, -7, {15, 13}, {55, 53}},
        {Shape(RK_Box, 10, 20, 50, 60), -30, -30, {0, 0}, {40, 40}},          // stopped at the top-left
        {Shape(RK_Box, 50, 60, 10, 20), 1000, 1000, {511, 383}, {471, 343}},  // corners keep their order
        {Shape(RK_Line, 500, 0, 0, 100), 20, 4, {511, 4}, {11, 104}},         // the right end holds it
        {Shape(RK_Spot, 3, 3, 3, 3), -16, 0, {0, 3}, {0, 3}},
        {Shape(RK_Box, -5, 0, 600, 10), 50, 0, {0, 0}, {605, 10}},  // wider than the picture
    };
    for (const TCase &c : cases) {
        const TRegion moved = MovedRegion(c.Before, c.dx, c.dy, 512, 384);
        EXPECT_EQ(moved.A, c.A) << c.Before.A.x << "," << c.Before.A.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(moved.B, c.B) << c.Before.A.x << "," << c.Before.A.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(moved.Kind, c.Before.Kind);
        EXPECT_EQ(moved.Name, "r");
    }
}

TEST(RegionEdit, EachGripReshapesOnlyItsEdges) {
    const TRegion box = Shape(RK_Box, 100, 200, 20, 40);  // normalised: (20, 40) .. (100, 200)
    const TReshapeCase cases[] = {
        {"top-left", box, TRegionGrip::TopLeft, {30, 50}, {30, 50}, {100, 200}},
        {"top", box, TRegionGrip::Top, {999, 60}, {20, 60}, {100, 200}},
        {"top-right", box, TRegionGrip::TopRight, {150, 10}, {20, 10}, {150, 200}},
        {"right", box, TRegionGrip::Right, {90, 0}, {20, 40}, {90, 200}},
        {"bottom-right", box, TRegionGrip::BottomRight, {700, 500}, {20, 40}, {511, 383}},
        {"bottom", box, TRegionGrip::Bottom, {0, 100}, {20, 40}, {100, 100}},
        {"bottom-left", box, TRegionGrip::BottomLeft, {-40, 210}, {0, 40}, {100, 210}},
        {"left", box, TRegionGrip::Left, {60, 0}, {60, 40}, {100, 200}},
        // Past the opposite edge the box turns inside out rather than vanishing.
        {"left past right", box, TRegionGrip::Left, {150, 0}, {100, 40}, {150, 200}},
        {"body", box, TRegionGrip::Body, {0, 0}, {100, 200}, {20, 40}},
        {"line end A", Shape(RK_Line, 10, 10, 90, 90), TRegionGrip::LineA, {30, 5}, {30, 5}, {90, 90}},
        {"line end B", Shape(RK_Line, 10, 10, 90, 90), TRegionGrip::LineB, {600, -1}, {10, 10}, {511, 0}},
        {"line ignores box grips",
         Shape(RK_Line, 10, 10, 90, 90),
         TRegionGrip::Top,
         {1, 1},
         {10, 10},
         {90, 90}},
        {"ellipse", Shape(RK_Ellipse, 10, 10, 90, 90), TRegionGrip::Right, {200, 0}, {10, 10}, {200, 90}},
        {"spot", Shape(RK_Spot, 10, 10, 10, 10), TRegionGrip::TopLeft, {200, 0}, {10, 10}, {10, 10}},
    };
    for (const TReshapeCase &c : cases) {
        const TRegion r = ReshapedRegion(c.Before, c.Grip, c.To, 512, 384);
        EXPECT_EQ(r.A, c.A) << c.What;
        EXPECT_EQ(r.B, c.B) << c.What;
        EXPECT_EQ(r.Kind, c.Before.Kind) << c.What;
    }
}

TEST(RegionEdit, EllipseCoversThePixelsInsideIt) {
    // A 41 x 21 ellipse: symmetric, its extreme pixels on the box's middle lines, the
    // box's corners left out, and about pi a b pixels.
    const TRegion e = Shape(RK_Ellipse, 100, 50, 140, 70);
    std::vector<TRegionPoint> pixels;
    ForEachRegionPixel(e, 512, 384, [&](int x, int y) { pixels.push_back({x, y}); });
    const auto has = [&](int x, int y) {
        for (const TRegionPoint &p : pixels)
            if (p.x == x && p.y == y)
                return true;
        return false;
    };
    EXPECT_TRUE(has(100, 60) && has(140, 60) && has(120, 50) && has(120, 70) && has(120, 60));
    EXPECT_FALSE(has(100, 50) || has(140, 70) || has(103, 52) || has(99, 60));
    for (const TRegionPoint &p : pixels)
        EXPECT_TRUE(has(240 - p.x, p.y) && has(p.x, 120 - p.y)) << p.x << "," << p.y;
    const double area = M_PI * 20.5 * 10.5;
    EXPECT_NEAR(double(pixels.size()), area, area * 0.05);

    // Statistics over the ellipse only: a hot corner of its box is not read.
    TPictureValues picture;
    picture.Width = 512;
    picture.Height = 384;
    picture.Temps.assign(512 * 384, 20.0);
    picture.Temps[size_t(50) * 512 + 100] = 90.0;  // the box's corner
    picture.Temps[size_t(60) * 512 + 139] = 30.0;  // inside, near the right end
    const TRegionStats s = RegionStatistics(picture, e, false);
    ASSERT_TRUE(s.Valid);
    EXPECT_EQ(s.Max, 30.0);
    EXPECT_EQ(s.MaxAt, (TRegionPoint{139, 60}));
    EXPECT_EQ(s.PixelCount, int64_t(pixels.size()));
    const TRegionStats box = RegionStatistics(picture, Shape(RK_Box, 100, 50, 140, 70), false);
    EXPECT_EQ(box.Max, 90.0);
    // Clipped by the picture's edge: only the pixels inside it.
    int clipped = 0;
    ForEachRegionPixel(Shape(RK_Ellipse, -20, -20, 20, 20), 512, 384, [&](int x, int y) {
        EXPECT_TRUE(x >= 0 && y >= 0);
        ++clipped;
    });
    EXPECT_NEAR(clipped, M_PI * 20.5 * 20.5 / 4, 30);
}
