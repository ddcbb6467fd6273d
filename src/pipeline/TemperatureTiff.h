#pragma once
// Temperature TIFF pages, as Korvale's TIFF export writes them: one sample of 32-bit
// IEEE float degrees Celsius per pixel, the 32 x 24 sensor grid, any compression
// libtiff reads. A page read here shows as a still picture the way a temperature
// file does (TMLX90640::LoadDatasFromTemperatures).

#include "pipeline/TemperatureFile.h"

#include <string>

// The temperatures of page `page` (from 0) of the file: 24 rows of 32 values. Throws
// TTemperatureFileError naming the file when it cannot be read, holds no such page,
// the page is not a 32 x 24 grid of 32-bit floats, or a value is not finite.
TTemperatureRows LoadTemperatureTiff(const std::string &fileName, int page = 0);

// Whether the file begins as a TIFF ("II*\0", "MM\0*" or their BigTIFF forms).
bool LooksLikeTiff(const std::string &fileName);
