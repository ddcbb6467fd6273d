// Sensor health on the virtual module's frames, through the sensor image object as
// the window has them: clean modules raise nothing, each injected fault is found.
#include "analysis/SensorHealth.h"

#include "analysis/HealthStream.h"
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
    EXPECT_EQ(frames, 7u);    // a second at 8 Hz, the first frame withheld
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

// The injected faults of the virtual module: a stuck pixel at row 10, column 20 and
// a pixel with 2 °C of noise of its own at row 5, column 5.
constexpr int kStuckPixel = 32 * 10 + 20;
constexpr int kNoisyPixel = 32 * 5 + 5;
// Both are found within this many frames of the stream (13 readings of a pixel's own
// subpage: its first and twelve changes), and from then on nothing else is.
constexpr size_t kFoundWithin = 32;

// Which frames of the stream a reader takes: a window whose tick comes late takes
// only the newest frame and skips the ones before it.
struct TTaking {
    const char *name;
    int period, taken;  // frame k is taken when k % period < taken
};

TEST(SensorHealth, MovingSceneFindsExactlyTheInjectedFaultsHoweverManyFramesAreTaken) {
    const TTaking takings[] = {{"every frame", 1, 1}, {"every other frame", 2, 1}, {"two of three", 3, 2}};
    struct Case {
        const char *rate;  // module parameter 5
        double netdMk;     // the module's noise at that rate
    };
    // The module's default 8 Hz and 16 Hz. (At 4 Hz the room's person moves twice as
    // far between readings and the scene is at the edge of being judged.)
    for (const Case &c : {Case{"4", 200.0}, Case{"5", 283.0}}) {
        const auto stream = RecordHealthStream(
            {"--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2", "--set", std::string("5,") + c.rate}, 48);
        for (const TTaking &taking : takings)
            for (int offset = 0; offset < taking.period; ++offset) {
                SCOPED_TRACE(std::string("rate code ") + c.rate + ", " + taking.name + " from frame " +
                             std::to_string(offset));
                TSensorHealth health;
                for (size_t k = 0; k < stream.size(); ++k) {
                    if (int(k + size_t(offset)) % taking.period < taking.taken)
                        health.AddFrame(*stream[k].Frame, stream[k].Seconds);
                    if (k + 1 < kFoundWithin)
                        continue;
                    const TSensorHealthReport r = health.Report();
                    ASSERT_FALSE(r.SceneMoving) << "frame " << k << ", busy " << r.BusyShare;
                    ASSERT_EQ(r.NoisyPixels, std::vector<int>{kNoisyPixel}) << "frame " << k;
                    ASSERT_EQ(r.StuckPixels, std::vector<int>{kStuckPixel}) << "frame " << k;
                }
                const TSensorHealthReport r = health.Report();
                EXPECT_NEAR(r.NoiseMk[kNoisyPixel], 2000.0, 600.0);
                EXPECT_NEAR(r.NetdMk, c.netdMk, 0.25 * c.netdMk);
                EXPECT_NEAR(r.SubpageOffsetMk, 0.0, 0.5 * c.netdMk);
            }
    }
}

TEST(SensorHealth, StillScenesWithoutFaultsGiveNothing) {
    // (The uniform scene is the clean module's above.)
    for (const char *scene : {"hotspot", "emissive:25,80,0.7", "ramp"}) {
        SCOPED_TRACE(scene);
        const auto stream = RecordHealthStream({"--scene", scene}, 36);
        TSensorHealth health;
        for (const THealthStreamFrame &f : stream)
            health.AddFrame(*f.Frame, f.Seconds);
        const TSensorHealthReport r = health.Report();
        EXPECT_FALSE(r.SceneMoving);
        EXPECT_EQ(r.NoisyPixels.size(), 0u) << "e.g. " << (r.NoisyPixels.empty() ? -1 : r.NoisyPixels[0]);
        EXPECT_EQ(r.StuckPixels.size(), 0u);
        EXPECT_NEAR(r.NetdMk, 200.0, 40.0);  // 0.1 °C at 2 Hz is 0.2 °C at the module's 8 Hz
        const TSensorFigures f = SensorFigures(r);
        EXPECT_EQ(f.NoisyPixels, 0);
        EXPECT_EQ(f.StuckPixels, 0);
        EXPECT_FALSE(f.SceneMoving);
    }
}

TEST(SensorHealth, SceneMovingTooFastIsSaidAndNoNoiseFiguresGiven) {
    struct Case {
        const char *scene, *rate;
    };
    // The room's person walking sixteen or four times as fast, or the room read at
    // 1 Hz: most pixels' neighbourhoods change in many readings.
    for (const Case &c : {Case{"room:16", "4"}, Case{"room:4", "3"}, Case{"room", "1"}}) {
        SCOPED_TRACE(std::string(c.scene) + " at rate code " + c.rate);
        const auto stream = RecordHealthStream({"--scene", c.scene, "--stuck-pixel", "10,20", "--noisy-pixel",
                                                "5,5,2", "--set", std::string("5,") + c.rate},
                                               40);
        TSensorHealth health;
        for (size_t k = 0; k < stream.size(); ++k) {
            health.AddFrame(*stream[k].Frame, stream[k].Seconds);
            if (k + 1 < kFoundWithin)
                continue;
            const TSensorHealthReport r = health.Report();
            ASSERT_TRUE(r.SceneMoving) << "frame " << k << ", busy " << r.BusyShare;
            EXPECT_TRUE(std::isnan(r.NetdMk));
            EXPECT_TRUE(r.NoisyPixels.empty());
            EXPECT_TRUE(
                std::all_of(r.NoiseMk.begin(), r.NoiseMk.end(), [](double v) { return std::isnan(v); }));
            // A reading that never changes while the scene does is still told.
            EXPECT_EQ(r.StuckPixels, std::vector<int>{kStuckPixel});
            const TSensorFigures f = SensorFigures(r);
            EXPECT_TRUE(f.SceneMoving);
            EXPECT_TRUE(std::isnan(f.NetdMk));
            EXPECT_EQ(f.NoisyPixels, -1);
            EXPECT_EQ(f.StuckPixels, 1);
        }
    }
}

}  // namespace
