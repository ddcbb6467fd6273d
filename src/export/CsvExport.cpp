/*
 * Writes the sensor grid as CSV through a TWholeFile. OpenCsvExport builds a TCsvExport and calls
 * Open, which fails when the file could not be created and otherwise sets up buffering and writes
 * the header line. Each Write formats one frame with CsvExportLine into a reused string and
 * appends it. Finish refuses an export without frames and otherwise commits the file.
 */
#include "export/CsvExport.h"

#include "export/ExportValues.h"
#include "pipeline/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The header and every line walk rows outer and columns inner, so names and values stay in step:
// 24 x 32 = 768 temperature columns after time_s and frame.
constexpr int kColumns = 32;
constexpr int kRows = 24;

class TCsvExport : public TExportWriter {
public:
    TCsvExport(const std::string &path, TTempUnit unit) : fPath(path), fFile(path), fUnit(unit) {}

    bool Open(std::string *error) {
        if (!fFile.File())
            return ExportFail(error, fFile.Error());
        // setvbuf must come before the first write to the stream, hence before the header; full
        // buffering with 1 MiB keeps each per-frame fwrite from reaching the file on its own.
        fBuffer.resize(1 << 20);
        std::setvbuf(fFile.File(), fBuffer.data(), _IOFBF, fBuffer.size());
        const std::string header = CsvExportHeader(fUnit) + '\n';
        return Put(header, error);
    }

    bool Write(const TExportFrame &frame, std::string *error) override {
        // fLine is reused for every frame so its capacity carries over; CsvExportLine clears it
        // only once the frame has passed its checks.
        if (!CsvExportLine(frame, fLine))
            return ExportFail(error,
                              "Frame " + std::to_string(frame.Index) + " has no temperatures to write");
        fLine += '\n';
        if (!Put(fLine, error))
            return false;
        ++fFrames;
        return true;
    }

    bool Finish(std::string *error) override {
        if (fFrames == 0)
            return ExportFail(error, "No frame to write to \"" + fPath + "\"");
        if (!fFile.Commit())
            return ExportFail(error, fFile.Error());
        return true;
    }

private:
    bool Put(const std::string &text, std::string *error) {
        // errno is cleared so that a short write which sets no errno reports EIO rather than an
        // older error.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), fFile.File()) != text.size())
            return ExportFail(error, "Cannot write \"" + fPath + "\": " + std::strerror(errno ? errno : EIO));
        return true;
    }

    std::string fPath;
    std::vector<char> fBuffer;  // before fFile: the stream uses it until fFile closes it
    TWholeFile fFile;
    std::string fLine;
    TTempUnit fUnit;
    int fFrames = 0;
};

}  // namespace

std::string CsvExportHeader(TTempUnit unit) {
    const std::string suffix =
        unit == TTempUnit::Fahrenheit ? "_degF" : (unit == TTempUnit::Kelvin ? "_K" : "");
    std::string h = "time_s,frame";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            h += ",t_" + std::to_string(r) + "_" + std::to_string(c) + suffix;
    return h;
}

bool CsvExportLine(const TExportFrame &frame, std::string &line) {
    if (!frame.Published)
        return false;
    const TPixels &pixs = frame.Published->Pixs_Origin;
    // The grid is indexed [column][row]: at least 32 columns of at least 24 rows each are
    // required, and anything beyond that is ignored.
    if (pixs.size() < size_t(kColumns))
        return false;
    for (const auto &column : pixs)
        if (column.size() < size_t(kRows))
            return false;
    line.clear();
    AppendShortest(line, frame.TimeSeconds);
    line += ',';
    line += std::to_string(frame.Index);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            line += ',';
            // Column first, then row: pixs[c][r] is the value named t_r_c in the header.
            AppendShortest(line, pixs[size_t(c)][size_t(r)].Temperature);
        }
    return true;
}

// The writer is returned only once Open has succeeded; on failure it is destroyed here and *error
// already holds the message.
std::unique_ptr<TExportWriter> OpenCsvExport(const std::string &path, std::string *error, TTempUnit unit) {
    auto writer = std::make_unique<TCsvExport>(path, unit);
    if (!writer->Open(error))
        return nullptr;
    return writer;
}
