// The virtual module's sensor faults and its emissive scene, read back through
// the sensor's own temperature maths.
#include "sensor/MLX90640_API.h"
#include "sim/SimCommandLine.h"
#include "sim/SimModule.h"
#include "sim/SimStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sim_test;

namespace {

// Parses the arguments as the simulator's command line would, failing the test on any parse error,
// and turns pacing off before the options are used.
TSimOptions Options(const std::vector<std::string> &args) {
    TSimCommandLine cl;
    std::string error;
    EXPECT_TRUE(ParseSimCommandLine(args, cl, &error)) << error;
    cl.options.pacing = false;
    return cl.options;
}

// The tests below read pixels from words 0 to 767 and the subpage number from word 833.
std::vector<uint16_t> Words(const TBytes &frame) {
    std::vector<uint16_t> w(834);
    for (size_t k = 0; k < 834; ++k)
        w[k] = PayloadWord(frame, k);
    return w;
}

// Temperatures of the frame's subpage (the others stay NaN).
std::vector<double> Decode(const TModuleCore &m, const std::vector<uint16_t> &words, double emissivity) {
    std::vector<double> t(768, NAN);
    // Ambient temperature comes from the same words, so the decode depends only on the frame and
    // the module's calibration parameters.
    const double ta = MLX90640_GetTa(words.data(), m.Params());
    MLX90640_CalculateTo(words.data(), m.Params(), emissivity, ta - 8, t.data());
    return t;
}

TEST(SimSensorFaults, BadValuesAreRefusedWithAMessage) {
    // Each line is wrong in one way: a missing, zero or above-one emissivity, a temperature out of
    // range or not a number, a row or column outside 24 by 32, a wrong count of numbers, a sigma
    // that is zero, negative or not a number, a negative row, an offset too large or NaN, or no
    // value at all.
    const std::vector<std::vector<std::string>> bad = {
        {"--scene", "emissive:25,80"},
        {"--scene", "emissive:25,80,0"},
        {"--scene", "emissive:25,80,1.2"},
        {"--scene", "emissive:25,999,0.7"},
        {"--scene", "emissive:a,80,0.7"},
        {"--stuck-pixel", "24,0"},
        {"--stuck-pixel", "3"},
        {"--stuck-pixel", "1,32"},
        {"--stuck-pixel", "1,2,3"},
        {"--noisy-pixel", "5,5"},
        {"--noisy-pixel", "5,5,0"},
        {"--noisy-pixel", "5,5,-1"},
        {"--noisy-pixel", "-1,5,2"},
        {"--noisy-pixel", "5,5,x"},
        {"--subpage-offset", "20000"},
        {"--subpage-offset", "nan"},
        {"--subpage-offset"},
    };
    for (const auto &args : bad) {
        TSimCommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseSimCommandLine(args, cl, &error)) << args[0] << " " << args.back();
        // Scene errors must name "emissive" rather than "--scene"; every other error must name its
        // option.
        const std::string option = args[0] == "--scene" ? "emissive" : args[0];
        EXPECT_NE(error.find(option), std::string::npos) << error;
    }
    const TSimOptions o = Options({"--stuck-pixel", "10,20", "--stuck-pixel", "0,0", "--noisy-pixel", "5,5,2",
                                   "--subpage-offset", "-250"});
    // A pixel's index is row times 32 plus column: 10,20 gives 340, 0,0 gives 0 and 5,5 gives 165.
    EXPECT_EQ(o.stuckPixels, (std::vector<int>{340, 0}));
    ASSERT_EQ(o.noisyPixels.size(), 1u);
    EXPECT_EQ(o.noisyPixels[0].pixel, 165);
    EXPECT_EQ(o.noisyPixels[0].sigma, 2.0);
    EXPECT_EQ(o.subpageOffsetMk, -250.0);
}

TEST(SimSensorFaults, EmissivePatchReadsItsTemperatureOnlyWithItsEmissivity) {
    TModuleCore m(Options({"--noise", "0", "--scene", "emissive:25,80,0.7"}));
    // Frames at 0 and 0.125 s carry subpages 0 and 1, which word 833 confirms.
    for (int subpage = 0; subpage < 2; ++subpage) {
        const std::vector<uint16_t> w = Words(m.NextFrame(subpage * 0.125, nullptr));
        ASSERT_EQ(w[833], subpage);
        const std::vector<double> at07 = Decode(m, w, 0.7), at1 = Decode(m, w, 1.0),
                                  at095 = Decode(m, w, 0.95);
        int patch = 0, background = 0;
        for (int p = 0; p < 768; ++p) {
            if (std::isnan(at1[p]))
                continue;
            const int row = p / 32, col = p % 32;
            // The patch covers rows 8 to 15 and columns 12 to 19, 64 pixels, half of them in each
            // subpage, so 32 per frame; the other 352 of the subpage's 384 pixels read the 25
            // degree background.
            if (row >= 8 && row <= 15 && col >= 12 && col <= 19) {
                EXPECT_NEAR(at07[p], 80.0, 0.1) << p;
                // Decoded with 0.95 instead of its own 0.7, the patch reads well below its 80
                // degrees.
                EXPECT_LT(at095[p], 70.0) << p;
                ++patch;
            } else {
                EXPECT_NEAR(at1[p], 25.0, 0.1) << p;
                ++background;
            }
        }
        EXPECT_EQ(patch, 32);
        EXPECT_EQ(background, 384 - 32);
    }
}

TEST(SimSensorFaults, StuckPixelKeepsItsFirstReadingWhileOthersMove) {
    TModuleCore m(Options({"--noise", "0.5", "--scene", "uniform:30", "--stuck-pixel", "10,20"}));
    const int stuck = 32 * 10 + 20, neighbour = stuck + 1;
    const std::vector<uint16_t> first = Words(m.NextFrame(0, nullptr));
    int neighbourMoved = 0;
    for (int k = 1; k < 20; ++k) {
        const std::vector<uint16_t> w = Words(m.NextFrame(k * 0.125, nullptr));
        // Raw words are compared, so the stuck pixel must repeat its exact reading, not merely a
        // close temperature.
        EXPECT_EQ(w[stuck], first[stuck]) << k;
        neighbourMoved += w[neighbour] != first[neighbour];
    }
    EXPECT_GT(neighbourMoved, 10);
}

TEST(SimSensorFaults, NoisyPixelHasItsOwnNoise) {
    TModuleCore m(Options({"--noise", "0", "--scene", "uniform:30", "--noisy-pixel", "5,5,2"}));
    const int noisy = 32 * 5 + 5, quiet = 32 * 5 + 7;  // both in subpage 0 of the chess pattern
    double sum = 0, sumSq = 0;
    int n = 0;
    // Only subpage 0 frames are kept, roughly half of the 400, since both pixels are measured
    // there; with the global noise at zero, any spread comes from the noisy pixel alone.
    for (int k = 0; k < 400; ++k) {
        const std::vector<uint16_t> w = Words(m.NextFrame(k * 0.125, nullptr));
        if (w[833] != 0)
            continue;
        const std::vector<double> t = Decode(m, w, 1.0);
        EXPECT_NEAR(t[quiet], 30.0, 0.1);
        sum += t[noisy];
        sumSq += t[noisy] * t[noisy];
        ++n;
    }
    // The spread is the square root of the mean of squares minus the squared mean over the kept
    // frames; a sigma of 2 given on the command line must come back within 0.3.
    const double mean = sum / n, sigma = std::sqrt(sumSq / n - mean * mean);
    EXPECT_NEAR(mean, 30.0, 0.5);
    EXPECT_NEAR(sigma, 2.0, 0.3);
}

TEST(SimSensorFaults, SubpageOffsetWarmsSubpageOne) {
    // An offset of 500 shows up as 0.5 degrees on subpage 1 only, while subpage 0 keeps the
    // scene's 30.
    TModuleCore m(Options({"--noise", "0", "--scene", "uniform:30", "--subpage-offset", "500"}));
    const std::vector<double> t0 = Decode(m, Words(m.NextFrame(0, nullptr)), 1.0);
    const std::vector<double> t1 = Decode(m, Words(m.NextFrame(0.125, nullptr)), 1.0);
    EXPECT_NEAR(t0[0], 30.0, 0.1);   // row 0, column 0: subpage 0
    EXPECT_NEAR(t1[1], 30.5, 0.1);   // row 0, column 1: subpage 1
    EXPECT_NEAR(t1[32], 30.5, 0.1);  // row 1, column 0: subpage 1
}

}  // namespace
