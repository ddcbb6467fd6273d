#include "pipeline/TemperatureTiff.h"

#include "pipeline/TiffOpen.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kColumns = 32;
constexpr uint32_t kRows = 24;

struct TTiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

}  // namespace

bool LooksLikeTiff(const std::string &fileName) {
    std::ifstream in(fileName, std::ios::binary);
    unsigned char head[4] = {};
    if (!in.read(reinterpret_cast<char *>(head), 4))
        return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

TTemperatureRows LoadTemperatureTiff(const std::string &fileName, int page) {
    const std::string name = "Temperature TIFF \"" + fileName + "\"";
    std::string tiffError;
    std::unique_ptr<TIFF, TTiffCloser> tif(OpenTiffKeepingMessages(fileName, "r", &tiffError));
    if (!tif)
        throw TTemperatureFileError(name + ": " + (tiffError.empty() ? "cannot be opened" : tiffError));
    if (page < 0 || !TIFFSetDirectory(tif.get(), tdir_t(page)))
        throw TTemperatureFileError(name + " has no page " + std::to_string(page + 1));

    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (width != kColumns || height != kRows)
        throw TTemperatureFileError(name + ": the page is " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels, not the sensor grid of 32 x 24");
    if (bits != 32 || samples != 1 || format != SAMPLEFORMAT_IEEEFP)
        throw TTemperatureFileError(name + ": the page does not hold one 32-bit float temperature per pixel");
    if (TIFFIsTiled(tif.get()) || TIFFScanlineSize(tif.get()) != tmsize_t(kColumns * sizeof(float)))
        throw TTemperatureFileError(name + ": the page is not stored in rows");

    TTemperatureRows rows(kRows, std::vector<double>(kColumns));
    std::vector<float> line(kColumns);
    for (uint32_t y = 0; y < kRows; ++y) {
        if (TIFFReadScanline(tif.get(), line.data(), y, 0) != 1)
            throw TTemperatureFileError(name + ": " + (tiffError.empty() ? "cannot be read" : tiffError));
        for (uint32_t x = 0; x < kColumns; ++x) {
            if (!std::isfinite(line[x]))
                throw TTemperatureFileError(name + ", row " + std::to_string(y + 1) + ", value " +
                                            std::to_string(x + 1) + ": not a number");
            rows[y][x] = line[x];
        }
    }
    return rows;
}
