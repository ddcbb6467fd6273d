#pragma once
// Radiometric TIFF: one page per frame, 32-bit IEEE float temperatures in degrees
// Celsius, deflate-compressed, the sensor grid (32 x 24) or the picture (512 x 384).
// Each page's ImageDescription is a JSON object: frame index, time from the start (and
// the absolute time when the recording has one), emissivity, sensor ambient
// temperature, supply voltage, subpage, the module's parameters and the display
// settings. A single frame is a one-page file.

#include "export/ExportFrame.h"

#include <memory>
#include <string>

// The writer for `path`, or nullptr with a message when the file cannot be created.
std::unique_ptr<TExportWriter> OpenTiffExport(const std::string &path, const TExportInfo &info,
                                              TExportGrid grid, std::string *error);

// The JSON object of one page.
std::string TiffPageDescription(const TExportInfo &info, const TExportFrame &frame);
