/*
 * Builds one TModuleReading from a published frame. The frame's figures are copied from its
 * published extremes and average. Each region's figures are measured over picture temperatures,
 * which are computed from the sensor grid when the frame carries no picture. The differences are
 * then evaluated over the finished reading, looking values up by region name, and an unknown
 * region or invalid statistics give NaN.
 */
#include "monitor/reading/ModuleReading.h"

#include "analysis/RegionField.h"
#include "analysis/RegionStats.h"
#include "analysis/SensorHealth.h"
#include "monitor/reading/PictureWindow.h"
#include "pipeline/MLX90640.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double StatOf(const TStatTriple &stats, TStatKind stat) {
    if (!stats.Valid)
        return std::numeric_limits<double>::quiet_NaN();
    switch (stat) {
    case TStatKind::Max: return stats.Max;
    case TStatKind::Min: return stats.Min;
    case TStatKind::Avg: return stats.Avg;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// An empty name means the whole frame. With duplicate region names the first one wins, and the
// result is null when no region matches.
const TStatTriple *StatsOf(const TModuleReading &reading, const std::string &region) {
    if (region.empty())
        return &reading.Frame;
    for (const TRegionReading &r : reading.Regions)
        if (r.Name == region)
            return &r.Stats;
    return nullptr;
}

double DifferenceOf(const TModuleReading &reading, const TDifference &difference) {
    return EvaluateDifference(difference, [&](const TDifferenceTerm &term) {
        const TStatTriple *stats =
            StatsOf(reading, term.Region == kFrameReadout ? std::string() : term.Region);
        return stats ? StatOf(*stats, term.Stat) : std::numeric_limits<double>::quiet_NaN();
    });
}

}  // namespace

TModuleReading ReadFrame(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                         const std::vector<TDifference> &differences) {
    TModuleReading r;
    r.RangeLower = frame.Temperature_LowerLimit;
    r.RangeUpper = frame.Temperature_UpperLimit;
    r.FrameNumber = frame.FrameNumber;
    r.Ambient = frame.Ta;
    r.Supply = frame.Vdd;
    r.Frame.Max = frame.MaxPix.Temperature;
    r.Frame.Min = frame.MinPix.Temperature;
    r.Frame.Avg = frame.TemperatureAvg;
    // Valid needs all three values finite, so a NaN average alone makes StatOf answer NaN for max
    // and min as well.
    r.Frame.Valid = std::isfinite(r.Frame.Max) && std::isfinite(r.Frame.Min) && std::isfinite(r.Frame.Avg);
    r.Regions.reserve(regions.size());
    // A region with a surface of its own is computed again from the frame's raw
    // memories through the sensor maths; its work buffers are kept between frames.
    thread_local TRegionMeter meter;
    // A frame published without its picture temperatures: those under each region
    // are computed from its sensor grid, the same values the picture would hold.
    thread_local TPictureWindow window;
    // thread_local keeps one meter and one window per calling thread, so their buffers are not
    // shared between threads. Begin enlarges the whole grid once per frame, and each region then
    // fills only its own rectangle.
    const bool computed =
        frame.Picture.Empty() && !regions.empty() && window.Begin(frame.Pixs_Origin, frame.Drawing);
    // When Begin fails or there are no regions, the frame's own picture is used even if it is
    // empty.
    const TPictureValues &picture = computed ? window.Picture() : frame.Picture;
    for (const TRegion &region : regions) {
        if (computed) {
            // A spot fills a single pixel. min and max order the corners, so a region whose B lies
            // left of or above A still fills its rectangle.
            const TRegionPoint a = region.A, b = region.Kind == RK_Spot ? region.A : region.B;
            window.Fill(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        }
        const bool ownSurface = region.Emissivity || region.Reflected;
        const TRegionStats s = ownSurface ? meter.Measure(frame, region, picture)
                                          : RegionStatistics(picture, region, frame.Mirror_LR);
        r.Regions.push_back({region.Name, {s.Valid, s.Max, s.Min, s.Average}});
    }
    r.Differences.reserve(differences.size());
    // This runs after every region is in r, so a difference can read any region whatever its
    // position in the configuration.
    for (const TDifference &d : differences)
        r.Differences.push_back({d.Text(), DifferenceOf(r, d)});
    return r;
}

double WatchedValue(const TModuleReading &reading, const TWatchTarget &target) {
    // A difference takes precedence over the target's region and statistic.
    if (target.Difference)
        return DifferenceOf(reading, *target.Difference);
    const TStatTriple *stats = StatsOf(reading, target.Region);
    return stats ? StatOf(*stats, target.Stat) : std::numeric_limits<double>::quiet_NaN();
}
