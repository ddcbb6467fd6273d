// Supply voltage, ambient temperature, object temperatures and image values of
// one frame memory.
#include "sensor/MLX90640_API.h"
#include "sensor/MLX90640_Bits.h"
#include "sensor/MLX90640_FrameMath.h"
#include "sensor/SimdTarget.h"

#include <cstring>

using mlx90640_bits::Pow2;
using namespace mlx90640_frame;

// The RAM resolution in bits 10 and 11 of word 832 is scaled to the calibration resolution:
// resolutionEE 2 and resolutionRAM 3 give a factor of 4 / 8 = 0.5 on the signed word 810, before
// vdd25 and kVdd turn it into a value around 3.3.
double MLX90640_GetVdd(const uint16_t *frameData, const TParamsMLX90640 &params) {
    const double vdd = SignedWord(frameData[810]);
    const int resolutionRAM = (frameData[832] & 0x0C00) >> 10;
    const double resolutionCorrection = Pow2(params.resolutionEE) / Pow2(resolutionRAM);
    return (resolutionCorrection * vdd - params.vdd25) / params.kVdd + 3.3;
}

double MLX90640_GetTa(const uint16_t *frameData, const TParamsMLX90640 &params) {
    const double vdd = MLX90640_GetVdd(frameData, params);
    const double ptat = SignedWord(frameData[800]);
    double ptatArt = SignedWord(frameData[768]);
    // The signed words 800 and 768 form the ratio ptat / (ptat * alphaPTAT + word 768), scaled by
    // 2^18. That ratio is then corrected for the supply's distance from 3.3 and turned into
    // degrees around 25.
    ptatArt = ptat / (ptat * params.alphaPTAT + ptatArt) * Pow2(18);
    double ta = ptatArt / (1 + params.KvPTAT * (vdd - 3.3)) - params.vPTAT25;
    return ta / params.KtPTAT + 25;
}

namespace mlx90640_frame {

// Gathers what is the same for all pixels of one frame, so the per-pixel code of both the vector
// and scalar paths reads these values instead of recomputing them. Both paths get their constants
// here, which their bit-for-bit agreement needs.
TFrameConstants FrameConstants(const uint16_t *frameData, const TParamsMLX90640 &params, double emissivity,
                               double tr, bool withTemperatures) {
    TFrameConstants c;
    c.subPage = frameData[833];
    c.mode = FrameMode(frameData);
    c.vdd = MLX90640_GetVdd(frameData, params);
    c.ta = MLX90640_GetTa(frameData, params);
    c.ktaFactor = c.ta - 25;
    c.kvFactor = c.vdd - 3.3;

    // Without temperatures, taTr and alphaCorrR keep their zero defaults; only the temperature
    // steps read them.
    if (withTemperatures) {
        const double taK = c.ta + 273.15;
        const double trK = tr + 273.15;
        const double ta4 = taK * taK * taK * taK;
        const double tr4 = trK * trK * trK * trK;
        // The fourth powers mix the reflected and ambient temperatures by emissivity: with
        // emissivity 1 the reflected terms cancel and taTr is ta4 alone.
        c.taTr = tr4 - (tr4 - ta4) / emissivity;

        // The range factors chain: range 1 is the reference 1, range 0 divides by 1 + ksTo[0] *
        // 40, range 2 multiplies by 1 + ksTo[2] * ct[2], and range 3 multiplies range 2's factor
        // by the step from ct[2] to ct[3].
        c.alphaCorrR[0] = 1 / (1 + params.ksTo[0] * 40);
        c.alphaCorrR[1] = 1;
        c.alphaCorrR[2] = 1 + params.ksTo[2] * params.ct[2];
        c.alphaCorrR[3] = c.alphaCorrR[2] * (1 + params.ksTo[3] * (params.ct[3] - params.ct[2]));
    }

    // Word 778 scales every signal of the frame, the compensation pixel words 776 and 808
    // included.
    c.gain = params.gainEE / SignedWord(frameData[778]);
    c.irDataCP[0] = SignedWord(frameData[776]) * c.gain;
    c.irDataCP[1] = SignedWord(frameData[808]) * c.gain;

    const double F = (1 + params.cpKta * (c.ta - 25)) * (1 + params.cpKv * (c.vdd - 3.3));
    c.irDataCP[0] = c.irDataCP[0] - params.cpOffset[0] * F;
    // The second compensation pixel also takes ilChessC[0] when the frame's reading pattern
    // differs from the calibration's.
    if (c.mode == params.calibrationModeEE)
        c.irDataCP[1] = c.irDataCP[1] - params.cpOffset[1] * F;
    else
        c.irDataCP[1] = c.irDataCP[1] - (params.cpOffset[1] + params.ilChessC[0]) * F;
    return c;
}

}  // namespace mlx90640_frame

namespace {

// The pixel patterns as lane-loadable tables: which subpage pixel p belongs to in
// each reading pattern, and the interleave terms 2 * IlPattern(p) - 1 and
// ConversionPattern(p) as doubles.
struct TPixelPatterns {
    // Held as 64-bit integers, so that kN consecutive entries can be copied straight into a lane
    // mask and compared with the subpage word.
    int64_t Interleaved[768];
    int64_t Chess[768];
    double IlSign[768];
    double Conversion[768];
    TPixelPatterns() {
        for (int p = 0; p < 768; ++p) {
            Interleaved[p] = IlPattern(p);
            Chess[p] = ChessPattern(p);
            IlSign[p] = 2 * IlPattern(p) - 1;
            Conversion[p] = ConversionPattern(p);
        }
    }
};

const TPixelPatterns &Patterns() {
    // Built on the first call; C++ runs this initialisation only once, even when several threads
    // reach it together.
    static const TPixelPatterns patterns;
    return patterns;
}

// FourthRoot lane by lane. This file is built without errno for the square root
// (it is never read), so the compiler turns the loop into one sqrtpd, the
// correctly rounded square root of every lane, as std::sqrt gives it.
template <class V>
KORVALE_INLINE V FourthRootOf(V x) {
    for (int k = 0; k < kWidth<V>; ++k)
        x[k] = __builtin_sqrt(__builtin_sqrt(x[k]));
    return x;
}

// r0 where below1, else r1 where below2, else r2 where below3, else r3.
template <class V>
KORVALE_INLINE V PickRange(TBitsOf<V> below1, TBitsOf<V> below2, TBitsOf<V> below3, double r0, double r1,
                           double r2, double r3) {
    // Each lane picks independently: a lane with below1 set takes r0, whatever below2 and below3
    // hold.
    return below1 ? Broadcast<V>(r0)
                  : (below2 ? Broadcast<V>(r1) : (below3 ? Broadcast<V>(r2) : Broadcast<V>(r3)));
}

// kWidth<V> words from p as doubles.
template <class V, class Word>
KORVALE_INLINE V WordsOf(const Word *p) {
    V v;
    // Converting element by element gives the same value as SignedWord: an int16_t word 0xFFFF
    // reads -1 both ways.
    for (int k = 0; k < kWidth<V>; ++k)
        v[k] = p[k];
    return v;
}

// The per-pixel steps of MLX90640_CalculateTo (Temperatures) or MLX90640_GetImage
// on kWidth<V> pixels at a time, lane by lane the same operations in the same
// order as PixelSignal, AlphaCompensated and ObjectTemperature, so every result is
// theirs bit for bit. All 768 pixels are computed and only those of the frame's
// subpage are stored.
template <class V, bool Temperatures>
KORVALE_INLINE void FrameLanes(const uint16_t *frameData, const TParamsMLX90640 &params,
                               const TFrameConstants &c, double emissivity, uint16_t subPageWord,
                               double *resultArr) {
    using TBits = TBitsOf<V>;
    constexpr int kN = kWidth<V>;
    const TPixelPatterns &patterns = Patterns();
    // The same choice as InSubpage: mode 0 reads the interleaved pattern, and any other mode reads
    // the chess pattern.
    const int64_t *member = c.mode == 0 ? patterns.Interleaved : patterns.Chess;
    TBits subPage;
    for (int k = 0; k < kN; ++k)
        subPage[k] = subPageWord;
    // The same test as in PixelSignal, made once for the frame instead of once per pixel.
    const bool interleave = c.mode != params.calibrationModeEE;
    const V gain = Broadcast<V>(c.gain);
    const V ktaFactor = Broadcast<V>(c.ktaFactor);
    const V kvFactor = Broadcast<V>(c.kvFactor);
    const V one = Broadcast<V>(1.0);
    const V c1 = Broadcast<V>(params.ilChessC[1]);
    const V c2 = Broadcast<V>(params.ilChessC[2]);
    // tgc times the compensation value is formed first, as in PixelSignal, so subtracting it
    // rounds the same way.
    const V cp = Broadcast<V>(params.tgc * c.irDataCP[c.subPage]);
    const V cpAlpha = Broadcast<V>(params.tgc * params.cpAlpha[c.subPage]);
    const V ksTaFactor = Broadcast<V>(1 + params.KsTa * c.ktaFactor);
    // 768 divides by 2, 4 and 8, so every lane width covers the frame with no pixels left over.
    for (int p = 0; p < 768; p += kN) {
        V irData = WordsOf<V>(reinterpret_cast<const int16_t *>(frameData + p)) * gain;
        // The factors multiply left to right as in PixelSignal; regrouping them would change the
        // last bits.
        irData = irData - WordsOf<V>(params.offset + p) * (one + Load<V>(params.kta + p) * ktaFactor) *
                              (one + Load<V>(params.kv + p) * kvFactor);
        if (interleave)
            irData = irData + c2 * Load<V>(patterns.IlSign + p) - c1 * Load<V>(patterns.Conversion + p);
        if (Temperatures)
            irData = irData / Broadcast<V>(emissivity);
        irData = irData - cp;
        const V alpha = (Load<V>(params.alpha + p) - cpAlpha) * ksTaFactor;

        V result;
        if (Temperatures) {
            const V taTr = Broadcast<V>(c.taTr);
            V Sx = alpha * alpha * alpha * (irData + alpha * taTr);
            Sx = FourthRootOf(Sx) * Broadcast<V>(params.ksTo[1]);
            const V kelvin = Broadcast<V>(273.15);
            V Too = FourthRootOf(irData / (alpha * Broadcast<V>(1 - params.ksTo[1] * 273.15) + Sx) + taTr) -
                    kelvin;
            // The range: 0 below ct[1], 1 below ct[2], 2 below ct[3], else (also
            // for a Too that is not a number) 3.
            const TBits below1 = Too < Broadcast<V>(params.ct[1]);
            const TBits below2 = Too < Broadcast<V>(params.ct[2]);
            const TBits below3 = Too < Broadcast<V>(params.ct[3]);
            const V corr = PickRange<V>(below1, below2, below3, c.alphaCorrR[0], c.alphaCorrR[1],
                                        c.alphaCorrR[2], c.alphaCorrR[3]);
            const V ksTo = PickRange<V>(below1, below2, below3, params.ksTo[0], params.ksTo[1],
                                        params.ksTo[2], params.ksTo[3]);
            const V ct =
                PickRange<V>(below1, below2, below3, params.ct[0], params.ct[1], params.ct[2], params.ct[3]);
            // The second pass repeats ObjectTemperature's refinement with each lane's own range
            // constants.
            result = FourthRootOf(irData / (alpha * corr * (one + ksTo * (Too - ct))) + taTr) - kelvin;
        } else {
            result = irData / alpha / Broadcast<V>(100.0);
        }
        TBits mine;
        // A lane is stored only where its pixel's pattern equals the subpage word. The other lanes
        // write back what resultArr already held, so pixels of the other subpage keep their
        // values; resultArr must hold all 768 doubles, because every one is read.
        std::memcpy(&mine, member + p, sizeof mine);
        const TBits store = mine == subPage;
        Store(resultArr + p, (V)((store & (TBits)result) | (~store & (TBits)Load<V>(resultArr + p))));
    }
}

template <bool Temperatures>
void FrameBaseline(const uint16_t *f, const TParamsMLX90640 &params, const TFrameConstants &c, double e,
                   uint16_t s, double *out) {
    FrameLanes<TLanes2, Temperatures>(f, params, c, e, s, out);
}

#if KORVALE_SIMD_X86
template <bool Temperatures>
KORVALE_SSE4 void FrameSse4(const uint16_t *f, const TParamsMLX90640 &params, const TFrameConstants &c,
                            double e, uint16_t s, double *out) {
    FrameLanes<TLanes2, Temperatures>(f, params, c, e, s, out);
}

template <bool Temperatures>
KORVALE_AVX2 void FrameAvx2(const uint16_t *f, const TParamsMLX90640 &params, const TFrameConstants &c,
                            double e, uint16_t s, double *out) {
    FrameLanes<TLanes4, Temperatures>(f, params, c, e, s, out);
}

template <bool Temperatures>
KORVALE_AVX512 void FrameAvx512(const uint16_t *f, const TParamsMLX90640 &params, const TFrameConstants &c,
                                double e, uint16_t s, double *out) {
    FrameLanes<TLanes8, Temperatures>(f, params, c, e, s, out);
}
#endif

template <bool Temperatures>
void Frame(const uint16_t *f, const TParamsMLX90640 &params, const TFrameConstants &c, double e, uint16_t s,
           double *out) {
    // The lane width is chosen at run time. Sse4 uses the same two lanes as the baseline, built
    // for that instruction set, and any target without a case here falls to the baseline.
    switch (SimdTarget()) {
#if KORVALE_SIMD_X86
    case TSimdTarget::Avx512: FrameAvx512<Temperatures>(f, params, c, e, s, out); break;
    case TSimdTarget::Avx2: FrameAvx2<Temperatures>(f, params, c, e, s, out); break;
    case TSimdTarget::Sse4: FrameSse4<Temperatures>(f, params, c, e, s, out); break;
#endif
    default: FrameBaseline<Temperatures>(f, params, c, e, s, out); break;
    }
}

}  // namespace

void MLX90640_CalculateTo(const uint16_t *frameData, const TParamsMLX90640 &params, double emissivity,
                          double tr, double *resultArr) {
    const uint16_t subPageWord = frameData[833];
    if (subPageWord > 1)
        return;  // matches no pixel
    // Emissivity enters twice: in taTr through FrameConstants, and as the divisor of each signal.
    const TFrameConstants c = FrameConstants(frameData, params, emissivity, tr, true);
    Frame<true>(frameData, params, c, emissivity, subPageWord, resultArr);
}

void MLX90640_GetImage(const uint16_t *frameData, const TParamsMLX90640 &params, double *resultArr) {
    const uint16_t subPageWord = frameData[833];
    if (subPageWord > 1)
        return;  // matches no pixel
    // With withTemperatures false, emissivity and tr do not reach the result: taTr is not computed
    // and Frame<false> skips the division.
    const TFrameConstants c = FrameConstants(frameData, params, 1.0, 0.0, false);
    Frame<false>(frameData, params, c, 1.0, subPageWord, resultArr);
}

namespace mlx90640_frame {

// The scalar reference of MLX90640_CalculateTo: pixels outside the frame's subpage are skipped and
// keep resultArr's earlier values, just as in the vector blend.
void CalculateToOneByOne(const uint16_t *frameData, const TParamsMLX90640 &params, double emissivity,
                         double tr, double *resultArr) {
    const uint16_t subPageWord = frameData[833];
    if (subPageWord > 1)
        return;
    const TFrameConstants c = FrameConstants(frameData, params, emissivity, tr, true);
    for (int p = 0; p < 768; ++p) {
        if (!InSubpage(p, c.mode, subPageWord))
            continue;
        const double irData = PixelSignal(params, c, p, SignedWord(frameData[p]), emissivity, true);
        const double alphaCompensated = AlphaCompensated(params, c, p);
        resultArr[p] = ObjectTemperature(params, c, irData, alphaCompensated);
    }
}

void GetImageOneByOne(const uint16_t *frameData, const TParamsMLX90640 &params, double *resultArr) {
    const uint16_t subPageWord = frameData[833];
    if (subPageWord > 1)
        return;
    const TFrameConstants c = FrameConstants(frameData, params, 1.0, 0.0, false);
    for (int p = 0; p < 768; ++p) {
        if (!InSubpage(p, c.mode, subPageWord))
            continue;
        const double irData = PixelSignal(params, c, p, SignedWord(frameData[p]), 1.0, false);
        const double alphaCompensated = AlphaCompensated(params, c, p);
        // The same quotient, in the same order, as the vector image path: the signal over the
        // compensated alpha, then over 100.
        resultArr[p] = irData / alphaCompensated / 100;
    }
}

}  // namespace mlx90640_frame
