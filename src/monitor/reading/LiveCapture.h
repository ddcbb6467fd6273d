#pragma once
// A module's raw capture as it arrives, for the clients of live.kvc: each client
// gets a capture of its own (docs/capture-format.md), beginning with a header (its
// start time the moment it joined), the module's calibration and parameter block as
// the "EEM" and "SYS" frames the module would have sent (so the stream decodes on its
// own, as a recording does), then every chunk the module sends, with its time since
// the client joined.
//
// Each client's backlog is bounded: a client that does not keep up loses its oldest
// chunks once its backlog is full (every record it gets is still whole; a frame cut
// that way is refused by its check word on the other side), never the service's
// memory. The header and the module's state at the start are never dropped.
//
// Threads: the service's thread publishes; any thread subscribes and takes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TLiveCapture {
public:
    static constexpr size_t DefaultBacklogBytes = 2u << 20;  // about 1,000 full frames

    explicit TLiveCapture(size_t backlogBytes = DefaultBacklogBytes) : fBacklogBytes(backlogBytes) {}

    class TClient {
    public:
        // Bytes of the capture to send next (appended to `out`); waits up to `timeout`
        // for some. False once the stream has ended (the service stops, or the client
        // was let go); whatever was still waiting has then been handed out.
        bool Take(std::vector<uint8_t> &out, std::chrono::milliseconds timeout);
        // Chunks this client lost because it was too slow.
        uint64_t Dropped() const;

    private:
        friend class TLiveCapture;
        TLiveCapture *fOwner = nullptr;
        std::chrono::steady_clock::time_point fStart;
        std::vector<uint8_t> fHead;  // header, calibration and parameters: sent first
        std::deque<std::vector<uint8_t>> fRecords;
        size_t fBytes = 0;
        uint64_t fDropped = 0;
        bool fEnded = false;
        bool fHasState = false;  // the calibration has gone into its stream
    };

    // The module's calibration (832 words) and parameter block (32 words) as known
    // now; a client that joins later gets them first, and one that joined before
    // they were known (after the module had sent them) gets them now. Empty: not
    // known (yet).
    void SetModuleState(const std::vector<uint16_t> &calibration, const std::vector<uint16_t> &parameters);
    // A chunk the module sent, arriving now.
    void Publish(const uint8_t *data, size_t len);
    // Ends every client's stream for good (the service stops).
    void Close();

    std::shared_ptr<TClient> Subscribe();
    void Unsubscribe(const std::shared_ptr<TClient> &client);
    size_t Clients() const;

private:
    const size_t fBacklogBytes;
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<uint16_t> fCalibration;
    std::vector<uint16_t> fParameters;
    std::vector<std::shared_ptr<TClient>> fClients;
    bool fClosed = false;
};
