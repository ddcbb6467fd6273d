#pragma once
// The sensor's health, from the frames the window shows: each pixel's temporal
// noise, the noise-equivalent temperature difference, noisy and stuck pixels, the
// calibration's defective and outlier pixels, the offset between the two subpages,
// the supply voltage and ambient temperature over time, the frame rate against the
// rate set in the module and the failed check words.
//
// AddFrame is cheap (one pass of the temperature maths over the frame's subpage at
// emissivity 1 and a few stores per pixel); Report does the sorting and is meant
// to be called a few times a second. The noise of a pixel is estimated from the
// differences between its successive readings, so a slow drift does not count;
// an edge moving across a pixel does, and the figures are meant for a steady scene.

#include "analysis/RegionStats.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct TMLX90640Published;

struct TSupplySample {
    double Seconds = 0.0;
    double Vdd = 0.0;  // V
    double Ta = 0.0;   // °C
};

struct TSensorHealthReport {
    static constexpr int kPixels = kSensorColumns * kSensorRows;
    // Temporal noise of each pixel (p = 32 * row + column, sensor order), mK; NaN
    // while a pixel has too few readings.
    std::array<double, kPixels> NoiseMk;
    double NetdMk = 0.0;  // the median of the map; NaN before there is one
    int RateCode = -1;    // the rate set in the module (control word), 0..7; -1 before a frame
    double SetRateHz = 0.0;
    int ResolutionBits = 0;             // 16..19
    double FramesPerSecond = 0.0;       // frames computed per second, over the last seconds
    std::vector<int> NoisyPixels;       // noise above five times the median
    std::vector<int> StuckPixels;       // reading unchanged for 2 s while the others move
    std::vector<int> DefectivePixels;   // marked broken in the calibration
    std::vector<int> OutlierPixels;     // marked as outliers in the calibration
    double SubpageOffsetMk = 0.0;       // subpage 1 minus subpage 0; NaN before both were seen
    std::vector<TSupplySample> Supply;  // about one a second, the last ten minutes
    uint64_t FailedCheckWords = 0;
    uint64_t Frames = 0;  // frames taken
};

class TSensorHealth {
public:
    static constexpr int kPixels = TSensorHealthReport::kPixels;
    static constexpr int kReadings = 32;           // readings kept per pixel
    static constexpr double kNoiseSpan = 30.0;     // seconds: older readings are left out
    static constexpr double kStuckSeconds = 2.0;   // unchanged this long...
    static constexpr int kStuckReadings = 16;      // ...and over this many readings of its own
    static constexpr double kNoisyFactor = 5.0;    // noisy: above this times the median
    static constexpr double kNoiseFloorMk = 10.0;  // the median counts as at least this
    static constexpr double kSupplySpan = 600.0;   // seconds of supply and ambient kept
    static constexpr double kGapSeconds = 5.0;     // a pause this long starts afresh

    TSensorHealth();

    // A frame shown at `seconds` (a clock that only grows). A frame already taken
    // (the same frame number), or one without raw memories (a temperature file), is
    // left out. After a pause of 5 s or more, a clock that went back or a new
    // calibration (another module, another recording) everything starts afresh.
    void AddFrame(const TMLX90640Published &frame, double seconds);
    // The link's count of frames whose check word did not match.
    void SetFailedCheckWords(uint64_t count) { fFailedCheckWords = count; }
    TSensorHealthReport Report() const;
    // Forgets everything (a new session).
    void Reset();

private:
    struct TPixelHistory {
        std::array<float, kReadings> Values{};  // °C, ring
        std::array<double, kReadings> Times{};  // seconds, ring
        int Next = 0;
        int Count = 0;
        uint16_t LastWord = 0;
        bool HasWord = false;
        double ChangedAt = 0.0;  // when its raw reading last changed
        int Unchanged = 0;       // readings since then
    };
    double PixelNoise(const TPixelHistory &h, double now) const;

    std::vector<TPixelHistory> fPixels;
    std::array<double, kPixels> fLatest;  // the newest reading of every pixel, °C
    int fMode = 0;                        // reading pattern of the last frame (0x80 chess)
    bool fSeen[2] = {false, false};       // a frame of each subpage was taken
    uint64_t fLastFrameNumber = 0;
    double fNow = 0.0;
    int fRateCode = -1;
    int fResolution = 0;
    std::vector<uint16_t> fBroken, fOutliers;
    std::deque<std::pair<double, uint64_t>> fFrameTimes;  // (seconds, frame number), the last seconds
    std::deque<TSupplySample> fSupply;
    uint64_t fFailedCheckWords = 0;
    uint64_t fFrames = 0;
    const void *fParams = nullptr;  // the calibration record of the frames taken
};
