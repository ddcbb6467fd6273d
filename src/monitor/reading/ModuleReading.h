#pragma once
// What one frame says, as the service reports it: the sensor's ambient temperature
// and supply voltage, the frame's maximum, minimum and average (the 32 x 24 sensor
// temperatures) and each region's, over the picture temperatures.

#include "analysis/Region.h"
#include "analysis/SensorHealth.h"  // TSensorFigures, as the service publishes them
#include "monitor/config/MonitorConfig.h"

#include <cstdint>
#include <string>
#include <vector>

struct TMLX90640Published;

struct TStatTriple {
    bool Valid = false;
    double Max = 0.0;
    double Min = 0.0;
    double Avg = 0.0;
};

struct TRegionReading {
    std::string Name;
    TStatTriple Stats;
};

// A difference the module's alarms watch, as it stood in the frame.
struct TDifferenceReading {
    std::string Name;    // as written back ("hot.max - cold.avg")
    double Value = 0.0;  // °C (= K); NaN when either side has none
};

struct TModuleReading {
    uint64_t FrameNumber = 0;
    double Ambient = 0.0;  // °C
    double Supply = 0.0;   // V
    TStatTriple Frame;
    std::vector<TRegionReading> Regions;  // in the order of the configuration
    std::vector<TDifferenceReading> Differences;
    // The colour range the frame's picture was made with (°C).
    double RangeLower = 0.0;
    double RangeUpper = 0.0;
};

// The reading of one published frame with the configured regions and the differences
// read from them.
TModuleReading ReadFrame(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                         const std::vector<TDifference> &differences = {});

// The value an alarm watches; NaN when the frame or the region has none.
double WatchedValue(const TModuleReading &reading, const TWatchTarget &target);
