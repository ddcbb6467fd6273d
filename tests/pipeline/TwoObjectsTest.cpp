// Several sensor image objects in one program (a service watching several modules):
// each computes with its own calibration and keeps its own pixels between
// subpages, whatever the others were fed in between.

#include "pipeline/SensorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SensorImageObjects, KeepTheirOwnCalibrationAndPixels) {
    TRealisticCalibrationOptions other;
    other.seed = 7;
    const TSyntheticSensor sensorA;
    const TSyntheticSensor sensorB(other);
    ASSERT_NE(sensorA.calibration, sensorB.calibration);
    TMLX90640 a, b;
    for (TMLX90640 *obj : {&a, &b}) {
        ApplyWindowDefaults(*obj);
        obj->SetMirror_LR(false);
        obj->SetEmissivity(0.95);
    }
    ASSERT_TRUE(a.SetEEPROMArr(sensorA.calibration));
    ASSERT_TRUE(b.SetEEPROMArr(sensorB.calibration));  // after a's: a must not take it
    const auto sceneA = HotSpotScene(22.0, 11, 15, 150.0);
    const auto sceneB = std::vector<double>(768, 30.0);
    // Interleaved as two modules' frames arrive: a's subpage 0, b's 0, a's 1, b's 1.
    ASSERT_FALSE(a.SetRAMArr(sensorA.Frame(sceneA, 0)));  // withheld: half the field unmeasured
    ASSERT_FALSE(b.SetRAMArr(sensorB.Frame(sceneB, 0)));
    ASSERT_TRUE(a.SetRAMArr(sensorA.Frame(sceneA, 1)));
    ASSERT_TRUE(b.SetRAMArr(sensorB.Frame(sceneB, 1)));
    const TPixels gridA = a.GetPixs_Origin();
    const TPixels gridB = b.GetPixs_Origin();
    for (int p = 0; p < 768; ++p) {
        EXPECT_NEAR(gridA[p % 32][p / 32].Temperature, sceneA[size_t(p)], 0.5) << "a, pixel " << p;
        EXPECT_NEAR(gridB[p % 32][p / 32].Temperature, 30.0, 0.5) << "b, pixel " << p;
    }
    EXPECT_NEAR(a.GetMaxPix().Temperature, 150.0, 0.5);
    EXPECT_NEAR(b.GetTemperatureAvg(), 30.0, 0.5);
}
