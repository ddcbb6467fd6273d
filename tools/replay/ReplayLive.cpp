/*
 * Reads a monitoring service's live capture into the bytes a capture file would hold and hands
 * them to MakeRecordingStream. fetch.Run delivers each record on the calling thread, while a
 * watcher thread checks `stop` every 50 ms and stops the fetch; the record callback itself checks
 * at most every 100 ms whether the cut is complete and stops it too. Only after Run returns and
 * the watcher is joined are the answer and the bytes looked at.
 */
#include "replay/ReplayLive.h"

#include "protocol/CaptureFile.h"
#include "protocol/LiveCaptureUrl.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The stream holds everything the cut asks for: its last frame and one more
// (frame 0 of a recording is never shown), or a second beyond its end time.
bool CutReached(const TExportCut &cut, const std::vector<uint8_t> &bytes, uint64_t lastMicros) {
    // An end time of 10 s is reached by a record stamped 11 s or later.
    if (std::isfinite(cut.EndSeconds) && double(lastMicros) / 1e6 >= cut.EndSeconds + 1.0)
        return true;
    // The maximum int marks a cut with no end frame, which only the time can end.
    if (cut.EndFrame == std::numeric_limits<int>::max())
        return false;
    // The whole stream so far is rebuilt to count its pictures, which is why the caller checks at
    // most every 100 ms; an EndFrame of 100 needs 102 picture spans.
    TRecordingStream sofar;
    MakeRecordingStream(bytes, sofar);
    return sofar.PictureSpans() >= cut.EndFrame + 2;
}

}  // namespace

bool ReadLiveRecordingStream(const std::string &url, const TExportCut &cut, const std::atomic<bool> &stop,
                             TRecordingStream &stream, std::string *ended, std::string *error) {
    TCaptureUrl parsed;
    if (!ParseCaptureUrl(url, parsed, error))
        return false;
    TLiveCaptureFetch fetch;
    bool accepted = false;
    std::string refusal;
    fetch.OnAnswer = [&](bool ok, const std::string &why) {
        accepted = ok;
        refusal = why;
    };
    // The capture as a file would hold it: the service's chunks with their times.
    std::vector<uint8_t> bytes;
    bool reached = false;
    auto lastCheck = std::chrono::steady_clock::now();
    // Raised once Run returns, so the watcher leaves its loop without stopping an ended fetch.
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done.load()) {
            if (stop.load()) {
                fetch.Stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const std::string why = fetch.Run(url, [&](uint64_t micros, const uint8_t *data, size_t len) {
        // The header goes in before the first record, so the bytes begin as a capture file does.
        if (bytes.empty())
            AppendCaptureHeader(bytes, fetch.StreamHeader());  // the service's start time
        AppendCaptureRecord(bytes, micros, data, len);
        const auto now = std::chrono::steady_clock::now();
        if (!reached && now - lastCheck >= std::chrono::milliseconds(100)) {
            lastCheck = now;
            if (CutReached(cut, bytes, micros)) {
                reached = true;
                fetch.Stop();
            }
        }
    });
    done = true;
    watch.join();
    // A refusal is reported only when the user did not stop the reading; the service's own reason
    // wins over Run's.
    if (!accepted && !stop.load()) {
        if (error)
            *error = refusal.empty() ? why : refusal;
        return false;
    }
    if (ended)
        *ended = reached || stop.load() ? std::string() : why;
    // When nothing arrived, a header stamped now is still written, so an empty stream is replayed
    // as an empty capture.
    if (bytes.empty()) {
        TCaptureHeader header;
        header.startUnixMicros = CaptureNowUnixMicros();
        AppendCaptureHeader(bytes, header);
    }
    MakeRecordingStream(std::move(bytes), stream);
    return true;
}
