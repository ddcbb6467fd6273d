/*
 * Turns the options and the read recording into the recording-wide export facts, opens one writer
 * per named export in the fixed order TIFF, netCDF, CSV, video, and draws a throttled progress
 * line on a terminal. ReplayExportInfo's result feeds OpenReplayExports, whose writers the caller
 * then fills frame by frame; TProgressLine is updated once per frame and closed with Done.
 */
#include "replay/ReplayExports.h"

#include "export/CsvExport.h"
#include "export/DisplaySettings.h"
#include "export/ExportUnits.h"
#include "export/NetCdfExport.h"
#include "export/TiffExport.h"

#ifdef KORVALE_REPLAY_VIDEO
#include "replay/ReplayVisible.h"
#include "ui/render/VideoExport.h"
#endif

#include <sys/stat.h>
#include <unistd.h>

// The start time comes from the capture header when one was read; otherwise, for a named file (not
// "-", standard input), the file's modification time stands for the end of the stream, in
// microseconds: 12 s and 345678901 ns give 12345678.
TExportInfo ReplayExportInfo(const TReplayOptions &o, const TRecordingStream &stream,
                             const TMLX90640 &object) {
    TExportInfo info = ExportInfoOf(object);
    if (stream.HeaderRead) {
        info.StartUnixMicros = stream.Header.startUnixMicros;
        info.UtcOffsetSeconds = stream.Header.utcOffsetSeconds;
    } else if (o.input != "-") {
        // A raw stream names no start; its file was last written with its last frame.
        struct stat st {};
        if (::stat(o.input.c_str(), &st) == 0)
            info.StreamEndUnixMicros = int64_t(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
    }
    // Standard input names no source, so the metadata gets an empty one.
    info.Source = o.input == "-" ? "" : o.input;
    for (TExportSetting &s : info.Display)
        if (s.Name == "range" && o.histogramRange)
            s.Text = "histogram";
    // The limits named in the metadata are in the unit, as the values are.
    SetExportUnit(info, o.unit, o.tempCorrection);
    // The share is kept as a fraction, so --clip 1 arrives here as 0.01.
    if (o.histogramRange)
        info.Display.push_back({"clip_share", false, o.clipShare, ""});
    return info;
}

// The writers open in turn and the first failure returns at once with the opener's message;
// writers already pushed stay in `writers` for the caller to drop.
bool OpenReplayExports(const TReplayOptions &o, const TExportInfo &info,
                       std::vector<std::unique_ptr<TExportWriter>> &writers, std::string *error,
                       TReplayVisible *visible) {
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
        auto w = OpenCsvExport(o.csvFile, error, o.unit);
        if (!w)
            return false;
        writers.push_back(std::move(w));
    }
    if (!o.videoFile.empty()) {
#ifdef KORVALE_REPLAY_VIDEO
        TComposeOptions compose;
        compose.ShowTargets = o.videoMarks;
        compose.ShowTargetNames = o.videoMarkNames;
        // --image draws the relative infrared image, so the video is then not on an absolute
        // scale.
        compose.Absolute = !o.image;
        if (visible) {
            compose.Visible = visible->Layer(-1.0);  // mode and amount; the image comes per frame
            // The lambda keeps the raw pointer, so the visible track must live as long as the
            // video writer.
            compose.VisibleAt = [visible](double seconds) { return visible->At(seconds); };
        }
        auto w = OpenVideoExport(o.videoFile, compose, o.videoSpeed, error);
        if (!w)
            return false;
        writers.push_back(std::move(w));
#else
        (void)visible;
        // Without the video libraries, --video fails here even though the options parsed.
        if (error)
            *error = "this korvale-replay was built without the window's libraries and writes no video";
        return false;
#endif
    }
    return true;
}

// Whether the stream is a terminal is decided once; Update does nothing when it is not.
TProgressLine::TProgressLine(std::FILE *out, int total)
    : fOut(out), fTerminal(::isatty(::fileno(out)) == 1), fTotal(total) {}

void TProgressLine::Update(int done) {
    if (!fTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Redrawn on the first call, after 100 ms, or at the last frame, so the final count always
    // shows; 120 of 4800 gives int(2.5) = 2 %, a count above the total shows 100 %, and a zero
    // total shows 0 %.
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
    // The newline is written only when a line was drawn; clearing fShown makes a later Update draw
    // at once.
    if (fTerminal && fShown) {
        std::fputc('\n', fOut);
        std::fflush(fOut);
    }
    fShown = false;
}
