// The mapping of a visible picture onto the thermal grid.
#include "fusion/MapVisible.h"

#include "sensor/SimdTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fusion;

// A picture with one bright pixel lands where the transform says, at any output size,
// and a frame of another size than the alignment's is scaled to it first.
TEST(MapVisible, PutsVisiblePixelsWhereTheTransformSays) {
    TAlignment a;
    a.scale = 0.05;
    a.offsetX = 4;
    a.offsetY = 2;
    a.quarterTurns = 0;
    a.fineDegrees = 0;
    a.visibleWidth = 320;
    a.visibleHeight = 240;
    struct TCase {
        int frameW, frameH, outW, outH;
    };
    for (const TCase &c : {TCase{320, 240, 512, 384}, TCase{640, 480, 512, 384}, TCase{320, 240, 128, 96},
                           TCase{160, 120, 256, 192}}) {
        std::vector<unsigned char> frame(c.frameW * c.frameH * 3, 10);
        // A bright block around visible point (200, 100) of the alignment's picture.
        const double fx = double(c.frameW) / 320, fy = double(c.frameH) / 240;
        for (int v = int(95 * fy); v < int(105 * fy); ++v)
            for (int u = int(195 * fx); u < int(205 * fx); ++u)
                for (int ch = 0; ch < 3; ++ch)
                    frame[3 * (v * c.frameW + u) + ch] = 250;
        std::vector<unsigned char> out(c.outW * c.outH * 3), covered(c.outW * c.outH);
        MapVisibleToThermal(frame.data(), c.frameW, c.frameH, c.frameW * 3, a, out.data(), c.outW, c.outH,
                            covered.data());
        double sx = 0, sy = 0, n = 0;
        int coveredCount = 0;
        for (int j = 0; j < c.outH; ++j)
            for (int i = 0; i < c.outW; ++i) {
                const int k = j * c.outW + i;
                coveredCount += covered[k] != 0;
                if (out[3 * k] > 128) {
                    sx += i + 0.5;
                    sy += j + 0.5;
                    ++n;
                }
            }
        ASSERT_GT(n, 0) << c.outW;
        const TPoint expected = VisibleToSensor(a, {200, 100});  // (14, 7)
        EXPECT_NEAR(sx / n * 32 / c.outW, expected.x, 0.5) << c.frameW << " -> " << c.outW;
        EXPECT_NEAR(sy / n * 24 / c.outH, expected.y, 0.5) << c.frameW << " -> " << c.outW;
        // The picture covers sensor x 4..20, y 2..14: a quarter of the field.
        EXPECT_NEAR(double(coveredCount) / (c.outW * c.outH), 16.0 * 12 / (32 * 24), 0.03);
        EXPECT_EQ(out[0], 0);  // the top left corner is outside: black
    }
}

namespace {

// The mapping pixel by pixel, as plainly as it can be written: each output pixel's
// frame point from the affine steps, clamped, sampled bilinearly in 1/256ths.
void MapReference(const std::vector<unsigned char> &rgb, int width, int height, const fusion::TAlignment &a,
                  std::vector<unsigned char> &out, std::vector<unsigned char> &covered, int outWidth,
                  int outHeight) {
    const double fx = double(width) / a.visibleWidth, fy = double(height) / a.visibleHeight;
    auto frameAt = [&](double i, double j) {
        const fusion::TPoint v =
            fusion::SensorToVisible(a, {(i + 0.5) * 32.0 / outWidth, (j + 0.5) * 24.0 / outHeight});
        return fusion::TPoint{v.x * fx - 0.5, v.y * fy - 0.5};
    };
    const fusion::TPoint o = frameAt(0, 0), pi = frameAt(1, 0), pj = frameAt(0, 1);
    out.assign(size_t(outWidth) * outHeight * 3, 0);
    covered.assign(size_t(outWidth) * outHeight, 0);
    for (int j = 0; j < outHeight; ++j)
        for (int i = 0; i < outWidth; ++i) {
            const double u = o.x + i * (pi.x - o.x) + j * (pj.x - o.x);
            const double v = o.y + i * (pi.y - o.y) + j * (pj.y - o.y);
            if (!(u >= -0.5 && v >= -0.5 && u <= width - 0.5 && v <= height - 0.5))
                continue;
            const double uc = std::clamp(u, 0.0, width - 1.0), vc = std::clamp(v, 0.0, height - 1.0);
            const int u0 = std::min(int(uc), width - 1), v0 = std::min(int(vc), height - 1);
            const int u1 = std::min(u0 + 1, width - 1), v1 = std::min(v0 + 1, height - 1);
            const int wu = int((uc - u0) * 256 + 0.5), wv = int((vc - v0) * 256 + 0.5);
            auto at = [&](int x, int y, int ch) { return int(rgb[size_t(y) * width * 3 + 3 * x + ch]); };
            for (int ch = 0; ch < 3; ++ch) {
                const int top = at(u0, v0, ch) * (256 - wu) + at(u1, v0, ch) * wu;
                const int bottom = at(u0, v1, ch) * (256 - wu) + at(u1, v1, ch) * wu;
                out[(size_t(j) * outWidth + i) * 3 + ch] =
                    (unsigned char)((top * (256 - wv) + bottom * wv + 32768) >> 16);
            }
            covered[size_t(j) * outWidth + i] = 255;
        }
}

}  // namespace

namespace {

void MapEveryCase() {
    struct TCase {
        int width, height;  // the frame
        fusion::TAlignment a;
        int outWidth, outHeight;
    };
    const fusion::TAlignment whole = fusion::FitWholeField(64, 48);
    fusion::TAlignment turned = whole;
    turned.fineDegrees = 7.3;
    turned.offsetX = 3.1;
    turned.offsetY = -2.2;
    fusion::TAlignment mirrored = turned;
    mirrored.mirror = true;
    mirrored.quarterTurns = 1;
    mirrored.offsetX = 30.0;
    mirrored.offsetY = 30.0;
    fusion::TAlignment flipped = whole;  // rows along rows, read right to left
    flipped.mirror = true;
    flipped.offsetX = 1.7;
    fusion::TAlignment small = whole;
    small.scale = 0.21;
    small.quarterTurns = 2;
    small.fineDegrees = -44.0;
    small.offsetX = 20;
    small.offsetY = 19;
    fusion::TAlignment huge = whole;
    huge.scale = 3.0;
    huge.offsetX = -40;
    huge.offsetY = -10;
    const std::vector<TCase> cases = {
        {64, 48, whole, 512, 384},    {64, 48, turned, 512, 384},  {64, 48, mirrored, 512, 384},
        {64, 48, small, 160, 120},    {64, 48, huge, 97, 61},      {37, 29, turned, 512, 384},
        {200, 150, mirrored, 33, 25}, {64, 48, turned, 1, 1},      {1, 1, whole, 7, 5},
        {64, 48, whole, 1024, 768},   {64, 48, flipped, 512, 384}, {640, 480, whole, 512, 384},
        {641, 3, flipped, 77, 5},
    };
    for (const TCase &c : cases) {
        std::vector<unsigned char> rgb(size_t(c.width) * c.height * 3);
        for (size_t k = 0; k < rgb.size(); ++k)
            rgb[k] = static_cast<unsigned char>((k * 2654435761u) >> 13);
        std::vector<unsigned char> want, wantCovered;
        MapReference(rgb, c.width, c.height, c.a, want, wantCovered, c.outWidth, c.outHeight);
        std::vector<unsigned char> got(want.size(), 7), gotCovered(wantCovered.size(), 7);
        fusion::MapVisibleToThermal(rgb.data(), c.width, c.height, c.width * 3, c.a, got.data(), c.outWidth,
                                    c.outHeight, gotCovered.data());
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                                 std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight) + " turned " +
                                 std::to_string(c.a.fineDegrees) + " scale " + std::to_string(c.a.scale);
        EXPECT_EQ(got, want) << what;
        EXPECT_EQ(gotCovered, wantCovered) << what;
        EXPECT_GT(std::count(wantCovered.begin(), wantCovered.end(), 255), 0) << what;
        // In the window's 32-bit layout: the same colours as B, G, R, 255 (black 0, 0,
        // 0, 255 where nothing is covered).
        std::vector<unsigned char> want32(want.size() / 3 * 4);
        for (size_t k = 0; k < want.size() / 3; ++k)
            for (int ch = 0; ch < 4; ++ch)
                want32[4 * k + ch] = ch == 3 ? 255 : want[3 * k + 2 - ch];
        std::vector<unsigned char> got32(want32.size(), 7), gotCovered32(wantCovered.size(), 7);
        fusion::MapVisibleToThermal(rgb.data(), c.width, c.height, c.width * 3, c.a, got32.data(), c.outWidth,
                                    c.outHeight, gotCovered32.data(), fusion::TPixelLayout::Bgrx32);
        EXPECT_EQ(got32, want32) << what << " (32-bit)";
        EXPECT_EQ(gotCovered32, wantCovered) << what << " (32-bit)";
    }
}

}  // namespace

// Every byte of the mapping and its coverage, over alignments that turn, mirror, scale
// and shift the frame partly off the field, frames of another size than the
// alignment's, and outputs down to one pixel: as the plain per-pixel mapping gives, on
// every vector width, each frame mapped again with the samples kept from the last.
TEST(MapVisible, GivesTheBytesOfThePlainBilinearMapping) {
    const TSimdTarget before = SimdTarget();
    for (const TSimdTarget target : AvailableSimdTargets()) {
        ForceSimdTarget(target);
        SCOPED_TRACE(SimdTargetName(target));
        MapEveryCase();
    }
    ForceSimdTarget(before);
}
