#include "analysis/SensorHealth.h"

#include "pipeline/MLX90640.h"
#include "sensor/MLX90640_API.h"
#include "sensor/MLX90640_FrameMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRateSpan = 3.0;  // seconds of frames the rate is counted over

double Median(std::vector<double> &values) {
    if (values.empty())
        return kNaN;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + long(mid));
    return (lower + upper) / 2;
}

std::vector<int> ListedPixels(const uint16_t (&list)[5]) {
    std::vector<int> pixels;
    for (uint16_t p : list)
        if (p < TSensorHealth::kPixels)
            pixels.push_back(p);
    return pixels;
}

}  // namespace

TSensorHealth::TSensorHealth() {
    Reset();
}

void TSensorHealth::Reset() {
    fPixels.assign(kPixels, TPixelHistory{});
    fLatest.fill(kNaN);
    fMode = 0;
    fSeen[0] = fSeen[1] = false;
    fLastFrameNumber = 0;
    fNow = 0.0;
    fRateCode = -1;
    fResolution = 0;
    fBroken.clear();
    fOutliers.clear();
    fFrameTimes.clear();
    fSupply.clear();
    fFailedCheckWords = 0;
    fFrames = 0;
    fParams = nullptr;
}

void TSensorHealth::AddFrame(const TMLX90640Published &frame, double seconds) {
    const TRawFrame *raw = frame.Raw.get();
    if (!raw || !raw->Params || frame.FrameNumber == fLastFrameNumber)
        return;
    const int subpage = raw->Current;
    if ((subpage != 0 && subpage != 1) || !raw->Subpages[subpage] || raw->Subpages[subpage]->size() < 834)
        return;
    const bool gap = fFrames > 0 && (seconds - fNow >= kGapSeconds || seconds < fNow);
    if (gap || (fParams && fParams != raw->Params.get())) {
        const uint64_t failed = fFailedCheckWords;
        Reset();
        fFailedCheckWords = failed;
    }
    fParams = raw->Params.get();
    fLastFrameNumber = frame.FrameNumber;
    fNow = seconds;
    ++fFrames;
    const uint16_t *words = raw->Subpages[subpage]->data();
    const TParamsMLX90640 &params = *raw->Params;
    fRateCode = (words[832] >> 7) & 7;
    fResolution = 16 + ((words[832] >> 10) & 3);
    fMode = mlx90640_frame::FrameMode(words);
    fSeen[subpage] = true;
    fBroken.assign(params.brokenPixels, params.brokenPixels + 5);
    fOutliers.assign(params.outlierPixels, params.outlierPixels + 5);

    // The pixels of this subpage at emissivity 1: what the sensor sees, whatever the
    // window's emissivity.
    const double vdd = MLX90640_GetVdd(words, params);
    const double ta = MLX90640_GetTa(words, params);
    double temps[kPixels];
    MLX90640_CalculateTo(words, params, 1.0, ta - 8.0, temps);
    for (int p = 0; p < kPixels; ++p) {
        if (!mlx90640_frame::InSubpage(p, fMode, uint16_t(subpage)))
            continue;
        TPixelHistory &h = fPixels[size_t(p)];
        const uint16_t word = words[p];
        if (!h.HasWord || word != h.LastWord) {
            h.LastWord = word;
            h.HasWord = true;
            h.ChangedAt = seconds;
            h.Unchanged = 0;
        } else {
            ++h.Unchanged;
        }
        const double t = temps[p];
        fLatest[size_t(p)] = t;
        if (!std::isfinite(t))
            continue;
        h.Values[size_t(h.Next)] = float(t);
        h.Times[size_t(h.Next)] = seconds;
        h.Next = (h.Next + 1) % kReadings;
        h.Count = std::min(h.Count + 1, kReadings);
    }

    fFrameTimes.emplace_back(seconds, frame.FrameNumber);
    while (fFrameTimes.size() > 2 && fFrameTimes.front().first < seconds - kRateSpan)
        fFrameTimes.pop_front();
    if (fSupply.empty() || seconds - fSupply.back().Seconds >= 1.0)
        fSupply.push_back({seconds, vdd, ta});
    while (!fSupply.empty() && fSupply.front().Seconds < seconds - kSupplySpan)
        fSupply.pop_front();
}

double TSensorHealth::PixelNoise(const TPixelHistory &h, double now) const {
    // The readings of the span in the order they came, then their differences: a
    // reading's noise is that of a difference over the square root of 2. Jumps far
    // beyond the typical difference (an edge passing) are left out.
    double values[kReadings];
    int n = 0;
    for (int k = 0; k < h.Count; ++k) {
        const int slot = (h.Next - h.Count + k + kReadings) % kReadings;
        if (h.Times[size_t(slot)] >= now - kNoiseSpan)
            values[n++] = h.Values[size_t(slot)];
    }
    if (n < 4)
        return kNaN;
    std::vector<double> steps(size_t(n - 1));
    for (int k = 1; k < n; ++k)
        steps[size_t(k - 1)] = std::fabs(values[k] - values[k - 1]);
    std::vector<double> sorted = steps;
    const double typical = Median(sorted);
    const double limit = std::max(5.0 * typical, 0.05);
    double sum = 0.0;
    int used = 0;
    for (double d : steps)
        if (d <= limit) {
            sum += d * d;
            ++used;
        }
    if (used == 0)
        return kNaN;
    return 1000.0 * std::sqrt(sum / (2.0 * used));
}

TSensorHealthReport TSensorHealth::Report() const {
    TSensorHealthReport r;
    r.Frames = fFrames;
    r.FailedCheckWords = fFailedCheckWords;
    r.RateCode = fRateCode;
    r.SetRateHz = fRateCode >= 0 ? std::ldexp(1.0, fRateCode) / 2.0 : 0.0;
    r.ResolutionBits = fResolution;
    r.Supply.assign(fSupply.begin(), fSupply.end());
    uint16_t broken[5], outliers[5];
    std::fill(broken, broken + 5, uint16_t(0xFFFF));
    std::fill(outliers, outliers + 5, uint16_t(0xFFFF));
    std::copy(fBroken.begin(), fBroken.end(), broken);
    std::copy(fOutliers.begin(), fOutliers.end(), outliers);
    r.DefectivePixels = ListedPixels(broken);
    r.OutlierPixels = ListedPixels(outliers);
    if (fFrameTimes.size() >= 2) {
        const double span = fFrameTimes.back().first - fFrameTimes.front().first;
        if (span > 0)
            r.FramesPerSecond = double(fFrameTimes.back().second - fFrameTimes.front().second) / span;
    }

    // Noise map, its median and the pixels far above it.
    std::vector<double> finite;
    for (int p = 0; p < kPixels; ++p) {
        r.NoiseMk[size_t(p)] = PixelNoise(fPixels[size_t(p)], fNow);
        if (std::isfinite(r.NoiseMk[size_t(p)]))
            finite.push_back(r.NoiseMk[size_t(p)]);
    }
    r.NetdMk = Median(finite);
    if (std::isfinite(r.NetdMk)) {
        const double limit = kNoisyFactor * std::max(r.NetdMk, kNoiseFloorMk);
        for (int p = 0; p < kPixels; ++p)
            if (r.NoiseMk[size_t(p)] > limit)
                r.NoisyPixels.push_back(p);
    }

    // Stuck: unchanged long enough, over enough readings of its own, while most
    // pixels changed within that time.
    int withWord = 0, moving = 0;
    for (const TPixelHistory &h : fPixels) {
        withWord += h.HasWord ? 1 : 0;
        moving += h.HasWord && h.ChangedAt > fNow - kStuckSeconds ? 1 : 0;
    }
    if (withWord > 0 && 2 * moving >= withWord)
        for (int p = 0; p < kPixels; ++p) {
            const TPixelHistory &h = fPixels[size_t(p)];
            if (h.HasWord && fNow - h.ChangedAt >= kStuckSeconds && h.Unchanged + 1 >= kStuckReadings)
                r.StuckPixels.push_back(p);
        }

    // Subpage offset: each pixel against the mean of its neighbours of the other
    // subpage (left, right, up, down in the chess pattern; up and down interleaved),
    // signed by its own subpage; the median of all.
    r.SubpageOffsetMk = kNaN;
    if (fSeen[0] && fSeen[1]) {
        const bool chess = fMode != 0;
        std::vector<double> offsets;
        offsets.reserve(kPixels);
        for (int row = 0; row < kSensorRows; ++row)
            for (int col = 0; col < kSensorColumns; ++col) {
                const double t = fLatest[size_t(row * kSensorColumns + col)];
                double sum = 0.0;
                int n = 0;
                const auto add = [&](int r2, int c2) {
                    if (r2 < 0 || c2 < 0 || r2 >= kSensorRows || c2 >= kSensorColumns)
                        return;
                    const double v = fLatest[size_t(r2 * kSensorColumns + c2)];
                    if (std::isfinite(v)) {
                        sum += v;
                        ++n;
                    }
                };
                add(row - 1, col);
                add(row + 1, col);
                if (chess) {
                    add(row, col - 1);
                    add(row, col + 1);
                }
                if (n == 0 || !std::isfinite(t))
                    continue;
                const int own = chess ? (row + col) % 2 : row % 2;
                offsets.push_back((own == 1 ? 1.0 : -1.0) * (t - sum / n));
            }
        r.SubpageOffsetMk = 1000.0 * Median(offsets);
    }
    return r;
}
