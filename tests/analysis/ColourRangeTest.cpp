// The colour range tools: the histogram range on a scene with a small hot mug and a
// person, its smoothing and hold, the out-of-range colours, units, the correction
// and round axis ticks.

#include "analysis/ColourRange.h"

#include "analysis/AxisTicks.h"
#include "analysis/Trend.h"
#include "pipeline/FrameScan.h"
#include "pipeline/TempUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

constexpr int kW = 32, kH = 24;

// A 20 °C room, a person (31 °C, 8 x 14 pixels) and a small 80 °C mug (2 x 2).
std::vector<double> MugAndPerson(double person = 31.0, double room = 20.0, double mug = 80.0) {
    std::vector<double> t(kW * kH, room);
    for (int y = 6; y < 20; ++y)
        for (int x = 4; x < 12; ++x)
            t[y * kW + x] = person + 0.05 * ((x + y) % 3);
    for (int y = 10; y < 12; ++y)
        for (int x = 24; x < 26; ++x)
            t[y * kW + x] = mug;
    for (size_t i = 0; i < t.size(); ++i)  // a little sensor noise
        t[i] += 0.1 * std::sin(double(i) * 1.7);
    return t;
}

// The share of the colour scale between the room and the person.
double PersonShare(double lower, double upper, double room = 20.0, double person = 31.0) {
    const double g0 = std::clamp((room - lower) / (upper - lower), 0.0, 1.0);
    const double g1 = std::clamp((person - lower) / (upper - lower), 0.0, 1.0);
    return g1 - g0;
}

TEST(ColourRange, HistogramRangeGivesThePersonAThirdOfTheScaleBesideAHotMug) {
    const auto t = MugAndPerson();
    // The classic min/max rule spreads the scale up to the mug.
    double lower = 0.0, upper = 35.0;
    ASSERT_TRUE(AutoLowUpLimits(*std::min_element(t.begin(), t.end()), *std::max_element(t.begin(), t.end()),
                                lower, upper));
    EXPECT_LT(PersonShare(lower, upper), 0.25);

    const auto r = HistogramClipRange(t.data(), t.size(), 0.01);
    ASSERT_TRUE(r);
    EXPECT_GE(PersonShare(r->Lower, r->Upper), 1.0 / 3.0) << r->Lower << " .. " << r->Upper;
    EXPECT_LE(r->Lower, 20.0);
    EXPECT_GE(r->Upper, 31.0);  // the person is inside the range, not clipped
    EXPECT_LT(r->Upper, 40.0);  // the mug is

    THistogramRange range;
    const auto smoothed = range.Update(t.data(), t.size());
    ASSERT_TRUE(smoothed);
    EXPECT_GE(PersonShare(smoothed->Lower, smoothed->Upper), 1.0 / 3.0);
}

TEST(ColourRange, HistogramRangeEdgeCases) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> values;
        double share;
        bool any;
        double lower, upper;
    } cases[] = {
        {{}, 0.01, false, 0, 0},
        {{nan, INFINITY}, 0.01, false, 0, 0},
        {{25.0, 25.0, 25.0}, 0.01, true, 24.0, 26.0},  // widened to the least span
        {{10.0, nan, 30.0}, 0.0, true, 10.0, 30.0},    // nothing clipped: min and max
        {{10.0, 30.0}, 5.0, true, 10.0, 30.0},         // share clamped below a half: no inversion
    };
    for (const Case &c : cases) {
        const auto r = HistogramClipRange(c.values.data(), c.values.size(), c.share);
        ASSERT_EQ(bool(r), c.any);
        if (!r)
            continue;
        EXPECT_NEAR(r->Lower, c.lower, 0.1);
        EXPECT_NEAR(r->Upper, c.upper, 0.1);
    }
}

TEST(ColourRange, SmoothedOverTimeHeldWhileTheSceneChanges) {
    THistogramRange range;
    auto scene = MugAndPerson();
    const auto first = *range.Update(scene.data(), scene.size());
    // Noise from frame to frame moves the smoothed range less than the raw one.
    auto warmer = MugAndPerson(31.0, 21.0);
    const auto raw = *HistogramClipRange(warmer.data(), warmer.size(), 0.01);
    const auto next = *range.Update(warmer.data(), warmer.size());
    EXPECT_LT(std::abs(next.Lower - first.Lower), std::abs(raw.Lower - first.Lower));
    EXPECT_GT(std::abs(next.Lower - first.Lower), 0.0);

    // Held: the range stays while the person leaves and the room heats.
    range.Hold(next);
    const auto empty = std::vector<double>(kW * kH, 26.0);
    for (int i = 0; i < 5; ++i) {
        const auto held = *range.Update(empty.data(), empty.size());
        EXPECT_EQ(held.Lower, next.Lower);
        EXPECT_EQ(held.Upper, next.Upper);
    }
    // Released: it follows the scene again, from the held range on.
    range.Release();
    const auto after = *range.Update(empty.data(), empty.size());
    EXPECT_NE(after.Upper, next.Upper);
    EXPECT_FALSE(range.Held());
}

TEST(TempUnits, ConversionsAndCorrection) {
    struct Case {
        double c, f, k;
    } cases[] = {{0.0, 32.0, 273.15}, {100.0, 212.0, 373.15}, {-40.0, -40.0, 233.15}, {36.6, 97.88, 309.75}};
    for (const Case &c : cases) {
        EXPECT_NEAR(CelsiusTo(TTempUnit::Fahrenheit, c.c), c.f, 1e-9);
        EXPECT_NEAR(CelsiusTo(TTempUnit::Kelvin, c.c), c.k, 1e-9);
        EXPECT_NEAR(CelsiusFrom(TTempUnit::Fahrenheit, c.f), c.c, 1e-9);
        EXPECT_NEAR(CelsiusFrom(TTempUnit::Kelvin, c.k), c.c, 1e-9);
        EXPECT_EQ(CelsiusTo(TTempUnit::Celsius, c.c), c.c);
    }
    EXPECT_NEAR(CelsiusSpanTo(TTempUnit::Fahrenheit, 10.0), 18.0, 1e-12);
    EXPECT_EQ(CelsiusSpanTo(TTempUnit::Kelvin, 10.0), 10.0);
    for (const char *t : {"C", "c",
                          "\xc2\xb0"
                          "C",
                          "degC", "celsius"})
        EXPECT_EQ(ParseTempUnit(t), TTempUnit::Celsius) << t;
    EXPECT_EQ(ParseTempUnit("F"), TTempUnit::Fahrenheit);
    EXPECT_EQ(ParseTempUnit("k"), TTempUnit::Kelvin);
    EXPECT_FALSE(ParseTempUnit("R"));
    EXPECT_FALSE(ParseTempUnit(""));

    // A blackbody at 35.0 read as 33.8: the offset makes it read 35.0.
    const auto one = TTempCorrection::FromReference(33.8, 35.0);
    EXPECT_NEAR(one.Apply(33.8), 35.0, 1e-12);
    EXPECT_NEAR(one.Offset, 1.2, 1e-12);
    EXPECT_NEAR(ShownTemperature(33.8, one, TTempUnit::Fahrenheit), 95.0, 1e-9);
    const auto two = TTempCorrection::FromTwoReferences(10.0, 11.0, 50.0, 53.0);
    ASSERT_TRUE(two);
    EXPECT_NEAR(two->Apply(10.0), 11.0, 1e-12);
    EXPECT_NEAR(two->Apply(50.0), 53.0, 1e-12);
    EXPECT_FALSE(TTempCorrection::FromTwoReferences(10.0, 11.0, 10.1, 53.0));
    EXPECT_FALSE(TTempCorrection{}.Active());
}

TEST(AxisTicks, TicksFallOnRoundValues) {
    struct Case {
        double lo, hi;
        int max;
        std::vector<double> ticks;
    } cases[] = {
        {9.0, 86.0, 6, {20, 40, 60, 80}},
        {0.0, 10.0, 6, {0, 2, 4, 6, 8, 10}},
        {-3.2, 3.2, 8, {-3, -2, -1, 0, 1, 2, 3}},
        {20.13, 20.61, 6, {20.2, 20.3, 20.4, 20.5, 20.6}},
        {0.0, 600.0, 7, {0, 100, 200, 300, 400, 500, 600}},
        {5.0, 5.0, 6, {}},
    };
    for (const Case &c : cases) {
        const auto ticks = RoundTicks(c.lo, c.hi, c.max);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << " .. " << c.hi;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_DOUBLE_EQ(ticks[i], c.ticks[i]);
        EXPECT_LE(int(ticks.size()), c.max);
        // Every step is 1, 2 or 5 times a power of ten.
        if (ticks.size() >= 2) {
            const double step = ticks[1] - ticks[0];
            const double m = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            EXPECT_TRUE(std::abs(m - 1) < 1e-6 || std::abs(m - 2) < 1e-6 || std::abs(m - 5) < 1e-6) << step;
        }
    }
}

// The trend's whole history with each sample's clock time, beyond the span on screen.
TEST(TrendExport, WholeHistoryWithClockTime) {
    TTrendBuffer trend(100, 2);
    for (int i = 0; i < 30; ++i)  // 30 samples a second apart: 29 s, beyond the 10 s shown
        trend.Add(i * 1.0 + 0.25, {20.0 + i, i % 2 ? std::nan("") : 5.0});
    std::ostringstream out;
    // 2026-12-13 09:00:00 UTC, written in UTC+01:00.
    WriteTrendCsv(out, trend, 0, {0, 1}, {"max", "min"}, TTrendClock{1797152400LL * 1000000, 3600});
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "time_s,time,max,min");
    EXPECT_EQ(lines[1], "0.250,2026-12-13T10:00:00.250+01:00,20.00,5.00");
    EXPECT_EQ(lines[2], "1.250,2026-12-13T10:00:01.250+01:00,21.00,");
    EXPECT_EQ(lines[30], "29.250,2026-12-13T10:00:29.250+01:00,49.00,");
    EXPECT_EQ(IsoClockTime(-1500, -5400), "1969-12-31T22:29:59.999-01:30");
}

}  // namespace
