#include "analysis/SensorHealth.h"

#include "pipeline/MLX90640.h"
#include "sensor/MLX90640_API.h"
#include "sensor/MLX90640_FrameMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;
constexpr double kRateSpan = 3.0;       // seconds of frames the rate is counted over
constexpr double kMadToSigma = 1.4826;  // the median absolute deviation of a normal spread, in sigmas
constexpr double kTypicalFloor = 0.01;  // °C: the typical residual counts as at least this
constexpr int kFrameWords = 834;

// The median of a pixel's neighbours' changes (at most eight in either reading
// pattern), taken many times a frame: put among infinities to make eight and sorted
// by a fixed network of minima and maxima, with no branch on the data (sorting them
// one by one took a mispredicted branch for nearly every value). The result is the
// sorted order's, bit for bit. More than eight values take the general way.
double Median(std::vector<double> &values);
double NeighbourMedian(const double *values, int n) {
    if (n < 1 || n > 8) {
        std::vector<double> copy(values, values + std::max(n, 0));
        return Median(copy);
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const int below = (8 - n) / 2;  // infinities below the values; the rest above
    double v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = i < below ? -kInf : i < below + n ? values[i - below] : kInf;
    const auto order = [&v](int a, int b) {
        const double lo = std::min(v[a], v[b]), hi = std::max(v[a], v[b]);
        v[a] = lo;
        v[b] = hi;
    };
    order(0, 2), order(1, 3), order(4, 6), order(5, 7);
    order(0, 4), order(1, 5), order(2, 6), order(3, 7);
    order(0, 1), order(2, 3), order(4, 5), order(6, 7);
    order(2, 4), order(3, 5);
    order(1, 4), order(3, 6);
    order(1, 2), order(3, 4), order(5, 6);
    const double *sorted = v + below;
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// A residual's divisor for a median of n neighbours: a difference of two readings
// has twice the variance of one, and the median of n adds about pi / 2n of it.
double ResidualScale(int n) {
    static const auto table = [] {
        std::array<double, 13> t{};
        for (int k = 1; k < int(t.size()); ++k)
            t[size_t(k)] = std::sqrt(2.0 * (1.0 + kPi / (2.0 * double(k))));
        return t;
    }();
    return table[size_t(std::clamp(n, 1, 12))];
}

double Median(std::vector<double> &values) {
    if (values.empty())
        return kNaN;
    if (values.size() <= 32) {
        // The neighbours' changes and a pixel's residuals: a few values, many times a
        // frame, where sorting them in place beats a selection.
        double *v = values.data();
        const size_t n = values.size();
        for (size_t i = 1; i < n; ++i) {
            const double x = v[i];
            size_t j = i;
            for (; j > 0 && v[j - 1] > x; --j)
                v[j] = v[j - 1];
            v[j] = x;
        }
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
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

// The neighbours of pixel p within two pixels (squared distance at most 4) that are
// read in the same subpage: the four diagonals and the pixels two away in line and
// column in the chess pattern, the pixels one and two away in the line and two away
// in the column in the interleaved one.
int FindSameSubpageNeighbours(int p, int mode, int (&out)[12]) {
    const int row = p / kSensorColumns, col = p % kSensorColumns;
    const uint16_t own = uint16_t(mode == 0 ? mlx90640_frame::IlPattern(p) : mlx90640_frame::ChessPattern(p));
    int n = 0;
    for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc) {
            const int r = row + dr, c = col + dc;
            if ((dr == 0 && dc == 0) || dr * dr + dc * dc > 4 || r < 0 || c < 0 || r >= kSensorRows ||
                c >= kSensorColumns)
                continue;
            const int q = r * kSensorColumns + c;
            if (mlx90640_frame::InSubpage(q, mode, own) && n < 12)
                out[n++] = q;
        }
    return n;
}

// Every pixel's neighbours of its own subpage, found once per reading pattern.
struct TNeighbourTable {
    int Count[TSensorHealth::kPixels];
    int Pixels[TSensorHealth::kPixels][12];
    explicit TNeighbourTable(int mode) {
        for (int p = 0; p < TSensorHealth::kPixels; ++p)
            Count[p] = FindSameSubpageNeighbours(p, mode, Pixels[p]);
    }
};
const TNeighbourTable &SameSubpageNeighbours(int mode) {
    static const TNeighbourTable interleaved(0), chess(1);
    return mode == 0 ? interleaved : chess;
}

}  // namespace

TSensorFigures SensorFigures(const TSensorHealthReport &report) {
    TSensorFigures f;
    f.SceneMoving = report.SceneMoving;
    f.NetdMk = report.SceneMoving ? kNaN : report.NetdMk;
    f.SubpageOffsetMk = report.SubpageOffsetMk;
    f.NoisyPixels = report.SceneMoving ? -1 : int(report.NoisyPixels.size());
    f.StuckPixels = int(report.StuckPixels.size());
    f.DefectivePixels = int(report.DefectivePixels.size() + report.OutlierPixels.size());
    return f;
}

TSensorHealth::TSensorHealth() {
    Reset();
}

void TSensorHealth::Reset() {
    fNoise.assign(kPixels, TPixelNoise{});
    fLast.assign(kPixels, TPixelLast{});
    fLatest.fill(kNaN);
    fMode = -1;
    fRead[0].reset();
    fRead[1].reset();
    fLastFrameNumber = 0;
    fNow = 0.0;
    fRateCode = -1;
    fResolution = 0;
    fBroken.clear();
    fOutliers.clear();
    fFrameTimes.clear();
    fSupply.clear();
    fTypical.clear();
    fFailedCheckWords = 0;
    fFrames = 0;
    fReadings = 0;
    fParams = nullptr;
}

void TSensorHealth::AddFrame(const TMLX90640Published &frame, double seconds) {
    const TRawFrame *raw = frame.Raw.get();
    if (!raw || !raw->Params || frame.FrameNumber == fLastFrameNumber)
        return;
    const int subpage = raw->Current;
    const auto usable = [&](int s) { return raw->Subpages[s] && raw->Subpages[s]->size() >= kFrameWords; };
    if ((subpage != 0 && subpage != 1) || !usable(subpage))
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
    const TParamsMLX90640 &params = *raw->Params;
    fBroken.assign(params.brokenPixels, params.brokenPixels + 5);
    fOutliers.assign(params.outlierPixels, params.outlierPixels + 5);

    // The memory of the other subpage first when it is one not read yet (its frame
    // was skipped by the reader, or came before the first one taken): it is older.
    const int other = 1 - subpage;
    for (int s : {other, subpage})
        if (usable(s) && raw->Subpages[s] != fRead[s]) {
            fRead[s] = raw->Subpages[s];
            ReadSubpage(*raw->Subpages[s], s);
        }

    const uint16_t *words = raw->Subpages[subpage]->data();
    fRateCode = (words[832] >> 7) & 7;
    fResolution = 16 + ((words[832] >> 10) & 3);
    fFrameTimes.emplace_back(seconds, frame.FrameNumber);
    while (fFrameTimes.size() > 2 && fFrameTimes.front().first < seconds - kRateSpan)
        fFrameTimes.pop_front();
    if (fSupply.empty() || seconds - fSupply.back().Seconds >= 1.0)
        fSupply.push_back({seconds, MLX90640_GetVdd(words, params), MLX90640_GetTa(words, params)});
    while (!fSupply.empty() && fSupply.front().Seconds < seconds - kSupplySpan)
        fSupply.pop_front();
}

void TSensorHealth::ReadSubpage(const std::vector<uint16_t> &memory, int subpage) {
    const uint16_t *words = memory.data();
    if (words[833] != subpage)
        return;  // a memory filed under the wrong subpage: nothing to trust in it
    const int mode = mlx90640_frame::FrameMode(words);
    if (fMode >= 0 && mode != fMode) {
        // Another reading pattern: the pixels' neighbours and subpages changed.
        fNoise.assign(kPixels, TPixelNoise{});
        fLast.assign(kPixels, TPixelLast{});
        fLatest.fill(kNaN);
        fTypical.clear();
        fRead[1 - subpage].reset();
    }
    fMode = mode;
    ++fReadings;
    const TParamsMLX90640 &params = *static_cast<const TParamsMLX90640 *>(fParams);

    // Each pixel's ring is written at the end: asked for now, it comes in while the
    // temperatures are computed (a service with dozens of modules has long since
    // pushed it out of the nearer caches).
    for (int p = 0; p < kPixels; ++p)
        if (mlx90640_frame::InSubpage(p, mode, uint16_t(subpage)))
            __builtin_prefetch(&fNoise[size_t(p)], 1);

    // The pixels of this subpage at emissivity 1: what the sensor sees, whatever the
    // window's emissivity.
    const double ta = MLX90640_GetTa(words, params);
    double temps[kPixels];
    std::fill(temps, temps + kPixels, kNaN);
    MLX90640_CalculateTo(words, params, 1.0, ta - 8.0, temps);

    // Each pixel's change since its last reading, and whether its raw reading changed.
    double change[kPixels];
    bool inSubpage[kPixels], hadWord[kPixels], changed[kPixels];
    for (int p = 0; p < kPixels; ++p) {
        const TPixelLast &h = fLast[size_t(p)];
        change[p] = kNaN;
        inSubpage[p] = mlx90640_frame::InSubpage(p, mode, uint16_t(subpage));
        hadWord[p] = inSubpage[p] && h.HasWord;
        changed[p] = hadWord[p] && words[p] != h.LastWord;
        if (!inSubpage[p])
            continue;
        const double t = temps[p];
        if (std::isfinite(t) && h.HasPrevious)
            change[p] = t - h.Previous;
    }

    // Residuals: own change minus the median change of the neighbours, scaled so that
    // for pure noise their spread is one reading's noise (a difference of two readings
    // has twice the variance; the median of n neighbours' adds about pi / 2n of it).
    const TNeighbourTable &table = SameSubpageNeighbours(mode);
    double residuals[kPixels];
    std::fill(residuals, residuals + kPixels, kNaN);
    std::vector<double> magnitudes;
    magnitudes.reserve(kPixels);
    for (int p = 0; p < kPixels; ++p) {
        if (!inSubpage[p])
            continue;
        const int *neighbours = table.Pixels[p];
        const int n = table.Count[p];
        TPixelLast &h = fLast[size_t(p)];

        if (std::isfinite(change[p])) {
            double around[12];
            int found = 0;
            for (int k = 0; k < n; ++k)
                if (std::isfinite(change[neighbours[k]]))
                    around[found++] = change[neighbours[k]];
            if (found >= 3) {
                const double m = NeighbourMedian(around, found);
                residuals[p] = (change[p] - m) / ResidualScale(found);
                magnitudes.push_back(std::fabs(residuals[p]));
            }
        }

        // Stuck: the raw reading unchanged while most neighbours' changed.
        if (hadWord[p]) {
            int withWord = 0, moved = 0;
            for (int k = 0; k < n; ++k)
                if (hadWord[neighbours[k]]) {
                    ++withWord;
                    moved += changed[neighbours[k]] ? 1 : 0;
                }
            if (changed[p]) {
                h.Unchanged = 0;
                h.NeighboursChanged = 0;
            } else {
                ++h.Unchanged;
                h.NeighboursChanged += withWord > 0 && 2 * moved > withWord ? 1 : 0;
            }
        }
    }

    // This reading's typical residual, the typical one of the readings kept, and the
    // residuals beyond it that the scene made.
    if (!magnitudes.empty()) {
        fTypical.push_back(kMadToSigma * Median(magnitudes));
        while (fTypical.size() > size_t(2 * kReadings))
            fTypical.pop_front();
    }
    std::vector<double> typicals(fTypical.begin(), fTypical.end());
    const double reference = std::max(typicals.empty() ? 0.0 : Median(typicals), kTypicalFloor);
    // A residual far beyond the typical one is the scene's when a neighbour's is too
    // (an edge or a warming surface spans several pixels); a pixel jittering alone
    // has calm neighbours.
    bool disturbed[kPixels];
    for (int p = 0; p < kPixels; ++p)
        disturbed[p] = std::isfinite(residuals[p]) && std::fabs(residuals[p]) > kDisturbedFactor * reference;
    for (int p = 0; p < kPixels; ++p) {
        if (!inSubpage[p])
            continue;
        TPixelNoise &h = fNoise[size_t(p)];
        const double r = residuals[p];
        if (std::isfinite(r)) {
            bool busy = false;
            const int *neighbours = table.Pixels[p];
            const int n = table.Count[p];
            for (int k = 0; k < n && !busy; ++k)
                busy = disturbed[neighbours[k]];
            const bool scene = busy && disturbed[p];
            const uint32_t bit = uint32_t(1) << h.Next;
            h.Residuals[size_t(h.Next)] = float(r);
            h.Scene = scene ? h.Scene | bit : h.Scene & ~bit;
            h.Busy = busy ? h.Busy | bit : h.Busy & ~bit;
            h.Next = (h.Next + 1) % kReadings;
            h.Count = std::min(h.Count + 1, kReadings);
        }
        const double t = temps[p];
        fLatest[size_t(p)] = t;
        TPixelLast &last = fLast[size_t(p)];
        last.Previous = t;
        last.HasPrevious = std::isfinite(t);
        last.LastWord = words[p];
        last.HasWord = true;
    }
}

double TSensorHealth::PixelNoise(const TPixelNoise &h) const {
    // The residuals the scene made are left out.
    std::vector<double> values;
    for (int k = 0; k < h.Count; ++k)
        if (!(h.Scene >> k & 1))
            values.push_back(h.Residuals[size_t(k)]);
    if (int(values.size()) < kMinReadings)
        return kNaN;
    const double centre = Median(values);
    for (double &v : values)
        v = std::fabs(v - centre);
    return 1000.0 * kMadToSigma * Median(values);
}

TSensorHealthReport TSensorHealth::Report() const {
    TSensorHealthReport r;
    r.Frames = fFrames;
    r.Readings = fReadings;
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

    // Is the scene still enough? How often, on average over the pixels with enough
    // readings, a neighbour's residual was the scene's.
    int judged = 0;
    double busyShare = 0.0;
    for (const TPixelNoise &h : fNoise) {
        if (h.Count < kMinReadings)
            continue;
        int busy = 0;
        for (int k = 0; k < h.Count; ++k)
            busy += int(h.Busy >> k & 1);
        ++judged;
        busyShare += double(busy) / h.Count;
    }
    r.BusyShare = judged > 0 ? busyShare / judged : 0.0;
    r.SceneMoving = r.BusyShare > kMovingShare;

    // Noise map, its median and the pixels far above it.
    std::vector<double> finite;
    for (int p = 0; p < kPixels; ++p) {
        r.NoiseMk[size_t(p)] = r.SceneMoving ? kNaN : PixelNoise(fNoise[size_t(p)]);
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

    // Stuck: unchanged over enough readings of its own, in most of which its
    // neighbours changed.
    for (int p = 0; p < kPixels; ++p) {
        const TPixelLast &h = fLast[size_t(p)];
        if (h.Unchanged >= kStuckReadings && 4 * h.NeighboursChanged >= 3 * kStuckReadings)
            r.StuckPixels.push_back(p);
    }

    // Subpage offset: each pixel against the mean of its neighbours of the other
    // subpage (left, right, up, down in the chess pattern; up and down interleaved),
    // signed by its own subpage; the median of all.
    r.SubpageOffsetMk = kNaN;
    if (fRead[0] && fRead[1]) {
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
