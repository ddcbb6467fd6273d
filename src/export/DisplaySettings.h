#pragma once
// The display settings of a sensor image object: copied to the object an export
// replays with (so the export computes as the window shows), and named for the
// exported files' metadata.

#include "export/ExportFrame.h"
#include "pipeline/MLX90640.h"

#include <vector>

// Every display option of `from` (and the colour range as it stands) into `to`.
void CopyDisplayOptions(const TMLX90640 &from, TMLX90640 &to);

// palette, range, lower_limit, upper_limit, interpolation_first/second (points 2..4),
// filter, filter_method, filter_size, gauss_sigma, mirror, pixel_correction,
// smoothing, values ("temperature" or "relative image").
std::vector<TExportSetting> DisplaySettingsOf(const TMLX90640 &object);

// The export facts of an object: its emissivity and display settings.
TExportInfo ExportInfoOf(const TMLX90640 &object);
