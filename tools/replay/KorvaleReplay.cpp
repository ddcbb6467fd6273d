// korvale-replay: replays a capture file or a raw recording of the module's serial
// stream through the program's frame intake and sensor image object; prints a CSV
// line per frame, optionally writes temperatures and pictures per frame, and exports
// the recording (or a cut of it) as TIFF, netCDF, CSV or video.

#include "export/ExportRun.h"
#include "export/ExportUnits.h"
#include "export/RecordingStream.h"
#include "pipeline/WholeFile.h"
#include "protocol/LiveCaptureUrl.h"
#include "replay/ReplayExports.h"
#include "replay/ReplayLive.h"
#include "replay/ReplayOptions.h"
#include "replay/ReplayOutputs.h"
#include "replay/ReplaySession.h"
#include "replay/ReplayWriters.h"

#ifdef KORVALE_REPLAY_VIDEO
#include "replay/ReplayVisible.h"

#include <QGuiApplication>
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// SIGINT and SIGTERM only raise this flag; the replay looks at it between frames, the
// files being written within each write and before they take their names (see
// TWholeFileCancelScope), and everything unwinds from there: the writers' destructors
// remove what they began.
std::atomic<bool> gStop{false};
volatile std::sig_atomic_t gStopSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnStopSignal(int signal) {
    gStopSignal = signal;
    gStop.store(true);
}

// The signals that stop a run: Ctrl-C, kill, the terminal gone, the reader of
// standard output gone. Each would otherwise end the program where it stands, with
// its files half written beside their names.
struct TStopSignal {
    int Number;
    const char *Name;
};
constexpr TStopSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};

void CatchStopSignals() {
    for (const TStopSignal &s : kStopSignals) {
        struct sigaction old {};
        // A signal ignored from the start (a job started in the background) stays ignored.
        if (::sigaction(s.Number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(s.Number, &action, nullptr);
    }
}

// The exit status of a run stopped by the signal: 128 + its number (130 for SIGINT,
// 143 for SIGTERM).
int Stopped(const std::string &what) {
    const int signal = gStopSignal ? int(gStopSignal) : SIGINT;
    const char *name = "a signal";
    for (const TStopSignal &s : kStopSignals)
        if (s.Number == signal)
            name = s.Name;
    std::cerr << "korvale-replay: cancelled (" << name << ") " << what << "\n";
    return 128 + signal;
}

// The exports' files in the order OpenReplayExports opens their writers.
std::vector<std::string> ExportFiles(const TReplayOptions &o) {
    std::vector<std::string> files;
    for (const std::string *f : {&o.tiffFile, &o.netcdfFile, &o.csvFile, &o.videoFile})
        if (!f->empty())
            files.push_back(*f);
    return files;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    TReplayOptions options;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (ParseReplayOptions(args, options, &error)) {
    case TParseResult::Help: std::cout << ReplayUsage(); return 0;
    case TParseResult::Version: std::cout << "korvale-replay " KORVALE_VERSION "\n"; return 0;
    case TParseResult::Error: std::cerr << "korvale-replay: " << error << "\n" << ReplayUsage(); return 2;
    case TParseResult::Run: break;
    }
    if (const std::string clash = OutputClash(options); !clash.empty()) {
        std::cerr << "korvale-replay: " << clash << "; nothing written\n";
        return 2;
    }
    // --visible: the recording's camera track, refused before anything is read or
    // written when there is none.
#ifdef KORVALE_REPLAY_VIDEO
    TReplayVisible visible;
    if (options.visible && !visible.Open(options.input, options.fusion, options.fusionAmount, &error)) {
        std::cerr << "korvale-replay: " << error << "; nothing written\n";
        return 2;
    }
    TReplayVisible *visibleTrack = options.visible ? &visible : nullptr;
#else
    if (options.visible) {
        std::cerr << "korvale-replay: this korvale-replay was built without the window's libraries and "
                     "fuses no visible track\n";
        return 2;
    }
#endif

    // A capture file's chunks, up to any damage, joined: the stream is replayed like a
    // raw recording, so both give the same lines. While it is read nothing has been
    // written, and a signal ends the program as usual (also amid a read from a pipe).
    TRecordingStream stream;
    bool read = false;
    if (IsCaptureUrl(options.input)) {
        // A service's live stream: read until it ends, the cut is complete or a
        // signal comes; a signal then only ends the reading, and what came is replayed.
        CatchStopSignals();
        std::string ended;
        read = ReadLiveRecordingStream(options.input, options.cut, gStop, stream, &ended, &error);
        if (!ended.empty())
            std::cerr << "korvale-replay: " << ended << "\n";
        gStop = false;
        gStopSignal = 0;
    } else {
        read = ReadRecordingStream(options.input, stream, &error);
        CatchStopSignals();
    }
    const TWholeFileCancelScope cancelScope(gStop);
    if (!read || !PrepareOutputDirs(options, &error)) {
        std::cerr << "korvale-replay: " << error << "\n";
        return 1;
    }
    if (stream.IsCapture) {
        if (stream.Status.condition == TCaptureCondition::Unsupported) {
            std::cerr << "korvale-replay: " << options.input << ": " << stream.Status.Text() << "\n";
            return 1;
        }
        if (stream.HeaderRead)
            std::cerr << "korvale-replay: capture started " << FormatCaptureStart(stream.Header) << ", "
                      << stream.Chunks << " chunks\n";
        if (!stream.Status.Sound())
            std::cerr << "korvale-replay: " << options.input << ": " << stream.Status.Text()
                      << "; replaying what comes before\n";
    }

#ifdef KORVALE_REPLAY_VIDEO
    // The video's texts are drawn with Qt's fonts, which need an application; it
    // draws off the screen whatever display there is.
    std::unique_ptr<QGuiApplication> app;
    static int appArgc = 1;
    static char appName[] = "korvale-replay";
    static char *appArgv[] = {appName, nullptr};
    if (!options.videoFile.empty() || options.visible) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
    }
#endif
    TReplaySession session(options);
    std::vector<std::unique_ptr<TExportWriter>> owned;
#ifdef KORVALE_REPLAY_VIDEO
    const bool opened = OpenReplayExports(options, ReplayExportInfo(options, stream, session.Object()), owned,
                                          &error, visibleTrack);
#else
    const bool opened =
        OpenReplayExports(options, ReplayExportInfo(options, stream, session.Object()), owned, &error);
#endif
    if (!opened) {
        std::cerr << "korvale-replay: " << error << "\n";
        return 1;
    }
    std::vector<TExportWriter *> writers;
    for (auto &w : owned)
        writers.push_back(w.get());
    std::vector<std::string> files = ExportFiles(options);
    files.resize(owned.size());
    std::vector<std::string> frameFolders;
    for (const std::string *d :
         {&options.tempsDir, &options.pictureTempsDir, &options.ppmDir, &options.jpegDir})
        if (!d->empty())
            frameFolders.push_back(*d);
    // What was being written when a signal came, and what became of it.
    const auto stopped = [&](const std::vector<std::string> &kept, const std::vector<std::string> &lost) {
        owned.clear();  // the unfinished files go
        const std::vector<std::string> &writing = lost.empty() ? frameFolders : lost;
        std::string what =
            writing.empty() ? "while replaying " + options.input : "while writing " + Joined(writing);
        if (!lost.empty())
            what += "; nothing of " + std::string(lost.size() == 1 ? "it" : "them") + " was kept";
        if (!kept.empty())
            what += "; complete before the signal: " + Joined(kept);
        if (!lost.empty() && !frameFolders.empty())
            what += "; the frame files in " + Joined(frameFolders) + " written so far are whole";
        return Stopped(what);
    };

    if (options.header)
        std::cout << CsvHeader() << '\n';
    TProgressLine progress(stderr, ExpectedExportFrames(stream, options.cut));
    int done = 0;
    const bool whole = ReplayForExport(
        stream, session, options.cut, [&](const TExportFrame &measured, const TReplayFrame &replayedC) {
            // Every temperature printed and written in the unit,
            // corrected.
            TReplayFrame replayed = replayedC;
            replayed.published = FrameInUnit(replayedC.published, options.tempCorrection, options.unit);
            TExportFrame frame = measured;
            frame.Published = replayed.published.get();
            // The frame files' pictures with the visible track fused in (the
            // temperatures are the frame's own).
            TReplayFrame files = replayed;
#ifdef KORVALE_REPLAY_VIDEO
            if (visibleTrack && (!options.jpegDir.empty() || !options.ppmDir.empty()))
                files.published = visibleTrack->Fused(*replayed.published, measured.TimeSeconds);
#endif
            if (gStop.load() || !WriteFrameFiles(options, files, &error) ||
                !WriteToAll(writers, frame, &error))
                return false;
            std::cout << CsvLine(replayed) << '\n';
            if (options.Exports())
                progress.Update(++done);
            return true;
        });
    progress.Done();
    // A signal once the last frame was replayed still stops the exports unfinished.
    if (gStop.load() && (!whole || !files.empty()))
        return stopped({}, files);
    // Each export finished in turn (a failed one does not keep the others from being
    // finished); a signal meanwhile stops before the next, and the one being
    // finished never takes its name.
    bool finished = whole;
    std::vector<std::string> kept;
    for (size_t i = 0; whole && i < owned.size(); ++i) {
        std::string why;
        if (gStop.load())
            break;
        if (owned[i]->Finish(&why)) {
            kept.push_back(files[i]);
        } else if (finished) {
            finished = false;
            error = why;
        }
    }
    // One that came after the last export took its name changes nothing.
    if (gStop.load() && kept.size() < files.size()) {
        std::vector<std::string> lost;
        for (const std::string &f : files)
            if (std::find(kept.begin(), kept.end(), f) == kept.end())
                lost.push_back(f);
        return stopped(kept, lost);
    }
    if (!finished) {
        owned.clear();  // what was begun goes
        std::cerr << "korvale-replay: " << error << "\n";
        return 1;
    }
    std::cout.flush();
#ifdef KORVALE_REPLAY_VIDEO
    if (visibleTrack && !visibleTrack->Damage().empty())
        std::cerr << "korvale-replay: the visible track is damaged (" << visibleTrack->Damage()
                  << "); its last whole frame was kept from there on\n";
#endif
    if (session.Abandoned() > 0)
        std::cerr << "korvale-replay: " << session.Abandoned() << " frame(s) gave no picture\n";
    if (!std::cout) {
        std::cerr << "korvale-replay: cannot write the CSV lines\n";
        return 1;
    }
    return 0;
}
