#pragma once
// korvale-replay's exports: the recording-wide facts of the options and the
// recording, the writers its options ask for, and the progress line.

#include "export/ExportFrame.h"
#include "export/RecordingStream.h"
#include "replay/ReplayOptions.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Start time, emissivity and display settings of the replay (`object` set as the
// options say).
TExportInfo ReplayExportInfo(const TReplayOptions &options, const TRecordingStream &stream,
                             const TMLX90640 &object);

class TReplayVisible;

// Opens the TIFF, netCDF and CSV writers the options name; false with a message when
// one cannot be created (those opened before are removed when `writers` goes).
// `visible` (--visible): the track the video fuses in, frame by frame; it must
// outlive the writers.
bool OpenReplayExports(const TReplayOptions &options, const TExportInfo &info,
                       std::vector<std::unique_ptr<TExportWriter>> &writers, std::string *error,
                       TReplayVisible *visible = nullptr);

// "frame 120 of 4800 (2 %)" on one line of a terminal, renewed at most ten times a
// second; nothing when the stream is not a terminal.
class TProgressLine {
public:
    TProgressLine(std::FILE *out, int total);
    void Update(int done);
    void Done();  // ends the line

private:
    std::FILE *fOut;
    bool fTerminal;
    int fTotal;
    bool fShown = false;
    std::chrono::steady_clock::time_point fLast;
};
