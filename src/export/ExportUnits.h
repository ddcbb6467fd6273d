#pragma once
// A published frame with every temperature corrected and in another unit, for the
// files written in that unit: the sensor grid, the picture temperatures, the
// minimum, maximum, average, ambient and the colour limits. The picture's colours
// stay as they were computed.

#include "export/ExportFrame.h"
#include "pipeline/MLX90640.h"
#include "pipeline/TempUnits.h"

#include <memory>

// `frame` itself (shared) when the correction changes nothing and the unit is °C.
std::shared_ptr<const TMLX90640Published> FrameInUnit(const std::shared_ptr<const TMLX90640Published> &frame,
                                                      const TTempCorrection &correction, TTempUnit unit);

// The files' own account of the unit: `info` takes the unit and correction, its colour
// limits (lower_limit, upper_limit) are given in the unit as the values are, and the
// settings "unit", "correction_offset" and "correction_gain" are added. What
// korvale-replay --unit and the window's export both write.
void SetExportUnit(TExportInfo &info, TTempUnit unit, const TTempCorrection &correction);
