#pragma once
// Choosing the colour range of a picture the way a thermographer does: the classic
// min/max range, a range from the frame's histogram that leaves out a share of the
// coldest and hottest pixels (so a small hot object does not squeeze everything else
// into a few colours), smoothed over time so the picture does not flicker, and a hold
// that keeps whatever range is in force while the scene changes. Also the colours
// that mark pixels outside the range.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

// How the colour range is chosen.
enum class TRangeMode : uint8_t {
    Fixed = 0,      // the typed limits
    Automatic = 1,  // the classic min/max rule of the sensor image object
    Histogram = 2,  // a share of the coldest and hottest pixels clipped
};

struct TRangeLimits {
    double Lower = 0.0;
    double Upper = 0.0;
};

// The range that leaves `clipShare` (0 .. 0.49) of the finite values below its lower
// end and as many above its upper end, read from a fine histogram of the values
// (1024 bins between their minimum and maximum, linear within a bin). The range is
// at least `minSpan` wide (widened about its middle), so a uniform scene does not
// blow the sensor's noise up to the whole colour scale. Nothing when no value is finite.
std::optional<TRangeLimits> HistogramClipRange(const double *values, size_t count, double clipShare,
                                               double minSpan = 2.0);

// The histogram range of successive frames, smoothed, and the hold. Safe to use from
// the thread that computes frames and the window's thread at once.
class THistogramRange {
public:
    // Share clipped at each end (default 1 %), clamped to 0 .. 0.49.
    void SetClipShare(double share);
    double ClipShare() const;
    // Weight of a new frame's range in the smoothed one (0 < w <= 1; 1: no smoothing).
    // A new range that lies wholly outside the smoothed one is taken at once (the
    // camera turned to another scene).
    void SetSmoothing(double weight);
    void SetMinSpan(double span);

    // The range for this frame: the smoothed histogram range, or the held one.
    std::optional<TRangeLimits> Update(const double *values, size_t count);
    // Starts smoothing afresh with the next frame.
    void Reset();

    // Hold keeps `range` (whatever range is in force when the user holds) until
    // released; Update then returns it unchanged.
    void Hold(const TRangeLimits &range);
    void Release();
    std::optional<TRangeLimits> Held() const;

private:
    mutable std::mutex fMutex;
    double fShare = 0.01;
    double fWeight = 0.25;
    double fMinSpan = 2.0;
    std::optional<TRangeLimits> fSmoothed;
    std::optional<TRangeLimits> fHeld;
};
