// Alarms over time: the condition must hold for for_s without a break; they clear
// with a 1 °C hysteresis; "below" alarms mirror "above" ones.

#include "monitor/module/AlarmWatch.h"

#include "monitor/MonitorTestSupport.h"
#include "monitor/reading/ModuleReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TAlarmConfig Config(bool above, double threshold, double forSeconds) {
    TAlarmConfig c;
    c.Name = "a";
    c.Above = above;
    c.Threshold = threshold;
    c.ForSeconds = forSeconds;
    return c;
}

using C = TAlarmWatch::TChange;

}  // namespace

TEST(AlarmWatch, MustHoldForItsTimeWithoutABreak) {
    TAlarmWatch a(Config(true, 80, 3));
    EXPECT_EQ(a.Update(0.0, 81), C::None);
    EXPECT_EQ(a.Update(2.0, 85), C::None);
    EXPECT_EQ(a.Update(2.5, 79), C::None);  // a break: the count starts again
    EXPECT_EQ(a.Update(3.1, 81), C::None);
    EXPECT_EQ(a.Update(5.9, 81), C::None);
    EXPECT_EQ(a.Update(6.2, 81), C::TurnedOn);
    EXPECT_TRUE(a.Active());
    EXPECT_DOUBLE_EQ(a.Since(), 6.2);
    EXPECT_EQ(a.Update(7.0, 90), C::None);  // once per crossing
}

TEST(AlarmWatch, ClearsOnlyPastTheHysteresis) {
    TAlarmWatch a(Config(true, 80, 0));
    EXPECT_EQ(a.Update(0, 80.0), C::None);  // equal is not above
    EXPECT_EQ(a.Update(1, 80.5), C::TurnedOn);
    EXPECT_EQ(a.Update(2, 79.5), C::None);  // hovering below the threshold keeps it on
    EXPECT_EQ(a.Update(3, 79.01), C::None);
    EXPECT_EQ(a.Update(4, 79.0), C::TurnedOff);
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(a.Update(5, 80.2), C::TurnedOn);
}

TEST(AlarmWatch, BelowMirrorsAbove) {
    TAlarmWatch a(Config(false, 5, 1));
    EXPECT_EQ(a.Update(0, 4), C::None);
    EXPECT_EQ(a.Update(1, 4.9), C::TurnedOn);
    EXPECT_EQ(a.Update(2, 5.9), C::None);
    EXPECT_EQ(a.Update(3, 6.0), C::TurnedOff);
}

TEST(AlarmWatch, MissingReadingsAndInterruptions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TAlarmWatch a(Config(true, 50, 2));
    a.Update(0, 60);
    EXPECT_EQ(a.Update(1, nan), C::None);  // a frame without the reading breaks the count
    EXPECT_EQ(a.Update(2.5, 60), C::None);
    a.Interrupt();  // the module went away
    EXPECT_EQ(a.Update(4.4, 60), C::None);
    EXPECT_EQ(a.Update(6.4, 60), C::TurnedOn);
    a.Interrupt();
    EXPECT_TRUE(a.Active());  // an alarm that is on stays on while the module is away
    EXPECT_EQ(a.Update(7, nan), C::None);
    EXPECT_TRUE(a.Active());
}

TEST(ModuleReading, WatchedValuesOfFrameAndRegions) {
    TModuleReading r;
    r.Frame = {true, 40, 20, 25};
    r.Regions = {{"door", {true, 90, 30, 50}}, {"empty", {false, 0, 0, 0}}};
    TWatchTarget t;
    t.Stat = TStatKind::Max;
    EXPECT_DOUBLE_EQ(WatchedValue(r, t), 40);
    t.Region = "door";
    t.Stat = TStatKind::Avg;
    EXPECT_DOUBLE_EQ(WatchedValue(r, t), 50);
    t.Stat = TStatKind::Min;
    EXPECT_DOUBLE_EQ(WatchedValue(r, t), 30);
    t.Region = "empty";
    EXPECT_TRUE(std::isnan(WatchedValue(r, t)));
    t.Region = "gone";
    EXPECT_TRUE(std::isnan(WatchedValue(r, t)));
}

// Alarms on a difference of two readouts, over real frames of the virtual module's
// emissive scene (a square at T over a 25 °C background, both at emissivity 1): each
// fires when the difference has held beyond its threshold for for_s and clears only
// past the 1 °C hysteresis, with the difference in the reading as the alarm saw it.
TEST(AlarmWatch, DifferencesFireAndClearOverFrames) {
    std::vector<TRegion> regions(2);
    regions[0].Name = "patch";  // inside the square (sensor columns and rows 12..19 x 8..15)
    regions[0].Kind = RK_Box;
    regions[0].A = {210, 150};
    regions[0].B = {300, 240};
    regions[1].Name = "bg";
    regions[1].Kind = RK_Box;
    regions[1].A = {20, 20};
    regions[1].B = {100, 100};
    const auto hot = SceneFrame("emissive:25,80,1");     // the square 55 °C above the background
    const auto warm = SceneFrame("emissive:25,58.5,1");  // 33.5 °C: past the hysteresis of 35 or -35
    const auto edge = SceneFrame("emissive:25,59.6,1");  // 34.6 °C: within it
    struct TCase {
        const char *Watch;
        bool Above;
        double Threshold;
        double HotValue;  // the difference on the hot frame
    };
    const TCase cases[] = {
        {"patch.max - bg.avg", true, 35, 55},    {"patch.avg-bg.max", true, 35, 55},
        {"bg.min - patch.min", false, -35, -55}, {"frame.max - frame.min", true, 35, 55},
        {"frame.max - bg.avg", true, 35, 55},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Watch);
        TAlarmConfig config;
        config.Name = "delta";
        config.WatchText = c.Watch;
        config.Above = c.Above;
        config.Threshold = c.Threshold;
        config.ForSeconds = 1.0;
        TDifference difference;
        std::string why;
        ASSERT_TRUE(ParseDifference(c.Watch, {"patch", "bg"}, difference, why)) << why;
        config.Watch.Difference = difference;
        TModuleConfig module;
        module.Regions = regions;
        module.Alarms = {config};
        TAlarmWatch alarm(config);
        const auto step = [&](double seconds, const std::shared_ptr<const TMLX90640Published> &frame) {
            const TModuleReading reading = ReadFrame(*frame, regions, ModuleDifferences(module));
            EXPECT_EQ(reading.Differences.size(), 1u);
            const double value = WatchedValue(reading, config.Watch);
            if (!reading.Differences.empty()) {
                EXPECT_DOUBLE_EQ(reading.Differences[0].Value, value);
            }
            return std::make_pair(alarm.Update(seconds, value), value);
        };
        EXPECT_EQ(step(0.0, warm).first, C::None);
        const auto [first, value] = step(0.5, hot);
        EXPECT_EQ(first, C::None);
        EXPECT_NEAR(value, c.HotValue, 0.6);
        EXPECT_EQ(step(1.0, hot).first, C::None);  // held 0.5 s of 1
        EXPECT_EQ(step(1.6, hot).first, C::TurnedOn);
        EXPECT_EQ(step(2.0, edge).first, C::None);  // back over the threshold, not past the hysteresis
        EXPECT_TRUE(alarm.Active());
        const auto [last, warmValue] = step(2.5, warm);
        EXPECT_EQ(last, C::TurnedOff) << warmValue;
        EXPECT_FALSE(alarm.Active());
    }
}

TEST(ModuleReading, ADifferenceWithASideWithoutReadingsIsNone) {
    TModuleReading r;
    r.Frame = {true, 40, 20, 25};
    r.Regions = {{"door", {true, 90, 30, 50}}, {"empty", {false, 0, 0, 0}}};
    TWatchTarget t;
    std::string why;
    TDifference d;
    ASSERT_TRUE(ParseDifference("door.max - frame.avg", {"door", "empty"}, d, why));
    t.Difference = d;
    EXPECT_DOUBLE_EQ(WatchedValue(r, t), 65);
    ASSERT_TRUE(ParseDifference("door.max - empty.avg", {"door", "empty"}, d, why));
    t.Difference = d;
    EXPECT_TRUE(std::isnan(WatchedValue(r, t)));
    r.Frame.Valid = false;
    ASSERT_TRUE(ParseDifference("frame.max - door.min", {"door", "empty"}, d, why));
    t.Difference = d;
    EXPECT_TRUE(std::isnan(WatchedValue(r, t)));
}
