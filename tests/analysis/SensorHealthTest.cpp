// Sensor health on the virtual module's frames, through the sensor image object as
// the window has them: clean modules raise nothing, each injected fault is found.
#include "analysis/SensorHealth.h"

#include "pipeline/MLX90640.h"
#include "sim/SimCommandLine.h"
#include "sim/SimModule.h"
#include "sim/SimStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace sim_test;

namespace {

// Runs the virtual module with `args` for `seconds` of its own time and hands each
// published frame to the health.
TSensorHealthReport RunModule(const std::vector<std::string> &args, double seconds, TSensorHealth &health) {
    TSimCommandLine cl;
    std::string error;
    EXPECT_TRUE(ParseSimCommandLine(args, cl, &error)) << error;
    TModuleCore module(cl.options);
    TMLX90640 image;
    TUINT16s calibration = module.Calibration();
    calibration.push_back(0);
    EXPECT_TRUE(image.SetEEPROMArr(calibration));
    const double period = module.FramePeriod();
    for (double t = 0; t < seconds; t += period) {
        const TBytes frame = module.NextFrame(t, nullptr);
        TUINT16s words(835, 0);
        for (size_t k = 0; k < 834; ++k)
            words[k] = PayloadWord(frame, k);
        if (!image.SetRAMArr(words)) {  // the first frame: half the field unmeasured
            EXPECT_EQ(t, 0.0);
            continue;
        }
        health.AddFrame(*image.GetPublished(), t);
    }
    return health.Report();
}

bool Has(const std::vector<int> &list, int p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

TEST(SensorHealth, CleanModuleRaisesNothingAndNetdFollowsTheNoise) {
    struct Case {
        const char *rateCode;
        double rateHz, seconds, noise;
    };
    for (const Case &c : {Case{"2", 2.0, 40.0, 0.1}, Case{"7", 64.0, 4.0, 0.1}, Case{"4", 8.0, 12.0, 0.3}}) {
        SCOPED_TRACE(c.rateHz);
        TSensorHealth health;
        const TSensorHealthReport r = RunModule({"--scene", "uniform:30", "--noise", std::to_string(c.noise),
                                                 "--set", std::string("5,") + c.rateCode},
                                                c.seconds, health);
        EXPECT_TRUE(r.NoisyPixels.empty()) << r.NoisyPixels.size() << " e.g. " << r.NoisyPixels[0];
        EXPECT_TRUE(r.StuckPixels.empty()) << r.StuckPixels.size();
        EXPECT_TRUE(r.DefectivePixels.empty());
        EXPECT_TRUE(r.OutlierPixels.empty());
        // The module's noise grows with the square root of the rate from its 2 Hz figure.
        const double expectedMk = 1000.0 * c.noise * std::sqrt(c.rateHz / 2.0);
        EXPECT_NEAR(r.NetdMk, expectedMk, 0.2 * expectedMk);
        EXPECT_LT(std::fabs(r.SubpageOffsetMk), 0.2 * expectedMk);
        EXPECT_EQ(r.SetRateHz, c.rateHz);
        EXPECT_NEAR(r.FramesPerSecond, c.rateHz, 0.05 * c.rateHz);
        EXPECT_EQ(r.ResolutionBits, 18);
        EXPECT_FALSE(r.Supply.empty());
        EXPECT_NEAR(r.Supply.back().Vdd, 3.3, 0.01);
        EXPECT_NEAR(r.Supply.back().Ta, 25.0, 0.1);
    }
}

TEST(SensorHealth, InjectedFaultsAreFound) {
    TSensorHealth health;
    const TSensorHealthReport r =
        RunModule({"--scene", "uniform:30", "--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2",
                   "--subpage-offset", "500", "--broken", "100", "--outlier", "200,300"},
                  12.0, health);
    EXPECT_EQ(r.StuckPixels, std::vector<int>{32 * 10 + 20});
    EXPECT_TRUE(Has(r.NoisyPixels, 32 * 5 + 5));
    EXPECT_LE(r.NoisyPixels.size(), 3u);
    EXPECT_NEAR(r.NoiseMk[32 * 5 + 5], 2000.0, 400.0);
    EXPECT_NEAR(r.SubpageOffsetMk, 500.0, 60.0);
    EXPECT_EQ(r.DefectivePixels, std::vector<int>{100});
    EXPECT_EQ(r.OutlierPixels, (std::vector<int>{200, 300}));

    // A noise-free module: nothing moves, so nothing counts as stuck; a noisy pixel
    // still stands out.
    TSensorHealth still;
    const TSensorHealthReport quiet = RunModule(
        {"--scene", "emissive:25,80,0.7", "--noise", "0", "--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2"},
        10.0, still);
    EXPECT_TRUE(quiet.StuckPixels.empty());
    EXPECT_EQ(quiet.NoisyPixels, std::vector<int>{32 * 5 + 5});
}

TEST(SensorHealth, FramesAreTakenOnceAndFilesNotAtAll) {
    TSensorHealth health;
    RunModule({"--scene", "uniform:30"}, 1.0, health);
    const uint64_t frames = health.Report().Frames;
    EXPECT_EQ(frames, 7u);  // a second at 8 Hz, the first frame withheld
    TMLX90640Published file;  // a temperature file's picture: no raw memories
    file.FrameNumber = 999;
    health.AddFrame(file, 2.0);
    EXPECT_EQ(health.Report().Frames, frames);
    health.SetFailedCheckWords(7);
    // Another module (a new calibration, the clock starting again) starts afresh;
    // the link's count stays.
    EXPECT_EQ(RunModule({"--scene", "uniform:30", "--seed", "2"}, 1.0, health).Frames, 7u);
    EXPECT_EQ(health.Report().FailedCheckWords, 7u);
    health.Reset();
    const TSensorHealthReport empty = health.Report();
    EXPECT_EQ(empty.Frames, 0u);
    EXPECT_TRUE(std::isnan(empty.NetdMk));
    EXPECT_TRUE(std::isnan(empty.SubpageOffsetMk));
    EXPECT_EQ(empty.RateCode, -1);
}

}  // namespace
