#pragma once
// A live module for Python: a module session (TModuleSession, TLiveFeed and a sensor
// image object, as the window and the monitoring service make them) on a serial
// device, a pseudo-terminal or "SIM", run on one event-loop thread that the package
// shares among its modules. Frames are queued for the caller, who waits for them
// without holding Python's lock; a module that goes away ends the wait with the
// reason.

#include "FrameValues.h"
#include "protocol/SysParsBlock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct TLiveParts;

// The port cannot be opened; the message names the port and the reason.
class TPyPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module went away (its device hung up) or fell silent.
class TPyModuleLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLiveModule {
public:
    // Opens the port at `baud` and asks the module for its calibration and parameters
    // as the window does. Throws TPyPortError.
    TLiveModule(const std::string &port, uint32_t baud, TPyGrid grid, double emissivity, bool mirror);
    ~TLiveModule();  // closes
    TLiveModule(const TLiveModule &) = delete;
    TLiveModule &operator=(const TLiveModule &) = delete;

    // Closes the port (and stops the virtual module); later waits end at once.
    void Close();
    bool Closed() const;

    // What waiting for a frame came to.
    enum class TWait { Frame, Timeout, Lost, Closed, Interrupted };
    // Waits up to `timeout` for the next frame; `interrupted` is asked every 100 ms
    // (Python's signals) and ends the wait when it says so. Needs no Python lock,
    // `interrupted` excepted (it takes it).
    TWait NextFrame(std::chrono::milliseconds timeout, const std::function<bool()> &interrupted,
                    TPyFrame &out);
    // Why the module is gone ("" while it is there).
    std::string LostReason() const;

    // The module's last parameter block; nothing before the first.
    std::optional<TSysParsBlock> Parameters() const;
    bool CalibrationReceived() const;
    // Parameter blocks received so far.
    uint64_t ParameterBlocks() const;
    // Waits up to `timeout` until more than `seen` parameter blocks have come (after a
    // change was sent); same rules as NextFrame.
    TWait WaitParameters(uint64_t seen, std::chrono::milliseconds timeout,
                         const std::function<bool()> &interrupted);
    // "$SETP=<parameter>,<value>" as the window's parameter controls send it, then
    // asks for the parameter block again. Returns ParameterBlocks() from before sending.
    uint64_t SetParameter(int parameter, int64_t value);
    // Sends the bytes as they are (a command line ending CR LF).
    void Send(const std::string &bytes);
    // Frames dropped because the caller did not take them in time (the queue holds 64).
    uint64_t Dropped() const;
    const std::string &Port() const { return fPort; }

private:
    std::string fPort;
    TPyGrid fGrid;
    std::unique_ptr<TLiveParts> fParts;  // lives on the loop thread
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    struct TQueued {
        std::shared_ptr<const TMLX90640Published> Frame;
        double Seconds = 0.0;
    };
    std::deque<TQueued> fQueue;
    std::chrono::steady_clock::time_point fOpened;
    int64_t fNextIndex = 0;
    uint64_t fDropped = 0;
    uint64_t fParameterBlocks = 0;
    std::optional<TSysParsBlock> fParameters;
    bool fCalibration = false;
    bool fClosed = false;
    std::string fLost;
    friend struct TLiveParts;
};

// Ends the event-loop thread (at the interpreter's exit); modules still open are closed.
void ShutDownLiveLoop();
