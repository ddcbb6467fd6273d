// A line's temperature profile: across a ramp it is the ramp, in every direction;
// clipped at the picture's edges; its CSV in dot decimals whatever the locale.
#include "analysis/LineProfile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

// 512 x 384, t(x, y) = 20 + 0.1 x + 0.01 y: a ramp along both axes.
TPictureValues Ramp() {
    TPictureValues p;
    p.Width = 512;
    p.Height = 384;
    p.Temps.resize(size_t(512) * 384);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            p.Temps[size_t(y) * 512 + x] = 20.0 + 0.1 * x + 0.01 * y;
    return p;
}

TRegion Line(int ax, int ay, int bx, int by) {
    return {RK_Line, {ax, ay}, {bx, by}, "L"};
}

}  // namespace

TEST(LineProfile, AcrossARampItIsTheRamp) {
    const TPictureValues ramp = Ramp();
    struct TCase {
        TRegion Line;
        size_t Points;
    } cases[] = {
        {Line(10, 100, 410, 100), 401},  // along the ramp
        {Line(410, 100, 10, 100), 401},  // against it
        {Line(50, 0, 50, 383), 384},     // down a column
        {Line(0, 0, 383, 383), 384},     // diagonal
        {Line(30, 20, 480, 300), 451},   // a shallow slope
    };
    for (const TCase &c : cases) {
        const auto profile = LineProfile(ramp, c.Line);
        ASSERT_EQ(profile.size(), c.Points);
        EXPECT_EQ(profile.front().X, c.Line.A.x);
        EXPECT_EQ(profile.front().Y, c.Line.A.y);
        EXPECT_EQ(profile.back().X, c.Line.B.x);
        EXPECT_EQ(profile.back().Y, c.Line.B.y);
        EXPECT_EQ(profile.front().Distance, 0.0);
        const double length = std::hypot(c.Line.B.x - c.Line.A.x, c.Line.B.y - c.Line.A.y);
        EXPECT_NEAR(profile.back().Distance, length, 1e-9);
        for (size_t k = 0; k < profile.size(); ++k) {
            const TProfilePoint &p = profile[k];
            // Each point reads the ramp where it lies, and lies on the line.
            EXPECT_DOUBLE_EQ(p.Temperature, 20.0 + 0.1 * p.X + 0.01 * p.Y);
            const double cross = std::abs(double(c.Line.B.x - c.Line.A.x) * (p.Y - c.Line.A.y) -
                                          double(c.Line.B.y - c.Line.A.y) * (p.X - c.Line.A.x)) /
                                 length;
            EXPECT_LE(cross, 0.71);
            if (k > 0) {
                EXPECT_GT(p.Distance, profile[k - 1].Distance);
            }
        }
        // The temperature changes along the line at the ramp's own rate.
        const double rise = profile.back().Temperature - profile.front().Temperature;
        EXPECT_NEAR(rise, 0.1 * (c.Line.B.x - c.Line.A.x) + 0.01 * (c.Line.B.y - c.Line.A.y), 1e-9);
    }
}

TEST(LineProfile, ClippedMissingAndNotALine) {
    TPictureValues ramp = Ramp();
    // Running off the picture: only the pixels inside, still in order.
    const auto clipped = LineProfile(ramp, Line(500, 10, 600, 10));
    ASSERT_EQ(clipped.size(), 12u);
    EXPECT_EQ(clipped.back().X, 511);
    ramp.Temps[size_t(10) * 512 + 505] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(LineProfile(ramp, Line(500, 10, 600, 10))[5].Temperature));
    EXPECT_TRUE(LineProfile(ramp, {RK_Box, {0, 0}, {10, 10}, "B"}).empty());
    EXPECT_TRUE(LineProfile(TPictureValues{}, Line(0, 0, 10, 10)).empty());
}

TEST(LineProfile, CsvHasDotDecimalsInAnyLocale) {
    const char *old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma locale where installed
    TPictureValues ramp = Ramp();
    ramp.Temps[size_t(2) * 512 + 2] = std::numeric_limits<double>::quiet_NaN();  // a missing reading
    std::ostringstream out;
    WriteProfileCsv(out, LineProfile(ramp, Line(0, 0, 3, 4)));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(out.str(), "distance_px,x,y,temperature\n"
                         "0.00,0,0,20.00\n"
                         "1.41,1,1,20.11\n"
                         "2.83,2,2,\n"
                         "3.61,2,3,20.23\n"
                         "5.00,3,4,20.34\n");
}
