// korvale-replay: replays a capture file or a raw recording of the module's serial
// stream through the program's frame intake and sensor image object; prints a CSV
// line per frame, optionally writes temperatures and pictures per frame, and exports
// the recording (or a cut of it) as TIFF, netCDF, CSV or video.

#include "export/ExportRun.h"
#include "export/RecordingStream.h"
#include "replay/ReplayExports.h"
#include "replay/ReplayOptions.h"
#include "replay/ReplaySession.h"
#include "replay/ReplayWriters.h"

#ifdef KORVALE_REPLAY_VIDEO
#include <QGuiApplication>
#endif

#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

    // A capture file's chunks, up to any damage, joined: the stream is replayed like a
    // raw recording, so both give the same lines.
    TRecordingStream stream;
    if (!ReadRecordingStream(options.input, stream, &error) || !PrepareOutputDirs(options, &error)) {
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
    if (!options.videoFile.empty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
    }
#endif
    TReplaySession session(options);
    std::vector<std::unique_ptr<TExportWriter>> owned;
    if (!OpenReplayExports(options, ReplayExportInfo(options, stream, session.Object()), owned, &error)) {
        std::cerr << "korvale-replay: " << error << "\n";
        return 1;
    }
    std::vector<TExportWriter *> writers;
    for (auto &w : owned)
        writers.push_back(w.get());

    if (options.header)
        std::cout << CsvHeader() << '\n';
    TProgressLine progress(stderr, ExpectedExportFrames(stream, options.cut));
    int done = 0;
    const bool whole = ReplayForExport(
        stream, session, options.cut, [&](const TExportFrame &frame, const TReplayFrame &replayed) {
            if (!WriteFrameFiles(options, replayed, &error) || !WriteToAll(writers, frame, &error))
                return false;
            std::cout << CsvLine(replayed) << '\n';
            if (options.Exports())
                progress.Update(++done);
            return true;
        });
    progress.Done();
    if (!whole || !FinishAll(writers, &error)) {
        owned.clear();  // what was begun goes
        std::cerr << "korvale-replay: " << error << "\n";
        return 1;
    }
    std::cout.flush();
    if (session.Abandoned() > 0)
        std::cerr << "korvale-replay: " << session.Abandoned() << " frame(s) gave no picture\n";
    if (!std::cout) {
        std::cerr << "korvale-replay: cannot write the CSV lines\n";
        return 1;
    }
    return 0;
}
