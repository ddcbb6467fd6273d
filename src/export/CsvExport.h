#pragma once
// CSV of the sensor grid: a header line "time_s,frame,t_0_0,...,t_23_31", then one
// line per frame with its time in seconds from the start, its number and its 768
// temperatures row by row (t_ROW_COLUMN, as the data grid shows them). Numbers in
// the shortest form that reads back exactly, with a dot whatever the locale.

#include "export/ExportFrame.h"

#include <memory>
#include <string>

// In another unit than °C the temperature columns say it: t_0_0_degF, t_0_0_K.
std::string CsvExportHeader(TTempUnit unit = TTempUnit::Celsius);
// One frame's line without its line end; false when the frame has no sensor grid.
bool CsvExportLine(const TExportFrame &frame, std::string &line);

// The writer for `path`, or nullptr with a message when the file cannot be created.
std::unique_ptr<TExportWriter> OpenCsvExport(const std::string &path, std::string *error,
                                             TTempUnit unit = TTempUnit::Celsius);
