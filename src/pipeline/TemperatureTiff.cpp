/*
 * Reads temperature pages from TIFF files through libtiff. LoadTemperatureTiff opens the file,
 * moves to a page by counting directories and reads it once. TTemperatureTiffPages instead keeps
 * the file open, records each directory's offset and description in one walk, and later jumps
 * straight to a stored offset. Both paths share CheckSensorPage, which refuses anything but a 32 x
 * 24 single-sample 32-bit float grid stored in rows, and ReadSensorPage, which turns scanlines
 * into rows of doubles and rejects non-finite values.
 */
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
    // The magic number is 42 for classic TIFF and 43 for BigTIFF. Byte order decides where its
    // nonzero byte sits: head[2] after "II", head[3] after "MM". A file that cannot be opened or
    // is shorter than four bytes gives false.
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

namespace {

std::string TiffName(const std::string &fileName) {
    return "Temperature TIFF \"" + fileName + "\"";
}

// Throws unless the current page is the sensor grid of 32-bit floats in rows.
void CheckSensorPage(TIFF *tif, const std::string &name) {
    // Width and height start at 0, so a page lacking those tags fails the size check.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (width != kColumns || height != kRows)
        throw TTemperatureFileError(name + ": the page is " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels, not the sensor grid of 32 x 24");
    if (bits != 32 || samples != 1 || format != SAMPLEFORMAT_IEEEFP)
        throw TTemperatureFileError(name + ": the page does not hold one 32-bit float temperature per pixel");
    // A row of 32 floats must take exactly 128 bytes. Tiled pages cannot be read with
    // TIFFReadScanline.
    if (TIFFIsTiled(tif) || TIFFScanlineSize(tif) != tmsize_t(kColumns * sizeof(float)))
        throw TTemperatureFileError(name + ": the page is not stored in rows");
}

// The current page's temperatures.
TTemperatureRows ReadSensorPage(TIFF *tif, const std::string &name, const std::string &tiffError) {
    TTemperatureRows rows(kRows, std::vector<double>(kColumns));
    std::vector<float> line(kColumns);
    for (uint32_t y = 0; y < kRows; ++y) {
        // Rows are read in order 0..23, and the library's first error text is used when there is
        // one.
        if (TIFFReadScanline(tif, line.data(), y, 0) != 1)
            throw TTemperatureFileError(name + ": " + (tiffError.empty() ? "cannot be read" : tiffError));
        for (uint32_t x = 0; x < kColumns; ++x) {
            // Row and value are counted from 1 in the message.
            if (!std::isfinite(line[x]))
                throw TTemperatureFileError(name + ", row " + std::to_string(y + 1) + ", value " +
                                            std::to_string(x + 1) + ": not a number");
            rows[y][x] = line[x];
        }
    }
    return rows;
}

}  // namespace

TTemperatureRows LoadTemperatureTiff(const std::string &fileName, int page) {
    const std::string name = TiffName(fileName);
    std::string tiffError;
    // tiffError is declared before tif, so it is destroyed after the handle, as
    // OpenTiffKeepingMessages requires. The closer also shuts the file on every throw below.
    std::unique_ptr<TIFF, TTiffCloser> tif(OpenTiffKeepingMessages(fileName, "r", &tiffError));
    if (!tif)
        throw TTemperatureFileError(name + ": " + (tiffError.empty() ? "cannot be opened" : tiffError));
    // A negative page is tested first, before the cast to tdir_t could wrap it into a large index.
    if (page < 0 || !TIFFSetDirectory(tif.get(), tdir_t(page)))
        throw TTemperatureFileError(name + " has no page " + std::to_string(page + 1));
    CheckSensorPage(tif.get(), name);
    return ReadSensorPage(tif.get(), name, tiffError);
}

TTemperatureTiffPages::TTemperatureTiffPages(const std::string &fileName) : fFileName(fileName) {
    const std::string name = TiffName(fileName);
    fTiff = OpenTiffKeepingMessages(fileName, "r", &fTiffError);
    if (!fTiff)
        throw TTemperatureFileError(name + ": " + (fTiffError.empty() ? "cannot be opened" : fTiffError));
    try {
        // Each page's directory is remembered by its offset, so any page is reached
        // at once later (counting directories from the first would walk the file).
        do {
            // The page number in the message is the 1-based index of the directory being checked.
            CheckSensorPage(fTiff, name + ", page " + std::to_string(fPages.size() + 1));
            TPage page;
            // The offset is taken before TIFFReadDirectory moves on to the next directory.
            page.Offset = uint64_t(TIFFCurrentDirOffset(fTiff));
            char *description = nullptr;
            if (TIFFGetField(fTiff, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
                page.Description = description;
            fPages.push_back(std::move(page));
        } while (TIFFReadDirectory(fTiff));
    } catch (...) {
        // A throwing constructor never runs the destructor, so the handle is closed here.
        TIFFClose(fTiff);
        fTiff = nullptr;
        throw;
    }
}

TTemperatureTiffPages::~TTemperatureTiffPages() {
    if (fTiff)
        TIFFClose(fTiff);
}

TTemperatureRows TTemperatureTiffPages::Read(int page) {
    const std::string name = TiffName(fFileName) + ", page " + std::to_string(page + 1);
    if (page < 0 || page >= Count())
        throw TTemperatureFileError(TiffName(fFileName) + " has no page " + std::to_string(page + 1));
    // KeepTiffError keeps only the first message, so clearing lets this read report its own
    // failure instead of an older one.
    fTiffError.clear();
    if (!TIFFSetSubDirectory(fTiff, toff_t(fPages[size_t(page)].Offset)))
        throw TTemperatureFileError(name + ": " + (fTiffError.empty() ? "cannot be read" : fTiffError));
    CheckSensorPage(fTiff, name);
    return ReadSensorPage(fTiff, name, fTiffError);
}
