// Alarms over time: the condition must hold for for_s without a break; they clear
// with a 1 °C hysteresis; "below" alarms mirror "above" ones.

#include "monitor/module/AlarmWatch.h"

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
