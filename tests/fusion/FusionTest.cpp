// The fusion modes pixel by pixel, on small pictures whose every pixel is known.
#include "fusion/Fusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace fusion;

namespace {

// An 8 by 6 picture gives 48 pixels, few enough to state each one, and leaves interior rows 1 to 4
// where the 3 by 3 edge filter has neighbours above and below.
constexpr int kW = 8, kH = 6;

using TRgb = std::array<int, 3>;

// thermal and visible are RGB24 triples row by row; temps holds one double per pixel at the same
// index k = y * kW + x.
struct TPictures {
    std::vector<uint8_t> thermal, visible;
    std::vector<double> temps;
};

// Thermal: a colour per pixel from its temperature; visible: a flat grey left half and
// a white right half (one vertical edge between columns 3 and 4).
TPictures MakePictures() {
    TPictures p;
    p.thermal.resize(kW * kH * 3);
    p.visible.resize(kW * kH * 3);
    p.temps.resize(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int k = y * kW + x;
            // Pixel (5, 0) is exactly 30, so it is not above a threshold of 30, while (6, 0) at 32
            // is.
            p.temps[k] = 20.0 + 2 * x + y;  // 20..35
            // Red is fixed, green follows the column and blue the row, so each thermal pixel's
            // colour is distinct and a pixel read from the wrong place shows up.
            p.thermal[3 * k] = static_cast<uint8_t>(200);
            p.thermal[3 * k + 1] = static_cast<uint8_t>(10 * x);
            p.thermal[3 * k + 2] = static_cast<uint8_t>(100 + 10 * y);
            // The step from 60 to 255 between columns 3 and 4 is the only change in the visible
            // picture, so it gives the only edges.
            const uint8_t v = x < 4 ? 60 : 255;
            p.visible[3 * k] = p.visible[3 * k + 1] = p.visible[3 * k + 2] = v;
        }
    return p;
}

// Only valid for pictures kW pixels wide in three bytes a pixel.
TRgb At(const std::vector<uint8_t> &pic, int x, int y) {
    const int k = 3 * (y * kW + x);
    return {pic[k], pic[k + 1], pic[k + 2]};
}

// Weights in 1/256ths with +128 rounding: w256 0 gives a, 256 gives b. For example, a 60, b 200
// and weight 128 give (7680 + 25600 + 128) >> 8 = 130.
TRgb Mix(TRgb a, TRgb b, int w256) {
    TRgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = (a[c] * (256 - w256) + b[c] * w256 + 128) >> 8;
    return out;
}

}  // namespace

// One row per mode and setting: the expected colour of every pixel, computed from the
// inputs by the rule the mode promises.
TEST(Fusion, EveryModesPixelsFollowItsRule) {
    const TPictures p = MakePictures();
    struct TCase {
        const char *name;
        TFusionSettings settings;
        std::function<TRgb(int x, int y)> expected;
    };
    auto thermal = [&](int x, int y) { return At(p.thermal, x, y); };
    auto visible = [&](int x, int y) { return At(p.visible, x, y); };
    // Builds Blend settings with the given opacity and every other field at its default.
    auto blend = [&](int pct) {
        TFusionSettings s;
        s.mode = TFusionMode::Blend;
        s.opacityPercent = pct;
        return s;
    };
    // Full opacity under the Above mask: a pixel hotter than 30 takes the thermal colour outright,
    // and any other pixel keeps the visible one.
    TFusionSettings above = blend(100);
    above.mask = TBlendMask::Above;
    above.threshold = 30;
    // Half opacity under the Below mask: only pixels colder than 25 are mixed.
    TFusionSettings below = blend(50);
    below.mask = TBlendMask::Below;
    below.threshold = 25;
    TFusionSettings pip;
    pip.mode = TFusionMode::PictureInPicture;
    // The expected function shows the whole thermal picture shrunk to 4 by 3 in the bottom right.
    // Each inset pixel takes the second pixel of a 2 by 2 block, so output (4, 3) shows thermal
    // (1, 1).
    pip.inset = {4, 3, 4, 3};  // bottom right quarter, half size
    TFusionSettings pipReverse = pip;
    pipReverse.thermalInset = false;
    // Only output columns 0 and 1 of the inset lie on the picture. Output column 0 shows visible
    // column 2 * (0 + 2) + 1 = 5.
    pipReverse.inset = {-2, 0, 4, 3};  // clipped at the left edge
    TFusionSettings edges;
    edges.mode = TFusionMode::Edges;
    edges.edgeStrengthPercent = 100;
    edges.edgeLimit = 400;
    // Default settings are expected to give the thermal picture unchanged.
    TFusionSettings thermalMode;
    TFusionSettings visibleMode;
    visibleMode.mode = TFusionMode::Visible;
    // Sobel across the grey step 60 -> 255 between columns 3 and 4: |Gx| = 4 * 195 = 780
    // on both columns, above the limit: full strength, 192 of 256.
    auto edgeWeight = [&](int x, int y) { return (y > 0 && y < kH - 1 && (x == 3 || x == 4)) ? 192 : 0; };

    // Opacity maps to 1/256ths as (pct * 256 + 50) / 100, so 50 % is 128 and 30 % is 77. An edge
    // pixel darkened by weight 192 keeps a quarter: red 200 becomes (200 * 64 + 128) >> 8 = 50.
    const std::vector<TCase> cases = {
        {"thermal", thermalMode, thermal},
        {"visible", visibleMode, visible},
        {"blend 0 %", blend(0), visible},
        {"blend 100 %", blend(100), thermal},
        {"blend 50 %", blend(50), [&](int x, int y) { return Mix(visible(x, y), thermal(x, y), 128); }},
        {"blend 30 %", blend(30), [&](int x, int y) { return Mix(visible(x, y), thermal(x, y), 77); }},
        {"colour only above 30", above,
         [&](int x, int y) { return p.temps[y * kW + x] > 30 ? thermal(x, y) : visible(x, y); }},
        {"colour only below 25", below,
         [&](int x, int y) {
             return p.temps[y * kW + x] < 25 ? Mix(visible(x, y), thermal(x, y), 128) : visible(x, y);
         }},
        {"thermal inset", pip,
         [&](int x, int y) {
             if (x >= 4 && y >= 3)
                 return thermal(2 * (x - 4) + 1, 2 * (y - 3) + 1);
             return visible(x, y);
         }},
        {"visible inset, clipped", pipReverse,
         [&](int x, int y) {
             if (x < 2 && y < 3)
                 return visible(2 * (x + 2) + 1, 2 * y + 1);
             return thermal(x, y);
         }},
        {"edges", edges,
         [&](int x, int y) {
             return Mix(thermal(x, y), TRgb{0, 0, 0}, edgeWeight(x, y));
         }},
    };
    TFuser fuser;
    for (const TCase &c : cases) {
        // The 7 prefill makes any pixel that Fuse leaves unwritten fail the comparison.
        std::vector<uint8_t> out(kW * kH * 3, 7);
        TFusionInput in{p.thermal.data(), p.visible.data(), p.temps.data(), kW, kH};
        std::string error;
        // ASSERT stops at the first failing case, so later cases are not run after a failure.
        ASSERT_TRUE(fuser.Fuse(in, c.settings, out.data(), &error)) << c.name << ": " << error;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(At(out, x, y), c.expected(x, y)) << c.name << " at " << x << "," << y;
    }
}

// The edges keep the thermal colour's hue: a darkened pixel keeps its channels' ratios
// (within rounding) and never turns black, even at full strength.
TEST(Fusion, EdgesDarkenWithoutChangingTheColour) {
    const TPictures p = MakePictures();
    TFusionSettings s;
    s.mode = TFusionMode::Edges;
    s.edgeStrengthPercent = 100;
    // With a limit of 1, any nonzero gradient reaches the limit, so every edge pixel gets the full
    // strength.
    s.edgeLimit = 1;
    std::vector<uint8_t> out(kW * kH * 3);
    TFuser fuser;
    ASSERT_TRUE(fuser.Fuse({p.thermal.data(), p.visible.data(), nullptr, kW, kH}, s, out.data()));
    // Pixel (3, 2) lies on the step and in an interior row, so it is an edge pixel; its thermal
    // colour is 200, 30, 120.
    const TRgb before = At(p.thermal, 3, 2), after = At(out, 3, 2);
    EXPECT_LT(after[0], before[0]);
    // Full strength keeps 64/256 of each channel, 200 * 64 / 256 = 50; the minus 1 leaves room for
    // rounding.
    EXPECT_GE(after[0], before[0] / 4 - 1);
    // The blue-to-red ratio is 0.6 before; darkening scales every channel alike, so the ratio
    // holds.
    EXPECT_NEAR(double(after[2]) / after[0], double(before[2]) / before[0], 0.05);
    // A weaker strength darkens less.
    s.edgeStrengthPercent = 30;
    std::vector<uint8_t> weaker(out.size());
    ASSERT_TRUE(fuser.Fuse({p.thermal.data(), p.visible.data(), nullptr, kW, kH}, s, weaker.data()));
    EXPECT_GT(At(weaker, 3, 2)[0], after[0]);
    EXPECT_LT(At(weaker, 3, 2)[0], before[0]);
}

// Fusion only reads the temperatures and the pictures, whatever the mode; without a
// visible picture (the camera gone) every mode shows the thermal picture.
TEST(Fusion, ReadsTemperaturesOnlyAndFallsBackToThermal) {
    TPictures p = MakePictures();
    // Pixel (5, 0) would be 30, above the threshold of 25 used below; NaN stands for a missing
    // reading there.
    p.temps[5] = std::nan("");
    const TPictures before = p;
    TFuser fuser;
    for (TFusionMode mode : {TFusionMode::Thermal, TFusionMode::Visible, TFusionMode::Blend,
                             TFusionMode::PictureInPicture, TFusionMode::Edges}) {
        TFusionSettings s;
        s.mode = mode;
        s.mask = TBlendMask::Above;
        s.threshold = 25;
        s.inset = {1, 1, 3, 3};
        std::vector<uint8_t> out(kW * kH * 3);
        ASSERT_TRUE(fuser.Fuse({p.thermal.data(), p.visible.data(), p.temps.data(), kW, kH}, s, out.data()));
        // memcmp is used because a NaN compares unequal to itself, so a vector comparison would
        // fail even if nothing were written.
        ASSERT_EQ(0, std::memcmp(p.temps.data(), before.temps.data(), p.temps.size() * sizeof(double)));
        EXPECT_EQ(p.thermal, before.thermal);
        EXPECT_EQ(p.visible, before.visible);
        if (mode == TFusionMode::Blend) {
            EXPECT_EQ(At(out, 5, 0), At(p.visible, 5, 0)) << "a pixel without a reading gets no colour";
        }
        // With no visible picture, every mode and setting is expected to reproduce the thermal
        // bytes exactly.
        ASSERT_TRUE(fuser.Fuse({p.thermal.data(), nullptr, p.temps.data(), kW, kH}, s, out.data()));
        EXPECT_EQ(out, p.thermal) << static_cast<int>(mode);
    }
}

TEST(Fusion, RefusesSettingsOutOfRange) {
    const TPictures p = MakePictures();
    // The 9 prefill and its copy check that a refused call writes no output.
    std::vector<uint8_t> out(kW * kH * 3, 9);
    const std::vector<uint8_t> untouched = out;
    TFuser fuser;
    const TFusionInput in{p.thermal.data(), p.visible.data(), nullptr, kW, kH};
    // Five default settings, each with exactly one field moved out of range.
    std::vector<TFusionSettings> bad(5);
    bad[0].opacityPercent = 101;
    bad[1].opacityPercent = -1;
    bad[2].edgeStrengthPercent = 120;
    bad[3].edgeLimit = 0;
    // 9 is cast to the enum without being one of its named values.
    bad[4].mode = static_cast<TFusionMode>(9);
    for (const TFusionSettings &s : bad) {
        std::string error;
        EXPECT_FALSE(fuser.Fuse(in, s, out.data(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out, untouched);
    }
    std::string error;
    // A missing thermal picture is refused even with default settings.
    EXPECT_FALSE(fuser.Fuse({nullptr, p.visible.data(), nullptr, kW, kH}, {}, out.data(), &error));
}

// At a picture's size (odd, so every vector width has a tail), on noise: Blend, masked
// Blend and Edges give the bytes of their rules computed pixel by pixel, whatever
// vector width the machine runs them at.
TEST(Fusion, LargePicturesGiveTheBytesOfTheRules) {
    // Odd sizes leave a remainder after any whole number of vector lanes.
    constexpr int w = 517, h = 389;
    std::vector<uint8_t> thermal(w * h * 3), visible(w * h * 3), out(w * h * 3);
    std::vector<double> temps(w * h);
    uint32_t seed = 12345;
    // A 32-bit linear congruential step wrapping modulo 2^32; only its top bits are used below.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t k = 0; k < thermal.size(); ++k) {
        thermal[k] = uint8_t(next() >> 24);
        // Visible: smooth stripes with noise, so that edges of every strength occur.
        visible[k] = uint8_t(
            std::clamp(int(128 + 100 * std::sin(double(k / 3 % w) / 9.0)) + int(next() >> 27) - 16, 0, 255));
    }
    for (double &t : temps)
        t = 20 + (next() >> 24) / 25.0;
    auto grey = [&](int x, int y) {
        const uint8_t *p = &visible[3 * (size_t(y) * w + x)];
        // The weights add to 256, so this is a weighted grey in 1/256ths, rounded.
        return (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
    };
    TFuser fuser;
    const TFusionInput in{thermal.data(), visible.data(), temps.data(), w, h};
    for (int limit : {1, 160, 2040}) {
        TFusionSettings s;
        s.mode = TFusionMode::Edges;
        s.edgeStrengthPercent = 70;
        s.edgeLimit = limit;
        ASSERT_TRUE(fuser.Fuse(in, s, out.data()));
        // 70 % of the full weight 192: (13440 + 50) / 100 = 134.
        const int strength = (70 * 192 + 50) / 100;
        int shift = 0;
        // This picks the shift that puts limit << shift in 16384 to 32767. A limit of 1 gets 14
        // (16384), 160 gets 7 (20480) and 2040 gets 4 (32640).
        while ((limit << (shift + 1)) < 32768)
            ++shift;
        const int64_t top = int64_t(limit) << shift;
        // The rounded-up reciprocal in 1/65536ths; for a limit of 160 it is (134 * 65536 + 20479)
        // / 20480 = 429.
        const uint32_t recip = uint32_t(((int64_t(strength) << 16) + top - 1) / top);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int weight = 0;
                // Border pixels lack a full neighbourhood, get weight 0 and keep their thermal
                // bytes.
                if (y > 0 && y < h - 1 && x > 0 && x < w - 1) {
                    const int gx = (grey(x + 1, y - 1) + 2 * grey(x + 1, y) + grey(x + 1, y + 1)) -
                                   (grey(x - 1, y - 1) + 2 * grey(x - 1, y) + grey(x - 1, y + 1));
                    const int gy = (grey(x - 1, y + 1) + 2 * grey(x, y + 1) + grey(x + 1, y + 1)) -
                                   (grey(x - 1, y - 1) + 2 * grey(x, y - 1) + grey(x + 1, y - 1));
                    // The gradient is |gx| + |gy|, capped at the limit.
                    const int e = std::min(std::abs(gx) + std::abs(gy), limit);
                    // At the cap (e = 160) the weight is 20480 * 429 >> 16 = 134, the full
                    // strength. At e = 80 it is 10240 * 429 >> 16 = 67.
                    weight = int((uint32_t(e << shift) * recip) >> 16);
                }
                for (int c = 0; c < 3; ++c) {
                    const size_t k = 3 * (size_t(y) * w + x) + c;
                    // Edges darken the thermal colour towards black; the visible bytes affect only
                    // the weight.
                    ASSERT_EQ(int(out[k]), (thermal[k] * (256 - weight) + 128) >> 8)
                        << "edges, limit " << limit << ", at " << x << "," << y;
                }
            }
    }
    for (TBlendMask mask : {TBlendMask::Everywhere, TBlendMask::Above}) {
        TFusionSettings s;
        s.mode = TFusionMode::Blend;
        s.opacityPercent = 37;
        s.mask = mask;
        s.threshold = 25;
        ASSERT_TRUE(fuser.Fuse(in, s, out.data()));
        // 37 % becomes (9472 + 50) / 100 = 95 in 1/256ths.
        const int alpha = (37 * 256 + 50) / 100;
        for (size_t k = 0; k < out.size(); ++k) {
            // k / 3 turns a byte index into its pixel's temperature index.
            const bool coloured = mask == TBlendMask::Everywhere || temps[k / 3] > 25;
            const int want =
                coloured ? (visible[k] * (256 - alpha) + thermal[k] * alpha + 128) >> 8 : visible[k];
            ASSERT_EQ(int(out[k]), want) << "blend at byte " << k;
        }
    }
}

// Every mode in the window's 32-bit layout (B, G, R, 255), out of place and in place
// on the thermal picture: the colours of the RGB24 fusion, the fourth byte 255.
TEST(Fusion, ThirtyTwoBitPixelsInPlaceGiveTheColoursOfRgb24) {
    constexpr int w = 131, h = 37;
    std::vector<uint8_t> thermal(w * h * 3), visible(w * h * 3);
    std::vector<double> temps(w * h);
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (size_t k = 0; k < thermal.size(); ++k) {
        thermal[k] = uint8_t(next() >> 24);
        visible[k] = uint8_t(
            std::clamp(int(128 + 90 * std::sin(double(k / 3 % w) / 5.0)) + int(next() >> 28), 0, 255));
    }
    for (double &t : temps)
        t = 20 + (next() >> 24) / 25.0;
    // This reverses each RGB triple into B, G, R order and appends 255. Byte c of the output takes
    // rgb[2 - c].
    auto toBgrx = [](const std::vector<uint8_t> &rgb) {
        std::vector<uint8_t> out(rgb.size() / 3 * 4);
        for (size_t k = 0; k < rgb.size() / 3; ++k)
            for (int c = 0; c < 4; ++c)
                out[4 * k + c] = c == 3 ? 255 : rgb[3 * k + 2 - c];
        return out;
    };
    const std::vector<uint8_t> thermal32 = toBgrx(thermal), visible32 = toBgrx(visible);
    struct TCase {
        const char *what;
        TFusionMode mode;
        // Cases that omit trailing fields take these defaults through aggregate initialisation.
        TBlendMask mask = TBlendMask::Everywhere;
        bool thermalInset = true;
        int edgeLimit = 160;
    };
    const TCase cases[] = {
        {"thermal", TFusionMode::Thermal},
        {"visible", TFusionMode::Visible},
        {"blend", TFusionMode::Blend},
        {"blend above", TFusionMode::Blend, TBlendMask::Above},
        {"blend below", TFusionMode::Blend, TBlendMask::Below},
        {"thermal inset", TFusionMode::PictureInPicture, TBlendMask::Everywhere, true},
        {"visible inset", TFusionMode::PictureInPicture, TBlendMask::Everywhere, false},
        {"edges", TFusionMode::Edges},
        {"edges, limit 1", TFusionMode::Edges, TBlendMask::Everywhere, true, 1},
    };
    TFuser fuser;
    for (const TCase &c : cases) {
        TFusionSettings s;
        s.mode = c.mode;
        s.opacityPercent = 58;
        s.mask = c.mask;
        s.threshold = 24;
        s.thermalInset = c.thermalInset;
        s.inset = {w / 2, h / 3, w / 3 + 20, h / 2 + 9};  // reaches past the right edge
        s.edgeStrengthPercent = 90;
        s.edgeLimit = c.edgeLimit;
        std::vector<uint8_t> want(w * h * 3);
        // The RGB24 fusion of the same data is the reference that each 32-bit run must match after
        // conversion.
        ASSERT_TRUE(fuser.Fuse({thermal.data(), visible.data(), temps.data(), w, h}, s, want.data()))
            << c.what;
        const std::vector<uint8_t> want32 = toBgrx(want);
        TFusionInput in{thermal32.data(), visible32.data(), temps.data(), w, h};
        in.layout = TPixelLayout::Bgrx32;
        // The 7 prefill also catches a fourth byte that is left unwritten.
        std::vector<uint8_t> apart(want32.size(), 7);
        ASSERT_TRUE(fuser.Fuse(in, s, apart.data())) << c.what;
        EXPECT_EQ(apart, want32) << c.what << ", out of place";
        std::vector<uint8_t> inPlace = thermal32;
        // The thermal input and the output are the same buffer, so the result must not depend on
        // thermal pixels that were already overwritten.
        in.thermal = inPlace.data();
        ASSERT_TRUE(fuser.Fuse(in, s, inPlace.data())) << c.what;
        EXPECT_EQ(inPlace, want32) << c.what << ", in place";
        // In place in a wider image (as the service's picture beside its legend): the
        // pixels right of the picture stay as they were.
        constexpr int kPad = 12;
        // Each row is 4 * w bytes of pixels followed by 12 bytes of 0xA5 that must survive.
        std::vector<uint8_t> wide(size_t(4 * w + kPad) * h, 0xA5);
        for (int y = 0; y < h; ++y)
            std::memcpy(&wide[size_t(y) * (4 * w + kPad)], &thermal32[size_t(y) * 4 * w], 4 * w);
        in.thermal = wide.data();
        // rowBytes is the distance between row starts, larger than the pixels' own width here.
        in.rowBytes = 4 * w + kPad;
        ASSERT_TRUE(fuser.Fuse(in, s, wide.data())) << c.what;
        for (int y = 0; y < h; ++y) {
            const uint8_t *row = &wide[size_t(y) * (4 * w + kPad)];
            ASSERT_TRUE(std::equal(row, row + 4 * w, &want32[size_t(y) * 4 * w]))
                << c.what << ", wide, row " << y;
            ASSERT_TRUE(std::all_of(row + 4 * w, row + 4 * w + kPad, [](uint8_t b) { return b == 0xA5; }))
                << c.what << ", wide, row " << y;
        }
    }
    std::vector<uint8_t> out(w * h * 4);
    TFusionInput narrow{thermal32.data(), visible32.data(), nullptr, w, h};
    narrow.layout = TPixelLayout::Bgrx32;
    // One byte short of a row's 4 * w pixel bytes, so the input is refused with the exact message
    // below.
    narrow.rowBytes = 4 * w - 1;
    std::string error;
    EXPECT_FALSE(fuser.Fuse(narrow, {}, out.data(), &error));
    EXPECT_EQ(error, "a row of the thermal picture is shorter than its pixels");
}
