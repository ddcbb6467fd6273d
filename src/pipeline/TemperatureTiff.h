#pragma once
// Temperature TIFF pages, as Korvale's TIFF export writes them: one sample of 32-bit
// IEEE float degrees Celsius per pixel, the 32 x 24 sensor grid, any compression
// libtiff reads. A page read here shows as a still picture the way a temperature
// file does (TMLX90640::LoadDatasFromTemperatures).

#include "pipeline/TemperatureFile.h"

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

// The temperatures of page `page` (from 0) of the file: 24 rows of 32 values. Throws
// TTemperatureFileError naming the file when it cannot be read, holds no such page,
// the page is not a 32 x 24 grid of 32-bit floats, or a value is not finite.
TTemperatureRows LoadTemperatureTiff(const std::string &fileName, int page = 0);

// Every page of a temperature TIFF (the export writes one per frame), for stepping
// through them: opening walks the file once, checks that every page is the sensor
// grid of 32-bit floats and keeps each page's ImageDescription; a page's values are
// read when asked for. The file stays open while the object lives.
class TTemperatureTiffPages {
public:
    // Throws TTemperatureFileError naming the file when it cannot be opened, holds no
    // page, or a page is not the sensor grid of 32-bit floats stored in rows.
    explicit TTemperatureTiffPages(const std::string &fileName);
    ~TTemperatureTiffPages();
    TTemperatureTiffPages(const TTemperatureTiffPages &) = delete;
    TTemperatureTiffPages &operator=(const TTemperatureTiffPages &) = delete;

    const std::string &FileName() const { return fFileName; }
    int Count() const { return int(fPages.size()); }
    // The page's ImageDescription ("" when it has none).
    const std::string &Description(int page) const { return fPages.at(size_t(page)).Description; }
    // The temperatures of page `page` (from 0): 24 rows of 32 values. Throws
    // TTemperatureFileError when the page cannot be read or a value is not finite.
    TTemperatureRows Read(int page);

private:
    struct TPage {
        uint64_t Offset = 0;  // of its directory
        std::string Description;
    };
    std::string fFileName;
    std::string fTiffError;  // the library's first message; outlives fTiff
    TIFF *fTiff = nullptr;
    std::vector<TPage> fPages;
};

// Whether the file begins as a TIFF ("II*\0", "MM\0*" or their BigTIFF forms).
bool LooksLikeTiff(const std::string &fileName);
