#pragma once
// What the service knows about its modules, for readers on other threads (the HTTP
// server's): per module its latest frame, reading and counters, its alarms, and the
// latest picture as JPEG (encoded on first demand, once per frame, whoever asks).
// The service's thread writes; every reader takes a consistent copy under the
// module's lock. Stream readers can wait for the next frame.

#include "analysis/Region.h"
#include "compose/PictureComposer.h"
#include "monitor/reading/LiveCapture.h"
#include "monitor/reading/ModuleReading.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct TMLX90640Published;

struct TAlarmView {
    std::string Name;
    bool Active = false;
};

struct TModuleView {
    std::string Name;
    bool Up = false;
    uint64_t Frames = 0;          // frames computed (their reading made)
    uint64_t FramesReceived = 0;  // frames taken from the line for decoding
    uint64_t CheckErrors = 0;
    double FramesPerSecond = 0.0;
    uint64_t MqttDropped = 0;
    uint64_t MqttConnects = 0;
    std::map<std::string, uint64_t> MqttConnectFailures;  // reason label -> attempts
    std::shared_ptr<const TMLX90640Published> Frame;
    std::optional<TModuleReading> Reading;
    std::vector<TAlarmView> Alarms;
    std::vector<TRegion> Regions;
    std::optional<TSensorFigures> Sensor;  // once the health has figures
    // The visible camera fused into the picture (its newest frame in Visible.Image;
    // none: the thermal picture alone), and that frame's number.
    TVisibleLayer Visible;
    uint64_t VisibleSequence = 0;
    std::string VisibleStatus;  // what the camera does, or why it failed; empty: no camera
};

class TMonitorBoard {
public:
    // The modules, in order; fixed for the board's life.
    explicit TMonitorBoard(const std::vector<TModuleView> &modules);

    std::vector<std::string> Names() const;
    bool Has(const std::string &name) const { return fEntries.count(name) > 0; }
    std::optional<TModuleView> Get(const std::string &name) const;
    std::vector<TModuleView> All() const;

    // Changes a module's view; wakes the readers waiting for a frame when the frame
    // changed. Unknown names are ignored.
    template <class F>
    void Update(const std::string &name, F &&change) {
        const auto it = fEntries.find(name);
        if (it == fEntries.end())
            return;
        TEntry &e = *it->second;
        {
            std::lock_guard<std::mutex> lock(e.Mutex);
            change(e.View);
            ++e.Version;
        }
        e.Changed.notify_all();
    }

    // The module's picture (legend and outlines) as JPEG, with its frame number; an
    // empty text before the first frame.
    std::pair<std::shared_ptr<const std::string>, uint64_t> Jpeg(const std::string &name);
    // Waits until the module has a frame newer than `after` (false on time-out or
    // Close).
    bool WaitForFrame(const std::string &name, uint64_t after, std::chrono::milliseconds timeout);
    // The module's raw capture as it arrives, for live.kvc clients (null for an
    // unknown name).
    TLiveCapture *Live(const std::string &name);
    // Releases every waiting reader for good (the service stops).
    void Close();

private:
    struct TEntry {
        mutable std::mutex Mutex;
        std::condition_variable Changed;
        TModuleView View;
        uint64_t Version = 0;
        std::mutex JpegMutex;  // one encoding at a time per module
        std::shared_ptr<const std::string> JpegBytes;
        uint64_t JpegFrame = 0;
        uint64_t JpegVisible = 0;  // the visible frame in JpegBytes
        TLiveCapture Live;
    };
    std::vector<std::string> fOrder;
    std::map<std::string, std::unique_ptr<TEntry>> fEntries;
    std::atomic<bool> fClosed{false};
};
