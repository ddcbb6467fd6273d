#pragma once
// The sensor's health, from the frames of a session: each pixel's temporal noise,
// the noise-equivalent temperature difference, noisy and stuck pixels, the
// calibration's defective and outlier pixels, the offset between the two subpages,
// the supply voltage and ambient temperature over time, the frame rate against the
// rate set in the module and the failed check words.
//
// The window (its "Sensor" tab) and the monitoring service both feed it every frame
// the live feed hands them and read it through Report and SensorFigures: on the same
// stream they show the same figures.
//
// What it reads: the frame memories a published frame carries, both subpages. A
// subpage memory it has not seen yet is a reading, whether the frame published with
// it was taken or skipped (a busy window takes only the newest frame), so a reader
// that misses every other frame still sees both subpages. Noise and stuck pixels are
// counted in readings of a pixel's own subpage, not in seconds.
//
// Noise robust to scene motion: at each reading a pixel's change since its previous
// reading is compared with the median change of its neighbours of the same subpage
// (within two pixels). An edge or a warming surface moves a pixel together with its
// neighbours and leaves that residual small; a pixel that jitters alone does not.
// A pixel's noise is the robust spread (1.4826 x the median absolute deviation) of
// its last kReadings residuals, scaled to one reading's noise. A residual beyond
// kDisturbedFactor x the typical residual of the last readings is "disturbed"; it is the
// scene's when a neighbour's residual is disturbed too (an edge spans several pixels,
// a pixel jittering alone has calm neighbours) and is then left out of the pixel's
// noise. A reading of a pixel is "busy" when some neighbour's residual was
// disturbed: a jitter of its own could hide behind the scene's. When on average more
// than kMovingShare of the pixels' readings are busy the scene moves too much for the
// noise to be judged, and the report says so (SceneMoving) instead of giving noise
// figures. (The virtual module's room: about 0.23 at 8 Hz, 0.29 at 4 Hz, 0.34 at
// 2 Hz, 0.42 at 1 Hz; with its person walking sixteen times as fast 0.39 at 8 Hz.)
//
// Stuck: a pixel whose raw reading has stayed the same over kStuckReadings readings
// of its own, in at least three quarters of which most of its neighbours' readings
// changed. With nothing changing (a noise-free still scene) nothing is stuck.
//
// AddFrame is cheap (the temperature maths over at most two subpages at emissivity 1
// and a median of a few neighbours per pixel); Report does the sorting and is meant
// to be called a few times a second.

#include "analysis/RegionStats.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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
    // while a pixel has too few readings and while the scene moves too much.
    std::array<double, kPixels> NoiseMk;
    double NetdMk = 0.0;  // the median of the map; NaN before there is one or while the scene moves
    // The scene changed too much between readings for noise to be told from it: no
    // noise map, NETD or noisy pixels.
    bool SceneMoving = false;
    // The share of a pixel's readings in which the scene disturbed its neighbourhood,
    // on average over the pixels; above kMovingShare the scene moves too much.
    double BusyShare = 0.0;
    int RateCode = -1;  // the rate set in the module (control word), 0..7; -1 before a frame
    double SetRateHz = 0.0;
    int ResolutionBits = 0;             // 16..19
    double FramesPerSecond = 0.0;       // frames taken per second, over the last seconds
    std::vector<int> NoisyPixels;       // noise above five times the median
    std::vector<int> StuckPixels;       // reading unchanged while its neighbours' changed
    std::vector<int> DefectivePixels;   // marked broken in the calibration
    std::vector<int> OutlierPixels;     // marked as outliers in the calibration
    double SubpageOffsetMk = 0.0;       // subpage 1 minus subpage 0; NaN before both were seen
    std::vector<TSupplySample> Supply;  // about one a second, the last ten minutes
    uint64_t FailedCheckWords = 0;
    uint64_t Frames = 0;    // frames taken
    uint64_t Readings = 0;  // subpage memories read (frames taken and frames skipped)
};

// The health in a few figures, as the service publishes them and the window's tab
// counts them; NaN where there is no figure (before there is one, or the noise
// while the scene moves).
struct TSensorFigures {
    double NetdMk = 0.0;           // noise-equivalent temperature difference
    double SubpageOffsetMk = 0.0;  // subpage 1 minus subpage 0
    bool SceneMoving = false;      // noise not judged: NetdMk NaN, NoisyPixels -1
    int NoisyPixels = 0;           // -1 while the scene moves
    int StuckPixels = 0;
    int DefectivePixels = 0;  // marked broken or outlier in the calibration
};
TSensorFigures SensorFigures(const TSensorHealthReport &report);

class TSensorHealth {
public:
    static constexpr int kPixels = TSensorHealthReport::kPixels;
    static constexpr int kReadings = 32;             // residuals kept per pixel
    static constexpr int kMinReadings = 12;          // a pixel's noise needs this many
    static constexpr int kStuckReadings = 12;        // unchanged over this many readings of its own
    static constexpr double kNoisyFactor = 5.0;      // noisy: above this times the median
    static constexpr double kNoiseFloorMk = 10.0;    // the median counts as at least this
    static constexpr double kDisturbedFactor = 4.0;  // a residual this many times the typical one
    static constexpr double kMovingShare = 0.3;      // busy readings: the scene moves too much
    static constexpr double kSupplySpan = 600.0;     // seconds of supply and ambient kept
    static constexpr double kGapSeconds = 5.0;       // a pause this long starts afresh

    TSensorHealth();

    // A frame taken at `seconds` (a clock that only grows). A frame already taken
    // (the same frame number), or one without raw memories (a temperature file), is
    // left out. After a pause of 5 s or more, a clock that went back, a new
    // calibration (another module, another recording) or another reading pattern
    // everything starts afresh.
    void AddFrame(const TMLX90640Published &frame, double seconds);
    // The link's count of frames whose check word did not match.
    void SetFailedCheckWords(uint64_t count) { fFailedCheckWords = count; }
    TSensorHealthReport Report() const;
    // Forgets everything (a new session).
    void Reset();

private:
    // What a pixel's noise is judged on: its last residuals, kept for the report.
    // (What a reading writes - the ring's place, the flags and the first residuals -
    // shares the first cache line.)
    struct TPixelNoise {
        int Next = 0;
        int Count = 0;
        uint32_t Scene = 0;                        // bit k: residual k was the scene's
        uint32_t Busy = 0;                         // bit k: a neighbour's residual k was the scene's
        std::array<float, kReadings> Residuals{};  // °C, one reading's noise scale, ring
    };
    static_assert(kReadings <= 32, "a pixel's flags are the bits of one word");
    // What every reading of a pixel compares with: its last reading. Kept apart from
    // the rings and small, so that a reading's passes over all pixels read a few
    // contiguous kilobytes and not a cache line per pixel.
    struct TPixelLast {
        double Previous = 0.0;  // °C, the last reading
        uint16_t LastWord = 0;
        bool HasPrevious = false;
        bool HasWord = false;
        int Unchanged = 0;          // readings since its raw reading last changed
        int NeighboursChanged = 0;  // of those, readings where most neighbours changed
    };
    void ReadSubpage(const std::vector<uint16_t> &words, int subpage);
    double PixelNoise(const TPixelNoise &h) const;

    std::vector<TPixelNoise> fNoise;
    std::vector<TPixelLast> fLast;
    std::array<double, kPixels> fLatest;  // the newest reading of every pixel, °C
    int fMode = -1;                       // reading pattern (0x80 chess); -1 before a reading
    std::shared_ptr<const std::vector<uint16_t>> fRead[2];  // the subpage memories last read
    uint64_t fLastFrameNumber = 0;
    double fNow = 0.0;
    int fRateCode = -1;
    int fResolution = 0;
    std::vector<uint16_t> fBroken, fOutliers;
    std::deque<std::pair<double, uint64_t>> fFrameTimes;  // (seconds, frame number), the last seconds
    std::deque<TSupplySample> fSupply;
    std::deque<double> fTypical;  // the typical residual (°C) of the last 2 x kReadings readings
    uint64_t fFailedCheckWords = 0;
    uint64_t fFrames = 0;
    uint64_t fReadings = 0;
    const void *fParams = nullptr;  // the calibration record of the frames taken
};
