// Writes the seed corpus of the temperature TIFF fuzzer with libtiff: pages as the
// export writes them (one 32-bit float per pixel of the 32 x 24 grid, deflate, one
// strip, a JSON description), their other forms a reader meets (no compression,
// LZW with the float predictor, several strips, big-endian, BigTIFF, several pages)
// and pages the reader refuses (a wrong size, 16-bit integers, tiles, a NaN).
//
//   make_tiff_seeds <folder>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

namespace {

// Writes a fixed set of TIFF seed files, each a list of pages, into the folder named by the single
// argument. Each TSeedPage describes one page's layout. main copies the default page and changes
// single fields to make the variants, and WriteSeed writes each page of a list as its own
// directory, counting pages from 0. Any failure to open or write a file ends the program with
// status 1, so a partly written corpus is always reported.
struct TSeedPage {
    uint32_t Width = 32;
    uint32_t Height = 24;
    uint16_t Bits = 32;
    uint16_t Format = SAMPLEFORMAT_IEEEFP;
    uint16_t Compression = COMPRESSION_ADOBE_DEFLATE;
    uint16_t Predictor = 1;
    uint32_t RowsPerStrip = 24;
    bool Tiled = false;
    bool NaN = false;
    const char *Description = R"({"program":"Korvale","frame":0,"time_s":0,"ta":25.1,"vdd":3.3})";
};

// The mode string goes straight to TIFFOpen, so byte order and BigTIFF are chosen per file by the
// caller.
bool WriteSeed(const std::string &path, const char *mode, const std::vector<TSeedPage> &pages) {
    TIFF *tif = TIFFOpen(path.c_str(), mode);
    if (!tif)
        return false;
    int number = 0;
    for (const TSeedPage &p : pages) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.Width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.Height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.Bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.Format);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.Compression);
        if (p.Predictor != 1)
            TIFFSetField(tif, TIFFTAG_PREDICTOR, p.Predictor);
        // The page tag carries the page's index and 0 as the total page count.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(number), uint16_t(0));
        // A null Description, as in the plain variant and everything copied from it, writes no
        // description tag at all.
        if (p.Description)
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.Description);
        // This is 4 bytes per sample for float pages and 2 for the 16-bit integer pages.
        const size_t bytes = p.Bits / 8;
        std::vector<unsigned char> row(p.Width * bytes);
        auto fill = [&](uint32_t y, std::vector<unsigned char> &out, uint32_t width) {
            for (uint32_t x = 0; x < width; ++x) {
                // Each value rises by 1 per page, so pages of one file can be told apart; for
                // example page 1, x = 4, y = 2 gives 20 + 1 + 1 + 1 = 23.0, stored as 2300 on
                // integer pages.
                const double t = 20.0 + 0.25 * x + 0.5 * y + number;
                if (p.Bits == 32) {
                    // Only pixel (3, 2) becomes NaN; every other value stays finite.
                    float f = (p.NaN && x == 3 && y == 2) ? NAN : float(t);
                    std::memcpy(&out[x * 4], &f, 4);
                } else {
                    const uint16_t v = uint16_t(t * 100);
                    std::memcpy(&out[x * 2], &v, 2);
                }
            }
        };
        // A 32 x 24 page takes 2 x 2 tiles of 16 x 16. The bottom tiles also fill rows 24..31 with
        // the same formula, even though those rows lie beyond the image height.
        if (p.Tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
            std::vector<unsigned char> tile(16 * 16 * bytes);
            for (uint32_t ty = 0; ty < p.Height; ty += 16)
                for (uint32_t tx = 0; tx < p.Width; tx += 16) {
                    for (uint32_t y = 0; y < 16; ++y) {
                        std::vector<unsigned char> line(16 * bytes);
                        fill(ty + y, line, 16);
                        std::memcpy(&tile[y * 16 * bytes], line.data(), line.size());
                    }
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
                }
        } else {
            // Rows per strip of 24 gives one strip. The strips variant's 5 gives five strips of 5,
            // 5, 5, 5 and 4 rows.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.RowsPerStrip);
            for (uint32_t y = 0; y < p.Height; ++y) {
                fill(y, row, p.Width);
                // A scanline write returns 1 on success. On any other result the file is closed
                // before giving up, so the handle is not left open.
                if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) {
                    TIFFClose(tif);
                    return false;
                }
            }
        }
        // Writing the directory closes the page, so the fields set on the next pass start a new
        // page.
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return false;
        }
        ++number;
    }
    TIFFClose(tif);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tiff_seeds <folder>\n");
        // Status 2 marks a usage error, which sets it apart from a write failure (status 1).
        return 2;
    }
    const std::string dir = argv[1];
    TSeedPage exported;
    TSeedPage plain = exported;
    plain.Compression = COMPRESSION_NONE;
    plain.Description = nullptr;
    TSeedPage lzw = exported;
    lzw.Compression = COMPRESSION_LZW;
    lzw.Predictor = PREDICTOR_FLOATINGPOINT;
    // Variants derived from plain keep no compression and no description unless they set their
    // own; packbits keeps the five-row strips.
    TSeedPage strips = plain;
    strips.RowsPerStrip = 5;
    TSeedPage packbits = strips;
    packbits.Compression = COMPRESSION_PACKBITS;
    TSeedPage wrongSize = plain;
    wrongSize.Width = 33;
    TSeedPage integers = plain;
    integers.Bits = 16;
    integers.Format = SAMPLEFORMAT_UINT;
    TSeedPage tiled = plain;
    tiled.Tiled = true;
    TSeedPage nan = plain;
    nan.NaN = true;

    struct TSeed {
        const char *Name;
        const char *Mode;
        std::vector<TSeedPage> Pages;
    };
    // In the mode strings, "b" writes big-endian and "8" writes BigTIFF, as libtiff defines these
    // letters.
    const std::vector<TSeed> seeds = {
        {"exported.tif", "w", {exported}},
        {"exported-3-pages.tif", "w", {exported, exported, exported}},
        {"plain.tif", "w", {plain}},
        {"plain-big-endian.tif", "wb", {plain}},
        {"plain-bigtiff.tif", "w8", {plain, plain}},
        {"lzw-float-predictor.tif", "w", {lzw, lzw}},
        {"strips.tif", "w", {strips}},
        {"packbits.tif", "w", {packbits}},
        {"second-page-wrong-size.tif", "w", {plain, wrongSize}},
        {"integers.tif", "w", {integers}},
        {"tiled.tif", "w", {tiled}},
        {"nan.tif", "w", {nan}},
    };
    for (const TSeed &s : seeds) {
        const std::string path = dir + "/" + s.Name;
        if (!WriteSeed(path, s.Mode, s.Pages)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
