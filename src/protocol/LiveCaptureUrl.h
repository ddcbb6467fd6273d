#pragma once
// A capture streamed over HTTP: a monitoring service's
// http://HOST:PORT/modules/<module>/live.kvc[?token=T], a capture that never ends.
// TLiveCaptureFetch downloads it, checks it record by record (TCaptureStreamParser)
// and hands each chunk over at arrival.
//
// Plain C++ and cpp-httplib (a library of its own, korvale_protocol_net, so the
// rest of the protocol folder needs no network library).
//
// Threads: Run blocks the calling thread; Stop may be called from any other.

#include "protocol/CaptureStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// True when the text names a stream rather than a device or file: it begins with
// "http://" or "https://" (letter case and blanks around it ignored).
bool IsCaptureUrl(const std::string &text);

struct TCaptureUrl {
    std::string SchemeHostPort;  // "http://host:port"
    std::string PathAndQuery;    // "/modules/kiln/live.kvc?token=T"
};

// Splits a URL; false with a message when it is not http(s)://host[:port]/path.
bool ParseCaptureUrl(const std::string &text, TCaptureUrl &url, std::string *error);

class TLiveCaptureFetch {
public:
    using TChunkHandler = TCaptureStreamParser::TChunkHandler;

    TLiveCaptureFetch();
    ~TLiveCaptureFetch();
    TLiveCaptureFetch(const TLiveCaptureFetch &) = delete;
    TLiveCaptureFetch &operator=(const TLiveCaptureFetch &) = delete;

    // Called once the service has answered with the stream (before the first chunk),
    // or with the reason when it did not (connection refused, 401, ...).
    std::function<void(bool accepted, const std::string &why)> OnAnswer;

    // Downloads until the stream ends, Stop is called, a chunk handler returns, the
    // stream is damaged or the connection fails. Returns the reason it ended, "" when
    // Stop ended it. `onChunk` runs on this thread for every whole chunk.
    std::string Run(const std::string &urlText, const TChunkHandler &onChunk);
    // Ends Run as soon as possible (from any thread; also before Run begins).
    void Stop();
    bool Stopping() const { return fStop.load(); }

    uint64_t Chunks() const { return fChunks.load(); }
    // The stream's header (its start time): valid in the chunk handler.
    const TCaptureHeader &StreamHeader() const { return fHeader; }

private:
    std::mutex fMutex;
    void *fClient = nullptr;  // the client of the running Run (guarded by fMutex)
    std::atomic<bool> fStop{false};
    std::atomic<uint64_t> fChunks{0};
    TCaptureHeader fHeader;  // written and read on Run's thread
};
