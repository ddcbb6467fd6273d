// The picture chain's plain C++ kernels (what an arm64 build runs) against the
// SSE2 and wider ones of an x86 build: the same bytes and values for random
// temperatures mixed with not-a-number, infinities, the colour range's own limits
// and grey values on half-integers, over odd lengths and unusual colour ranges.

#include "pipeline/ColorMap.h"
#include "pipeline/PictureKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if KORVALE_SIMD_X86
#include <emmintrin.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct TRange {
    double Lower, Upper;
};

// Colour ranges: ordinary, narrow, reversed, empty, unbounded, not a number,
// one too wide for a double, one whose 255 / range is not normal.
const TRange kRanges[] = {
    {20.0, 40.0},  {-12.5, 80.25},    {0.0, 255.0},  {30.0, 30.0 + 1e-9}, {40.0, 20.0}, {25.0, 25.0},
    {-kInf, 40.0}, {20.0, kInf},      {-kInf, kInf}, {kNaN, 40.0},        {20.0, kNaN}, {-1e308, 1e308},
    {0.0, 1e306},  {-5e-324, 5e-324}, {0.0, 1e-305},  // 255 / range is normal, 2^20 times it is not finite
};

// `n` temperatures for range `r`: a few of every special kind, the rest random
// around and inside the range.
std::vector<double> Temperatures(std::mt19937_64 &rng, const TRange &r, int n) {
    const double lo = std::isfinite(r.Lower) ? r.Lower : -50.0;
    const double hi = std::isfinite(r.Upper) ? r.Upper : 150.0;
    const double span = std::fabs(hi - lo) > 0.0 && std::isfinite(hi - lo) ? hi - lo : 1.0;
    std::uniform_real_distribution<double> around(std::min(lo, hi) - 0.2 * span,
                                                  std::max(lo, hi) + 0.2 * span);
    std::uniform_int_distribution<int> kind(0, 17), grey(0, 255), steps(-3, 3);
    const double negNaN = -kNaN;
    const double payloadNaN = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'1234});
    const double special[] = {kNaN,
                              negNaN,
                              payloadNaN,
                              kInf,
                              -kInf,
                              0.0,
                              -0.0,
                              1e308,
                              -1e308,
                              5e-324,
                              r.Lower,
                              r.Upper,
                              std::nextafter(r.Lower, kInf),
                              std::nextafter(r.Upper, -kInf)};
    std::vector<double> t(static_cast<size_t>(n));
    for (auto &v : t) {
        const int k = kind(rng);
        if (k < 4) {
            v = special[std::uniform_int_distribution<size_t>(0, std::size(special) - 1)(rng)];
        } else if (k < 7) {
            // A grey value on (or next to) a half-integer: where rounding must go to even.
            const double g = grey(rng) + 0.5;
            v = lo + g / 255.0 * (hi - lo);
            if (k == 5)
                v = std::nextafter(v, kInf);
            if (k == 6)
                v = std::nextafter(v, -kInf);
        } else if (k < 9) {
            // A grey value a few 2^-21 from a half-integer: around the finest step
            // the two-lane estimate tells apart from one.
            const double g = grey(rng) + 0.5 + steps(rng) * 0x1p-21;
            v = lo + g / 255.0 * (hi - lo);
        } else {
            v = around(rng);
        }
    }
    return t;
}

TColorTable Table(bool produces) {
    TColorTable table;
    table.Produces = produces;
    for (int g = 0; g < 256; ++g)
        table.Words[g] = static_cast<int32_t>(0x00010203u * static_cast<uint32_t>(g) ^ 0x00A5C3E1u);
    return table;
}

bool SameBits(const double *a, const double *b, size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// The index of the first differing double, or -1: bit for bit (so -0.0 differs
// from 0.0), except that any two not-a-numbers are the same: which operand's
// sign and payload a sum of two of them keeps depends on the order the optimiser
// gives the operands, in either form alike.
long FirstDifference(const std::vector<double> &a, const std::vector<double> &b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]) &&
            !(std::isnan(a[i]) && std::isnan(b[i])))
            return static_cast<long>(i);
    return -1;
}

TEST(PortableKernels, RoundToInt32ConvertsAsTheProcessorDoes) {
    std::mt19937_64 rng(7);
    std::vector<double> values = {0.5,
                                  1.5,
                                  2.5,
                                  -0.5,
                                  -1.5,
                                  254.5,
                                  255.5,
                                  127.5,
                                  -0.0,
                                  0.0,
                                  kNaN,
                                  -kNaN,
                                  kInf,
                                  -kInf,
                                  2147483647.0,
                                  2147483647.4,
                                  2147483647.5,
                                  2147483648.0,
                                  -2147483648.0,
                                  -2147483648.5,
                                  -2147483649.0,
                                  1e300,
                                  -1e300,
                                  5e-324,
                                  4503599627370495.5,
                                  -4503599627370495.5};
    std::uniform_real_distribution<double> wide(-3e9, 3e9), small(-300.0, 300.0);
    for (int i = 0; i < 20000; ++i)
        values.push_back(i % 2 ? wide(rng) : std::round(small(rng) * 2.0) / 2.0);
    for (double v : values)
        ASSERT_EQ(portable::RoundToInt32(v), _mm_cvtsd_si32(_mm_set_sd(v))) << "value " << v;
}

TEST(PortableKernels, GreyValuesAndColoursOfAColumn) {
    std::mt19937_64 rng(11);
    const int lengths[] = {0, 1, 2, 3, 7, 24, 95, 385};
    for (const TRange &r : kRanges)
        for (int rows : lengths)
            for (bool produces : {true, false}) {
                SCOPED_TRACE("range " + std::to_string(r.Lower) + " .. " + std::to_string(r.Upper) + ", " +
                             std::to_string(rows) + " rows, colours " + std::to_string(produces));
                const TColorTable colors = Table(produces);
                const std::vector<double> t = Temperatures(rng, r, rows);
                std::vector<double> greyX(rows + 1, -7.0), greyP(rows + 1, -7.0);
                std::vector<int32_t> colorX(rows + 1, -7), colorP(rows + 1, -7);
                x86::ColourColumn(t.data(), rows, r.Lower, r.Upper, colors, greyX.data(), colorX.data());
                portable::ColourColumn(t.data(), rows, r.Lower, r.Upper, colors, greyP.data(), colorP.data());
                const long at = FirstDifference(greyX, greyP);
                ASSERT_EQ(at, -1) << "temperature " << t[at] << ": " << greyX[at] << " vs " << greyP[at];
                ASSERT_EQ(colorX, colorP);
            }
}

TEST(PortableKernels, PixelRecordsOfAColumnAreTheSameBytes) {
    std::mt19937_64 rng(13);
    const int lengths[] = {1, 2, 5, 24, 96, 383};
    const double steps[] = {0.0, 0.375, kNaN, -kInf};
    for (int rows : lengths)
        for (double step : steps) {
            SCOPED_TRACE(std::to_string(rows) + " rows, step " + std::to_string(step));
            const TRange r{20.0, 40.0};
            const std::vector<double> t = Temperatures(rng, r, rows);
            const std::vector<double> grey = Temperatures(rng, TRange{0.0, 255.0}, rows);
            std::vector<int32_t> color(static_cast<size_t>(rows));
            for (auto &c : color)
                c = static_cast<int32_t>(rng());  // every bit pattern, the top byte too
            // Records over the same garbage, so that padding left alone shows as well as padding written.
            std::vector<TPixel> a(static_cast<size_t>(rows) + 1), b(a.size());
            std::vector<unsigned char> garbage(a.size() * sizeof(TPixel));
            for (auto &g : garbage)
                g = static_cast<unsigned char>(rng());
            std::memcpy(static_cast<void *>(a.data()), garbage.data(), garbage.size());
            std::memcpy(static_cast<void *>(b.data()), garbage.data(), garbage.size());
            const int x = static_cast<int>(rng() % 512);
            x86::WriteColumn(a.data(), x, rows, t.data(), grey.data(), color.data(), step);
            portable::WriteColumn(b.data(), x, rows, t.data(), grey.data(), color.data(), step);
            _mm_sfence();
            ASSERT_EQ(std::memcmp(a.data(), b.data(), garbage.size()), 0);
            EXPECT_EQ(b[rows - 1].Y, rows - 1);
            EXPECT_EQ(b[rows - 1].X, x);
            EXPECT_EQ(b[rows - 1].Color, color[rows - 1]);
            EXPECT_EQ(b[0].ColorG, (color[0] >> 8) & 255);
            EXPECT_TRUE(SameBits(&b[rows - 1].Temperature, &t[rows - 1], 1));
            EXPECT_TRUE(SameBits(&b[0].TemperatureStep, &step, 1));
        }
}

TEST(PortableKernels, EnlargedLinesAreTheSameBits) {
    std::mt19937_64 rng(17);
    const int lengths[] = {2, 3, 4, 5, 6, 9, 24, 32, 33, 96, 128};
    for (int n : lengths)
        for (int times : {0, 2, 3, 4, 5})
            for (int dir : {0, 1})
                for (const TRange &r : {TRange{20.0, 40.0}, TRange{-1e308, 1e308}}) {
                    SCOPED_TRACE(std::to_string(n) + " samples, " + std::to_string(times) + " terms, dir " +
                                 std::to_string(dir));
                    const std::vector<double> s = Temperatures(rng, r, n);
                    std::vector<double> a(4 * static_cast<size_t>(n) + 1, -3.0), b(a);
                    x86::EnlargeLine(s.data(), n, dir, times, a.data());
                    portable::EnlargeLine(s.data(), n, dir, times, b.data());
                    const long at = FirstDifference(a, b);
                    ASSERT_EQ(at, -1) << "value " << at << ": " << a[at] << " vs " << b[at];
                    EXPECT_EQ(b.back(), -3.0);  // nothing past 4n written
                }
}

TEST(PortableKernels, BitmapRowsAreTheSameBytesOnEveryTarget) {
    std::mt19937_64 rng(19);
    const int lengths[] = {1, 2, 4, 5, 8, 9, 13, 63, 64, 65, 129, 512};
    for (TSimdTarget target : AvailableSimdTargets())
        for (const TRange &r : kRanges)
            for (int n : lengths)
                for (bool produces : {true, false}) {
                    SCOPED_TRACE(std::string(SimdTargetName(target)) + ", range " + std::to_string(r.Lower) +
                                 " .. " + std::to_string(r.Upper) + ", " + std::to_string(n) + " pixels");
                    const TColorTable colors = Table(produces);
                    const std::vector<double> t = Temperatures(rng, r, n);
                    // One byte past the row: it must stay as it was.
                    std::vector<uint8_t> a(3 * static_cast<size_t>(n) + 1, 0x5A), b(a);
                    x86::ColourRow(target, t.data(), n, r.Lower, r.Upper, colors, a.data());
                    portable::ColourRow(t.data(), n, r.Lower, r.Upper, colors, b.data());
                    ASSERT_EQ(a, b);
                    EXPECT_EQ(b.back(), 0x5A);
                }
}

}  // namespace
#endif
