/*
 * Computes a colour range that clips a share of values at each end, read from a 1024-bin histogram
 * of the finite values. THistogramRange keeps that range smoothed across frames, with every member
 * guarded by one mutex. While a range is held, Update returns it untouched. Otherwise Update
 * computes the frame's range and jumps to it when it does not overlap the smoothed range, or else
 * moves the smoothed ends toward it by the weight.
 */
#include "analysis/ColourRange.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kBins = 1024;

// The value below which `rank` of the counted values lie, linear within its bin.
double ValueAtRank(const std::array<int, kBins> &counts, double lo, double width, double rank) {
    double below = 0.0;
    for (int b = 0; b < kBins; ++b) {
        const double c = counts[size_t(b)];
        // Empty bins are skipped, so the rank always lands in a bin that holds values.
        if (c > 0.0 && below + c >= rank)
            return lo + (b + std::clamp((rank - below) / c, 0.0, 1.0)) * width;
        below += c;
    }
    // A rank beyond all counts gives the histogram's top, the maximum.
    return lo + kBins * width;
}

}  // namespace

std::optional<TRangeLimits> HistogramClipRange(const double *values, size_t count, double clipShare,
                                               double minSpan) {
    double lo = 0.0, hi = 0.0;
    size_t finite = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = values[i];
        if (!std::isfinite(t))
            continue;
        // The first finite value seeds both lo and hi.
        lo = finite ? std::min(lo, t) : t;
        hi = finite ? std::max(hi, t) : t;
        ++finite;
    }
    if (finite == 0)
        return std::nullopt;
    const double share = std::clamp(std::isfinite(clipShare) ? clipShare : 0.0, 0.0, 0.49);
    TRangeLimits r{lo, hi};
    // With all values equal or no share to clip, the range stays the plain minimum to maximum.
    if (hi > lo && share > 0.0) {
        std::array<int, kBins> counts{};
        const double width = (hi - lo) / kBins;
        for (size_t i = 0; i < count; ++i) {
            const double t = values[i];
            if (!std::isfinite(t))
                continue;
            // The maximum value would index bin kBins; min puts it in the last bin.
            const int b = std::min(int((t - lo) / width), kBins - 1);
            ++counts[size_t(b)];
        }
        // For example, 768 finite values at share 0.01 leave 7.68 values out at each end.
        const double clipped = share * double(finite);
        r.Lower = ValueAtRank(counts, lo, width, clipped);
        r.Upper = ValueAtRank(counts, lo, width, double(finite) - clipped);
    }
    const double span = std::max(0.0, std::isfinite(minSpan) ? minSpan : 0.0);
    // For example, 20..21 with a span of 2 becomes 19.5..21.5 about the middle 20.5.
    if (r.Upper - r.Lower < span) {
        const double mid = 0.5 * (r.Lower + r.Upper);
        r.Lower = mid - 0.5 * span;
        r.Upper = mid + 0.5 * span;
    }
    return r;
}

void THistogramRange::SetClipShare(double share) {
    std::lock_guard<std::mutex> lock(fMutex);
    // A non-finite share falls back to the default 0.01.
    fShare = std::clamp(std::isfinite(share) ? share : 0.01, 0.0, 0.49);
}

double THistogramRange::ClipShare() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fShare;
}

void THistogramRange::SetSmoothing(double weight) {
    std::lock_guard<std::mutex> lock(fMutex);
    // The weight is kept at least 0.01, so the smoothed range always moves toward new frames.
    fWeight = std::clamp(std::isfinite(weight) ? weight : 1.0, 0.01, 1.0);
}

void THistogramRange::SetMinSpan(double span) {
    std::lock_guard<std::mutex> lock(fMutex);
    fMinSpan = std::isfinite(span) ? std::max(0.0, span) : 0.0;
}

std::optional<TRangeLimits> THistogramRange::Update(const double *values, size_t count) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fHeld)
        return fHeld;
    const auto now = HistogramClipRange(values, count, fShare, fMinSpan);
    // A frame without finite values leaves the smoothing as it was and returns it, which is
    // nothing before the first frame.
    if (!now)
        return fSmoothed;
    if (!fSmoothed || now->Lower > fSmoothed->Upper || now->Upper < fSmoothed->Lower) {
        fSmoothed = now;
    } else {
        // For example, weight 0.25, smoothed lower 20 and new lower 24 give 21.
        fSmoothed->Lower += fWeight * (now->Lower - fSmoothed->Lower);
        fSmoothed->Upper += fWeight * (now->Upper - fSmoothed->Upper);
    }
    return fSmoothed;
}

void THistogramRange::Reset() {
    std::lock_guard<std::mutex> lock(fMutex);
    fSmoothed.reset();
}

void THistogramRange::Hold(const TRangeLimits &range) {
    std::lock_guard<std::mutex> lock(fMutex);
    fHeld = range;
}

void THistogramRange::Release() {
    std::lock_guard<std::mutex> lock(fMutex);
    // The smoothing goes on from the held range, so releasing does not jump.
    if (fHeld)
        fSmoothed = fHeld;
    fHeld.reset();
}

std::optional<TRangeLimits> THistogramRange::Held() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fHeld;
}
