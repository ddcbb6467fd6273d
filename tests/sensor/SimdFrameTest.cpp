// The per-pixel temperatures and image values on every vector target of this
// processor against their one-by-one definition, bit for bit; and the choice of
// target from KORVALE_SIMD.
#include "sensor/MLX90640_API.h"
#include "sensor/MLX90640_FrameMath.h"
#include "sensor/SimdTarget.h"
#include "sim/SyntheticSensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One row of the choice table: the environment value (nullptr when unset), the best target the
// processor runs, the target the choice must give, and the message part.
struct TChoiceCase {
    const char *value;
    TSimdTarget best;
    TSimdTarget want;
    const char *message;  // part of the refusal, or nullptr for none
};

TEST(SimdTargetChoice, EnvironmentValueIsUsedOnlyWhenTheProcessorRunsIt) {
    // Traced cases: unset or empty keeps the best; a known name at or below the best is taken,
    // even in capitals; a name above the best falls back to the best with a refusal; an unknown
    // name, even with a trailing space, keeps the best and lists the valid names.
    const TChoiceCase cases[] = {
        {nullptr, TSimdTarget::Avx512, TSimdTarget::Avx512, nullptr},
        {"", TSimdTarget::Avx2, TSimdTarget::Avx2, nullptr},
        {"baseline", TSimdTarget::Avx512, TSimdTarget::Baseline, nullptr},
        {"sse4", TSimdTarget::Avx512, TSimdTarget::Sse4, nullptr},
        {"AVX2", TSimdTarget::Avx512, TSimdTarget::Avx2, nullptr},
        {"avx512", TSimdTarget::Avx512, TSimdTarget::Avx512, nullptr},
        {"avx512", TSimdTarget::Avx2, TSimdTarget::Avx2, "more than this processor runs; using avx2"},
        {"avx2", TSimdTarget::Baseline, TSimdTarget::Baseline, "using baseline"},
        {"fastest", TSimdTarget::Avx512, TSimdTarget::Avx512, "not one of baseline, sse4, avx2, avx512"},
        {"avx2 ", TSimdTarget::Sse4, TSimdTarget::Sse4, "not one of"},
    };
    for (const TChoiceCase &c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + " on " + SimdTargetName(c.best));
        // Starting from "stale" makes the empty-message cases show that ChooseSimdTarget clears
        // the string rather than leaving it as it was.
        std::string message = "stale";
        EXPECT_EQ(ChooseSimdTarget(c.value, c.best, message), c.want);
        if (c.message) {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("KORVALE_SIMD="), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
    }
}

TEST(SimdTargetChoice, ForcingAboveTheProcessorKeepsTheBest) {
    // The process-wide target is saved here and restored at the end, because ForceSimdTarget
    // changes what later calls use.
    const TSimdTarget before = SimdTarget();
    const std::vector<TSimdTarget> all = AvailableSimdTargets();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), TSimdTarget::Baseline);
    EXPECT_EQ(all.back(), BestSimdTarget());
    // Forcing above the processor is held down to the best target, which is what the call returns;
    // on a processor whose best is Avx512 the two are equal anyway.
    EXPECT_EQ(ForceSimdTarget(TSimdTarget::Avx512), BestSimdTarget());
    EXPECT_EQ(ForceSimdTarget(TSimdTarget::Baseline), TSimdTarget::Baseline);
    EXPECT_EQ(SimdTarget(), TSimdTarget::Baseline);
    ForceSimdTarget(before);
}

// Comparing raw bits makes a not-a-number value match one with the same bits and tells -0.0 from
// +0.0, which == would not.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A calibration record with every field drawn at random, within and beyond what
// real modules hold (zeros and extremes give infinities and not-a-number values).
TParamsMLX90640 RandomParams(std::mt19937 &rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> word(-32768, 32767);
    TParamsMLX90640 p{};
    // Every kind starts from a realistic calibration seeded from rng, so per-pixel arrays are
    // plausible before any are overwritten.
    const std::vector<uint16_t> realistic = RealisticCalibration({{}, {}, static_cast<uint32_t>(rng())});
    MLX90640_ExtractParameters(realistic.data(), p);
    // Each kind is picked with about a third of the rounds.
    const int kind = static_cast<int>(rng() % 3);  // 0 realistic, 1 perturbed, 2 wild
    if (kind >= 1) {
        p.calibrationModeEE = rng() % 2 ? 0x80 : 0;
        p.tgc = unit(rng) * 2.0;
        p.KsTa = unit(rng) * 0.01;
        for (int k = 0; k < 4; ++k)
            p.ksTo[k] = unit(rng) * 0.01;
        p.ct[1] = 0;
        // ct[2] falls in 40..239 and ct[3] adds 0..299 to it, so ct[3] is never below ct[2] and
        // may equal it.
        p.ct[2] = static_cast<int16_t>(40 + rng() % 200);
        p.ct[3] = static_cast<int16_t>(p.ct[2] + rng() % 300);
        for (int k = 0; k < 3; ++k)
            p.ilChessC[k] = unit(rng) * 4.0;
        p.cpAlpha[0] = p.cpAlpha[0] * (1 + unit(rng) * 0.5);
        p.cpAlpha[1] = p.cpAlpha[1] * (1 + unit(rng) * 0.5);
    }
    if (kind == 2) {
        for (int i = 0; i < 768; ++i) {
            // About one pixel in 50 gets a zero alpha, one of the inputs meant to reach the
            // non-finite paths that the final check counts.
            p.alpha[i] = rng() % 50 == 0 ? 0.0 : p.alpha[i] * (1 + unit(rng));
            p.offset[i] = static_cast<int16_t>(word(rng));
            p.kta[i] = unit(rng) * 0.1;
            p.kv[i] = unit(rng) * 2.0;
        }
        // In the wild kind ct[1] spans -99..99, so the order set above no longer need hold.
        p.ct[1] = static_cast<int16_t>(word(rng) % 100);
        // About one record in 20 gets a zero gainEE.
        p.gainEE = static_cast<int16_t>(rng() % 20 == 0 ? 0 : word(rng));
    }
    return p;
}

// A frame of the synthesiser's scene with noise, or of random words.
std::vector<uint16_t> RandomFrame(std::mt19937 &rng, const TParamsMLX90640 &params, bool chess, int subpage) {
    std::vector<double> scene(768);
    std::uniform_real_distribution<double> temp(-30.0, 400.0);
    for (double &t : scene)
        t = temp(rng);
    TFrameConditions conditions;
    conditions.chess = chess;
    conditions.subpage = subpage;
    // The ambient temperature handed to the synthesiser is a whole number from 10 to 49.
    conditions.ta = 10.0 + rng() % 40;
    std::vector<uint16_t> words = TFrameSynthesizer(params).Render(scene.data(), conditions);
    // One frame in three has all 768 pixel words replaced by random words, keeping the
    // synthesiser's words after them.
    if (rng() % 3 == 0)
        for (int p = 0; p < 768; ++p)
            words[p] = static_cast<uint16_t>(rng());
    // The frame ends up exactly 835 words long, with zeros filling any tail the render did not
    // supply.
    words.resize(835, 0);
    return words;
}

TEST(SimdFrame, EveryTargetGivesTheOneByOneValuesBitForBit) {
    std::mt19937 rng(20261213);
    const double emissivities[] = {1.0, 0.95, 0.6, 0.0};
    const TSimdTarget before = SimdTarget();
    int nonFinite = 0, compared = 0;
    // Over 24 rounds chess alternates each round, the subpage every two, emissivity cycles through
    // four values including 0, and tr climbs from -20 to 60.5 in steps of 3.5.
    for (int round = 0; round < 24; ++round) {
        const TParamsMLX90640 params = RandomParams(rng);
        const bool chess = round % 2 == 0;
        const int subpage = (round / 2) % 2;
        const std::vector<uint16_t> frame = RandomFrame(rng, params, chess, subpage);
        const double emissivity = emissivities[round % 4];
        const double tr = -20.0 + round * 3.5;
        std::vector<double> wantTo(768), wantImage(768);
        for (int p = 0; p < 768; ++p)
            wantTo[p] = wantImage[p] = -1000.0 - p;  // the other subpage keeps these
        // The one-by-one reference is computed once per round; each available target is then
        // forced and checked against it.
        mlx90640_frame::CalculateToOneByOne(frame.data(), params, emissivity, tr, wantTo.data());
        mlx90640_frame::GetImageOneByOne(frame.data(), params, wantImage.data());
        for (const TSimdTarget target : AvailableSimdTargets()) {
            SCOPED_TRACE("round " + std::to_string(round) + " on " + SimdTargetName(target));
            ForceSimdTarget(target);
            std::vector<double> gotTo(768), gotImage(768);
            for (int p = 0; p < 768; ++p)
                gotTo[p] = gotImage[p] = -1000.0 - p;
            MLX90640_CalculateTo(frame.data(), params, emissivity, tr, gotTo.data());
            MLX90640_GetImage(frame.data(), params, gotImage.data());
            for (int p = 0; p < 768; ++p) {
                ASSERT_TRUE(SameBits(gotTo[p], wantTo[p]))
                    << "pixel " << p << ": " << gotTo[p] << " want " << wantTo[p];
                ASSERT_TRUE(SameBits(gotImage[p], wantImage[p]))
                    << "pixel " << p << ": " << gotImage[p] << " want " << wantImage[p];
                // Non-finite reference values are counted once per target, so both totals grow
                // with the number of targets.
                nonFinite += !std::isfinite(wantTo[p]);
                ++compared;
            }
        }
    }
    ForceSimdTarget(before);
    // The inputs reach the non-finite paths and plenty of finite ones.
    EXPECT_GT(nonFinite, 0);
    // More than half of all compared values must be finite, so the finite paths are not left
    // mostly untested.
    EXPECT_GT(compared - nonFinite, compared / 2);
}

}  // namespace
