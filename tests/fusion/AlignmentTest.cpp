// The alignment transform, its two-point solver and the mapping of a visible picture
// onto the thermal grid.
#include "fusion/Alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fusion;

// For many transforms (every quarter turn, fine angles, mirrored or not): two points
// seen through the transform give it back, and every other point lands where the
// transform puts it.
TEST(Alignment, TwoPointsGiveBackTheTransform) {
    struct TCase {
        double scale, ox, oy;
        int turns;
        double fine;
        bool mirror;
    };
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
        ASSERT_TRUE(ValidAlignment(truth, nullptr));
        const TPoint v1{100.5, 80.25}, v2{500, 390};
        TAlignment solved;
        std::string error;
        ASSERT_TRUE(SolveTwoPoints(v1, v2, VisibleToSensor(truth, v1), VisibleToSensor(truth, v2), c.mirror,
                                   640, 480, solved, &error))
            << error;
        EXPECT_NEAR(solved.scale, c.scale, 1e-9);
        EXPECT_EQ(solved.quarterTurns, c.turns);
        EXPECT_NEAR(solved.fineDegrees, c.fine, 1e-7);
        EXPECT_EQ(solved.mirror, c.mirror);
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
    TAlignment out;
    const TAlignment before = out;
    std::string error;
    const TPoint a{10, 10}, b{300, 200}, s1{2, 2}, s2{20, 15};
    EXPECT_FALSE(SolveTwoPoints(a, {10.5, 10}, s1, s2, false, 640, 480, out, &error));
    EXPECT_NE(error.find("visible"), std::string::npos);
    EXPECT_FALSE(SolveTwoPoints(a, b, s1, {2.5, 2.2}, false, 640, 480, out, &error));
    EXPECT_NE(error.find("thermal"), std::string::npos);
    EXPECT_FALSE(SolveTwoPoints(a, b, s1, {NAN, 3}, false, 640, 480, out, &error));
    EXPECT_FALSE(SolveTwoPoints(a, {100000, 10}, s1, s2, false, 640, 480, out, &error));  // scale < 0.001
    EXPECT_EQ(out, before);

    struct TBad {
        const char *what;
        TAlignment a;
    };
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

// A picture with one bright pixel lands where the transform says, at any output size,
// and a frame of another size than the alignment's is scaled to it first.
TEST(Alignment, MapPutsVisiblePixelsWhereTheTransformSays) {
    TAlignment a;
    a.scale = 0.05;
    a.offsetX = 4;
    a.offsetY = 2;
    a.quarterTurns = 0;
    a.fineDegrees = 0;
    a.visibleWidth = 320;
    a.visibleHeight = 240;
    struct TCase {
        int frameW, frameH, outW, outH;
    };
    for (const TCase &c : {TCase{320, 240, 512, 384}, TCase{640, 480, 512, 384}, TCase{320, 240, 128, 96},
                           TCase{160, 120, 256, 192}}) {
        std::vector<unsigned char> frame(c.frameW * c.frameH * 3, 10);
        // A bright block around visible point (200, 100) of the alignment's picture.
        const double fx = double(c.frameW) / 320, fy = double(c.frameH) / 240;
        for (int v = int(95 * fy); v < int(105 * fy); ++v)
            for (int u = int(195 * fx); u < int(205 * fx); ++u)
                for (int ch = 0; ch < 3; ++ch)
                    frame[3 * (v * c.frameW + u) + ch] = 250;
        std::vector<unsigned char> out(c.outW * c.outH * 3), covered(c.outW * c.outH);
        MapVisibleToThermal(frame.data(), c.frameW, c.frameH, c.frameW * 3, a, out.data(), c.outW, c.outH,
                            covered.data());
        double sx = 0, sy = 0, n = 0;
        int coveredCount = 0;
        for (int j = 0; j < c.outH; ++j)
            for (int i = 0; i < c.outW; ++i) {
                const int k = j * c.outW + i;
                coveredCount += covered[k] != 0;
                if (out[3 * k] > 128) {
                    sx += i + 0.5;
                    sy += j + 0.5;
                    ++n;
                }
            }
        ASSERT_GT(n, 0) << c.outW;
        const TPoint expected = VisibleToSensor(a, {200, 100});  // (14, 7)
        EXPECT_NEAR(sx / n * 32 / c.outW, expected.x, 0.5) << c.frameW << " -> " << c.outW;
        EXPECT_NEAR(sy / n * 24 / c.outH, expected.y, 0.5) << c.frameW << " -> " << c.outW;
        // The picture covers sensor x 4..20, y 2..14: a quarter of the field.
        EXPECT_NEAR(double(coveredCount) / (c.outW * c.outH), 16.0 * 12 / (32 * 24), 0.03);
        EXPECT_EQ(out[0], 0);  // the top left corner is outside: black
    }
}
