#include "monitor/reading/ModuleReading.h"

#include "analysis/RegionField.h"
#include "analysis/RegionStats.h"
#include "analysis/SensorHealth.h"
#include "pipeline/MLX90640.h"

#include <cmath>
#include <limits>

TModuleReading ReadFrame(const TMLX90640Published &frame, const std::vector<TRegion> &regions) {
    TModuleReading r;
    r.FrameNumber = frame.FrameNumber;
    r.Ambient = frame.Ta;
    r.Supply = frame.Vdd;
    r.Frame.Max = frame.MaxPix.Temperature;
    r.Frame.Min = frame.MinPix.Temperature;
    r.Frame.Avg = frame.TemperatureAvg;
    r.Frame.Valid = std::isfinite(r.Frame.Max) && std::isfinite(r.Frame.Min) && std::isfinite(r.Frame.Avg);
    r.Regions.reserve(regions.size());
    // A region with a surface of its own is computed again from the frame's raw
    // memories through the sensor maths; its work buffers are kept between frames.
    thread_local TRegionMeter meter;
    for (const TRegion &region : regions) {
        const bool ownSurface = region.Emissivity || region.Reflected;
        const TRegionStats s = ownSurface ? meter.Measure(frame, region)
                                          : RegionStatistics(frame.Picture, region, frame.Mirror_LR);
        r.Regions.push_back({region.Name, {s.Valid, s.Max, s.Min, s.Average}});
    }
    return r;
}

double WatchedValue(const TModuleReading &reading, const TWatchTarget &target) {
    const TStatTriple *stats = target.Region.empty() ? &reading.Frame : nullptr;
    for (const TRegionReading &region : reading.Regions)
        if (!stats && region.Name == target.Region)
            stats = &region.Stats;
    if (!stats || !stats->Valid)
        return std::numeric_limits<double>::quiet_NaN();
    switch (target.Stat) {
    case TStatKind::Max: return stats->Max;
    case TStatKind::Min: return stats->Min;
    case TStatKind::Avg: return stats->Avg;
    }
    return std::numeric_limits<double>::quiet_NaN();
}
