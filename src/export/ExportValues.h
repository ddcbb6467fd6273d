#pragma once
// The numbers every format writes: a frame's temperatures as 32-bit floats row by
// row, the module's parameters by name, and times as text.

#include "export/ExportFrame.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The frame's temperatures of `grid`, row by row (pixel (x, y) at [y * width + x]),
// rounded to float. False when the frame lacks that grid.
bool GridTemperatures(const TMLX90640Published &frame, TExportGrid grid, std::vector<float> &values,
                      int &width, int &height);

// The size of a grid: 32 x 24 or 512 x 384.
int GridWidth(TExportGrid grid);
int GridHeight(TExportGrid grid);

// The module's settings of a parameter block, by name (out_baud, adc_resolution,
// refresh_rate, ...), as the module reports them.
std::vector<std::pair<std::string, int>> ModuleParameters(const TSysParsBlock &block);

// "2026-12-13T10:00:01.623456+01:00": the moment in the recording machine's local
// time, ISO 8601 with microseconds.
std::string IsoLocalTime(int64_t unixMicros, int32_t utcOffsetSeconds);
// "2026-12-13 09:00:01.623456 +00:00": the moment in UTC, as CF time units name it.
std::string CfUtcTime(int64_t unixMicros);

// The shortest text that reads back to exactly v ("23.5", "-100", "1e-05"), with a
// dot whatever the locale.
std::string ShortestText(double v);
// Appends the same to `out`.
void AppendShortest(std::string &out, double v);
