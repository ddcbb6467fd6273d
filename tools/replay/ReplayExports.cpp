#include "replay/ReplayExports.h"

#include "export/CsvExport.h"
#include "export/NetCdfExport.h"
#include "export/TiffExport.h"

#include <unistd.h>

namespace {

TExportSetting Number(const std::string &name, double value) {
    TExportSetting s;
    s.Name = name;
    s.Number = value;
    return s;
}

TExportSetting Text(const std::string &name, const std::string &value) {
    TExportSetting s;
    s.Name = name;
    s.IsText = true;
    s.Text = value;
    return s;
}

const char *PaletteName(int item) {
    static const char *const kNames[] = {"Pseudo1",  "Pseudo2",  "Metal1", "Metal2", "Rainbow1",
                                         "Rainbow2", "Rainbow3", "Veska",  "Toral",  "Gray",
                                         "HSI",      "HSI_2",    "HSI_3"};
    return item >= 0 && item <= 12 ? kNames[item] : "";
}

}  // namespace

TExportInfo ReplayExportInfo(const TReplayOptions &o, const TRecordingStream &stream) {
    TExportInfo info;
    if (stream.HeaderRead) {
        info.StartUnixMicros = stream.Header.startUnixMicros;
        info.UtcOffsetSeconds = stream.Header.utcOffsetSeconds;
    }
    info.Emissivity = o.emissivity;
    info.Source = o.input == "-" ? "" : o.input;
    info.Display = {Text("palette", PaletteName(o.palette)),
                    Text("range", o.autoRange ? "auto" : "fixed"),
                    Number("lower_limit", o.lowerLimit),
                    Number("upper_limit", o.upperLimit),
                    Number("interpolation_first", o.interpFirst + 1),
                    Number("interpolation_second", o.interpSecond + 1),
                    Number("filter", o.filter ? 1 : 0),
                    Number("filter_method", o.filterMethod),
                    Number("filter_size", o.filterPixsCount),
                    Number("gauss_sigma", o.gaussSigma),
                    Number("mirror", o.mirror ? 1 : 0),
                    Number("pixel_correction", o.correction ? 1 : 0),
                    Number("smoothing", o.slugg ? 1 : 0),
                    Text("values", o.image ? "relative image" : "temperature")};
    return info;
}

bool OpenReplayExports(const TReplayOptions &o, const TExportInfo &info,
                       std::vector<std::unique_ptr<TExportWriter>> &writers, std::string *error) {
    if (!o.tiffFile.empty()) {
        auto w = OpenTiffExport(o.tiffFile, info, o.tiffGrid, error);
        if (!w)
            return false;
        writers.push_back(std::move(w));
    }
    if (!o.netcdfFile.empty()) {
        auto w = OpenNetCdfExport(o.netcdfFile, info, TExportGrid::Sensor, error);
        if (!w)
            return false;
        writers.push_back(std::move(w));
    }
    if (!o.csvFile.empty()) {
        auto w = OpenCsvExport(o.csvFile, error);
        if (!w)
            return false;
        writers.push_back(std::move(w));
    }
    return true;
}

TProgressLine::TProgressLine(std::FILE *out, int total)
    : fOut(out), fTerminal(::isatty(::fileno(out)) == 1), fTotal(total) {}

void TProgressLine::Update(int done) {
    if (!fTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (fShown && now - fLast < std::chrono::milliseconds(100) && done < fTotal)
        return;
    fLast = now;
    fShown = true;
    const int percent = fTotal > 0 ? int(100.0 * done / fTotal) : 0;
    std::fprintf(fOut, "\rkorvale-replay: frame %d of %d (%d %%)", done, fTotal,
                 percent > 100 ? 100 : percent);
    std::fflush(fOut);
}

void TProgressLine::Done() {
    if (fTerminal && fShown) {
        std::fputc('\n', fOut);
        std::fflush(fOut);
    }
    fShown = false;
}
