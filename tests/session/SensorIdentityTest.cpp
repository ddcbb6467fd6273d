// The sensor's identity from its calibration: the same calibration names the same
// sensor, any change in any word names another, nothing is named before a
// calibration has come.

#include "session/SensorIdentity.h"

#include "sim/SyntheticSensor.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

TEST(SensorIdentity, OneNamePerCalibrationAndNoneWithoutOne) {
    const std::vector<uint16_t> first = RealisticCalibration();
    const QString name = SensorIdentity(first);
    ASSERT_EQ(name.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(name).hasMatch());
    EXPECT_EQ(SensorIdentity(first), name);  // the same sensor plugged in again
    // Words after the 832 of the calibration (a longer buffer) change nothing.
    std::vector<uint16_t> longer = first;
    longer.push_back(0x1234);
    EXPECT_EQ(SensorIdentity(longer), name);

    // Another sensor (another scatter of its pixels), or one bit of one word changed
    // anywhere (the first, a middle and the last word): each a different name.
    std::set<QString> names{name};
    TRealisticCalibrationOptions other;
    other.seed = 2;
    names.insert(SensorIdentity(RealisticCalibration(other)));
    for (size_t word : {size_t(0), size_t(400), size_t(831)}) {
        std::vector<uint16_t> changed = first;
        changed[word] ^= 1;
        names.insert(SensorIdentity(changed));
    }
    EXPECT_EQ(names.size(), 5u);

    // No calibration yet: too few words, or none received (all zero).
    EXPECT_TRUE(SensorIdentity({}).isEmpty());
    EXPECT_TRUE(SensorIdentity(std::vector<uint16_t>(first.begin(), first.begin() + 831)).isEmpty());
    EXPECT_TRUE(SensorIdentity(std::vector<uint16_t>(832, 0)).isEmpty());
}
