#pragma once
// NetCDF-4 following the CF conventions (1.8): temperature(time, y, x) as float in
// degree_Celsius, time in seconds since the recording's start (its units naming that
// start when the recording has one), the sensor's ambient temperature ta(time) and
// supply voltage vdd(time), the frame numbers; chunked by frames and deflated. Global
// attributes name the program, its version, the emissivity and the display settings.

#include "export/ExportFrame.h"

#include <memory>
#include <string>

// The writer for `path`, or nullptr with a message when the file cannot be created.
std::unique_ptr<TExportWriter> OpenNetCdfExport(const std::string &path, const TExportInfo &info,
                                                TExportGrid grid, std::string *error);
