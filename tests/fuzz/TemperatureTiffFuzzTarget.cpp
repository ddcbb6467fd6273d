// Fuzz target of the temperature TIFF reader behind the window's "Open…": arbitrary
// bytes as the file, read as the window reads it (LooksLikeTiff, every page checked
// by TTemperatureTiffPages, pages read by their place), the first page shown as a
// still picture through the sensor image object, and the same page read once more
// with LoadTemperatureTiff. The file lies in memory (memfd) and is read by its /proc
// path, as a file on disk.
//
// Besides the sanitizers, the target checks what callers rely on: a refusal is
// TTemperatureFileError; a page read is 24 rows of 32 finite values; both ways of
// reading a page give the same values; a page shown publishes a 512 x 384 picture.

#include "pipeline/MLX90640.h"
#include "pipeline/TemperatureTiff.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

int MemoryFile() {
    static const int fd = memfd_create("korvale-tiff-fuzz", MFD_CLOEXEC);
    Check(fd >= 0);
    return fd;
}

void CheckGrid(const TTemperatureRows &rows) {
    Check(rows.size() == 24);
    for (const std::vector<double> &row : rows) {
        Check(row.size() == 32);
        for (double v : row)
            Check(std::isfinite(v));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = MemoryFile();
    Check(ftruncate(fd, 0) == 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, off_t(written));
        Check(n > 0);
        written += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool tiff = LooksLikeTiff(path);
    Check(tiff == (size >= 4 &&
                   ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)))));
    if (!tiff)
        return 0;

    TTemperatureRows first;
    try {
        TTemperatureTiffPages pages(path);
        Check(pages.Count() >= 1);
        // The first pages in order, then the last and the first again: each is reached
        // by its directory's place, whatever was read before.
        for (int page : {0, 1, 2, pages.Count() - 1, 0}) {
            if (page >= pages.Count())
                continue;
            try {
                TTemperatureRows rows = pages.Read(page);
                CheckGrid(rows);
                if (page == 0) {
                    Check(first.empty() || first == rows);
                    first = std::move(rows);
                }
            } catch (const TTemperatureFileError &) {
            }
        }
        (void)pages.Description(pages.Count() - 1);
    } catch (const TTemperatureFileError &) {
    }

    // The same first page by LoadTemperatureTiff.
    try {
        const TTemperatureRows rows = LoadTemperatureTiff(path, 0);
        CheckGrid(rows);
        Check(first.empty() || first == rows);
        if (first.empty())
            first = rows;
    } catch (const TTemperatureFileError &) {
        Check(first.empty());
    }
    if (first.empty())
        return 0;

    static TMLX90640 *object = new TMLX90640;  // one for the run, as in the program
    const auto before = object->GetPublished();
    try {
        object->LoadDatasFromTemperatures(first, "page 1", 3.3, 25.0);
    } catch (const TTemperatureFileError &) {
        Check(object->GetPublished() == before);  // a refused page publishes nothing
        return 0;
    }
    const auto after = object->GetPublished();
    Check(after && after != before);
    Check(after->BmpPic.Width() == 512 && after->BmpPic.Height() == 384);
    return 0;
}
