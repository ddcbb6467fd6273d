// The alignment transform and its two-point solver.
#include "fusion/Alignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fusion;

// For many transforms (every quarter turn, fine angles, mirrored or not): two points
// seen through the transform give it back, and every other point lands where the
// transform puts it.
TEST(Alignment, TwoPointsGiveBackTheTransform) {
    // Each case gives a transform's scale, offset, whole quarter turns, extra degrees and mirror
    // flag.
    struct TCase {
        double scale, ox, oy;
        int turns;
        double fine;
        bool mirror;
    };
    // Together the cases use all four quarter turns, fine angles up to ±44.5°, and both mirror
    // settings.
    const std::vector<TCase> cases = {
        {0.05, 0, 0, 0, 0, false},  {0.04, 3.2, -1.5, 0, 2.5, false}, {0.06, 30, 2, 1, -10, false},
        {0.1, 20, 25, 2, 44, true}, {0.02, -4, 12, 3, -44.5, true},   {1.5, 0.5, 0.25, 0, 0, true},
    };
    for (const TCase &c : cases) {
        TAlignment truth;
        truth.scale = c.scale;
        truth.offsetX = c.ox;
        truth.offsetY = c.oy;
        truth.quarterTurns = c.turns;
        truth.fineDegrees = c.fine;
        truth.mirror = c.mirror;
        // The true transform must itself pass validation, or the comparison below means nothing.
        ASSERT_TRUE(ValidAlignment(truth, nullptr));
        const TPoint v1{100.5, 80.25}, v2{500, 390};
        TAlignment solved;
        std::string error;
        // The solver gets both visible points, their sensor images under the true transform, the
        // mirror flag and the 640 x 480 visible size.
        ASSERT_TRUE(SolveTwoPoints(v1, v2, VisibleToSensor(truth, v1), VisibleToSensor(truth, v2), c.mirror,
                                   640, 480, solved, &error))
            << error;
        EXPECT_NEAR(solved.scale, c.scale, 1e-9);
        EXPECT_EQ(solved.quarterTurns, c.turns);
        EXPECT_NEAR(solved.fineDegrees, c.fine, 1e-7);
        EXPECT_EQ(solved.mirror, c.mirror);
        // Two corners and an inner point, none of them used by the solver, must map the same both
        // ways, and back to within 1e-6.
        for (TPoint v : {TPoint{0, 0}, TPoint{640, 0}, TPoint{333, 471}}) {
            const TPoint a = VisibleToSensor(truth, v), b = VisibleToSensor(solved, v);
            EXPECT_NEAR(a.x, b.x, 1e-6);
            EXPECT_NEAR(a.y, b.y, 1e-6);
            const TPoint back = SensorToVisible(solved, b);
            EXPECT_NEAR(back.x, v.x, 1e-6);
            EXPECT_NEAR(back.y, v.y, 1e-6);
        }
    }
}

TEST(Alignment, RefusesUnusablePointsAndValues) {
    // A failed solve must leave out exactly as it was, which the check on equality with before
    // confirms.
    TAlignment out;
    const TAlignment before = out;
    std::string error;
    const TPoint a{10, 10}, b{300, 200}, s1{2, 2}, s2{20, 15};
    // Visible points only 0.5 apart cannot fix a transform, and the error mentions "visible".
    EXPECT_FALSE(SolveTwoPoints(a, {10.5, 10}, s1, s2, false, 640, 480, out, &error));
    EXPECT_NE(error.find("visible"), std::string::npos);
    // Thermal points about 0.5 apart are refused, with "thermal" in the error.
    EXPECT_FALSE(SolveTwoPoints(a, b, s1, {2.5, 2.2}, false, 640, 480, out, &error));
    EXPECT_NE(error.find("thermal"), std::string::npos);
    EXPECT_FALSE(SolveTwoPoints(a, b, s1, {NAN, 3}, false, 640, 480, out, &error));
    EXPECT_FALSE(SolveTwoPoints(a, {100000, 10}, s1, s2, false, 640, 480, out, &error));  // scale < 0.001
    EXPECT_EQ(out, before);

    struct TBad {
        const char *what;
        TAlignment a;
    };
    // Each case starts from a default TAlignment and spoils one field: zero or NaN scale, five
    // quarter turns, 46°, zero width, or an infinite offset. Each must fail with a message.
    std::vector<TBad> bad(6);
    bad[0].a.scale = 0;
    bad[1].a.scale = NAN;
    bad[2].a.quarterTurns = 4;
    bad[3].a.fineDegrees = 46;
    bad[4].a.visibleWidth = 0;
    bad[5].a.offsetX = INFINITY;
    for (const TBad &b : bad) {
        error.clear();
        EXPECT_FALSE(ValidAlignment(b.a, &error));
        EXPECT_FALSE(error.empty());
    }
}
