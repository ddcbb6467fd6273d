/*
 * Fans each chunk the module sends out to every subscribed client as capture records, stamped with
 * microseconds since that client joined and queued per client under the owner's one mutex.
 * Subscribe builds a client's head: the header, then the EEM and SYS frames when they are known.
 * SetModuleState later adds those frames for clients that joined before the calibration was known.
 * Take drains the head and the queue, and Close and Unsubscribe end a client's stream by setting
 * fEnded.
 */
#include "monitor/reading/LiveCapture.h"

#include "protocol/CaptureFile.h"
#include "protocol/FrameBuild.h"

#include <algorithm>

// Every notify_all on the shared condition wakes every client, and the predicate sends a client
// with nothing queued back to waiting. fHead is emptied on first use, so it goes out once, ahead
// of every record.
bool TLiveCapture::TClient::Take(std::vector<uint8_t> &out, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(fOwner->fMutex);
    fOwner->fChanged.wait_for(lock, timeout, [&] { return fEnded || !fHead.empty() || !fRecords.empty(); });
    out.insert(out.end(), fHead.begin(), fHead.end());
    fHead.clear();
    for (const std::vector<uint8_t> &record : fRecords)
        out.insert(out.end(), record.begin(), record.end());
    fRecords.clear();
    // fBytes counts only fRecords, never fHead, so the backlog starts empty again.
    fBytes = 0;
    return !fEnded;
}

uint64_t TLiveCapture::TClient::Dropped() const {
    std::lock_guard<std::mutex> lock(fOwner->fMutex);
    return fDropped;
}

void TLiveCapture::SetModuleState(const std::vector<uint16_t> &calibration,
                                  const std::vector<uint16_t> &parameters) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fCalibration = calibration;
        fParameters = parameters;
        // The state is stored before this check, so clearing it stops later subscribers from
        // getting it. Nothing is queued in that case, so no wake-up is sent.
        if (calibration.empty())
            return;
        for (const std::shared_ptr<TClient> &client : fClients) {
            if (client->fHasState)
                continue;
            // now is read before the lock is taken, so a client that subscribed in between has a
            // later fStart and a negative difference. That difference is clamped to 0 below.
            const auto since =
                std::chrono::duration_cast<std::chrono::microseconds>(now - client->fStart).count();
            std::vector<uint8_t> record;
            const TBytes eem = BuildEemFrame(calibration);
            AppendCaptureRecord(record, uint64_t(std::max<int64_t>(0, since)), eem.data(), eem.size());
            if (!parameters.empty()) {
                const TBytes sys = BuildSysFrame(parameters);
                AppendCaptureRecord(record, uint64_t(std::max<int64_t>(0, since)), sys.data(), sys.size());
            }
            client->fBytes += record.size();
            client->fRecords.push_back(std::move(record));
            // fHasState is set only here and in Subscribe, so each client gets the calibration at
            // most once. A calibration changed later reaches only new subscribers.
            client->fHasState = true;
        }
    }
    fChanged.notify_all();
}

void TLiveCapture::Publish(const uint8_t *data, size_t len) {
    if (len == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fClosed || fClients.empty())
            return;
        for (const std::shared_ptr<TClient> &client : fClients) {
            const auto since =
                std::chrono::duration_cast<std::chrono::microseconds>(now - client->fStart).count();
            std::vector<uint8_t> record;
            // For example, a chunk of 2.5 times ChunkBytesMax becomes three records (full, full,
            // half) in one queue entry, so they are dropped together.
            record.reserve(len + CaptureFormat::RecordHeadBytes + CaptureFormat::RecordTailBytes);
            // A chunk above the record limit goes as several records with one time.
            for (size_t offset = 0; offset < len; offset += CaptureFormat::ChunkBytesMax)
                AppendCaptureRecord(record, uint64_t(std::max<int64_t>(0, since)), data + offset,
                                    std::min<size_t>(CaptureFormat::ChunkBytesMax, len - offset));
            client->fBytes += record.size();
            client->fRecords.push_back(std::move(record));
            // Drops whole entries from the oldest end until the queue is within fBacklogBytes, but
            // always keeps the newest entry, so an entry larger than the backlog still goes out.
            // For example, 2,097,000 queued bytes plus a new 1,000-byte entry exceed the default
            // 2,097,152, and the oldest entry goes.
            while (client->fBytes > fBacklogBytes && client->fRecords.size() > 1) {
                client->fBytes -= client->fRecords.front().size();
                client->fRecords.pop_front();
                ++client->fDropped;
            }
        }
    }
    fChanged.notify_all();
}

void TLiveCapture::Close() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // Later Publish calls are ignored, and later subscribers start ended.
        fClosed = true;
        for (const std::shared_ptr<TClient> &client : fClients)
            client->fEnded = true;
    }
    fChanged.notify_all();
}

std::shared_ptr<TLiveCapture::TClient> TLiveCapture::Subscribe() {
    auto client = std::make_shared<TClient>();
    client->fOwner = this;
    client->fStart = std::chrono::steady_clock::now();
    TCaptureHeader header;
    header.startUnixMicros = CaptureNowUnixMicros();
    header.utcOffsetSeconds = LocalUtcOffsetSeconds(header.startUnixMicros);
    AppendCaptureHeader(client->fHead, header);
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fCalibration.empty()) {
        const TBytes eem = BuildEemFrame(fCalibration);
        AppendCaptureRecord(client->fHead, 0, eem.data(), eem.size());
        client->fHasState = true;
    }
    if (!fParameters.empty()) {
        const TBytes sys = BuildSysFrame(fParameters);
        AppendCaptureRecord(client->fHead, 0, sys.data(), sys.size());
    }
    // A client that subscribes after Close still receives its head on its first Take, which then
    // returns false.
    client->fEnded = fClosed;
    fClients.push_back(client);
    return client;
}

void TLiveCapture::Unsubscribe(const std::shared_ptr<TClient> &client) {
    std::lock_guard<std::mutex> lock(fMutex);
    fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
    client->fEnded = true;
}

size_t TLiveCapture::Clients() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fClients.size();
}
