#pragma once
// An ordinary (visible) camera beside the thermal module, through GStreamer: a USB
// camera (/dev/videoN), any pipeline description that ends in raw video (an IP
// camera's RTSP stream, a file, a test source), or none.
//
// A thread of its own runs the pipeline. Its frames go to an appsink that keeps only
// the newest (max-buffers=1, drop=true), converted once in the pipeline to RGB at the
// size asked; the newest frame is kept under a mutex with its arrival time, and each
// arrival is told by the signal frameArrived (emitted on the thread the source object
// lives in, handed over from the source's thread) and by the optional callback (on the
// source's thread). When the camera goes away or the pipeline fails
// or ends (a bus ERROR or EOS, or no picture for a while), the source says why
// (State, Message, stateChanged), tears the pipeline down and tries again after a
// delay that doubles from FirstRetryMs to LastRetryMs, as the module's link does;
// nothing else waits for it.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A camera GStreamer's device monitor lists.
struct TVisibleCamera {
    QString name;    // e.g. "HD Pro Webcam C920"
    QString device;  // e.g. /dev/video0
};

// The video cameras on this machine (Video/Source devices), by name; empty when
// there are none or GStreamer cannot be started.
QList<TVisibleCamera> ListVisibleCameras();

struct TVisibleSourceSettings {
    enum class TKind { None, Camera, Pipeline };
    TKind kind = TKind::None;
    QString device;    // Camera: /dev/videoN
    QString pipeline;  // Pipeline: a description that ends in raw video
    int width = 640;   // the frames' size, whatever the camera gives
    int height = 480;
};

enum class TVisibleState {
    Off,       // no camera chosen, or stopped
    Starting,  // the pipeline is being started; no frame yet
    Running,   // frames arrive
    Failed,    // the camera or pipeline failed (Message says why); tried again after RetryDelayMs
};

struct TVisibleFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows packed
    std::chrono::steady_clock::time_point arrival{};
    uint64_t sequence = 0;  // 1 for the first frame since Start, counting every frame that arrived
};

class TThreadWakeup;
class TVisibleFramePool;

class TVisibleSource : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;
    static constexpr int SilenceMs = 5000;  // a running pipeline without a frame this long has failed

    explicit TVisibleSource(QObject *parent = nullptr);
    ~TVisibleSource() override;

    // False with a message for a camera without a device path under /dev/, an empty
    // pipeline, a description with a sink of its own, or a size outside 16..4096.
    static bool ValidSettings(const TVisibleSourceSettings &settings, QString *error);
    // The whole pipeline run for these settings (with the conversion and the appsink).
    static QString PipelineDescription(const TVisibleSourceSettings &settings);

    // Stops what runs and starts these settings (TKind::None: stays off). False with a
    // message for settings ValidSettings refuses (nothing runs then).
    bool Start(const TVisibleSourceSettings &settings, QString *error = nullptr);
    void Stop();  // waits for the thread; safe to call twice

    // The newest frame; false while none has arrived since Start.
    bool Latest(TVisibleFrame &out) const;
    // The newest frame without a copy of its bytes (null while none has arrived since
    // Start): it stays as it is while held, and goes back to the source's few spare
    // frames when the last holder lets go of it (on any thread).
    std::shared_ptr<const TVisibleFrame> LatestShared() const;
    uint64_t FrameCount() const { return fFrames.load(); }
    TVisibleState State() const;
    QString Message() const;  // why it failed, or what runs
    int RetryDelayMs() const { return fRetryMs.load(); }
    int Failures() const { return fFailures.load(); }  // since Start

    // Tests: shorter delays.
    void SetRetryDelays(int firstMs, int lastMs);
    void SetSilenceMs(int ms) { fSilenceMs = ms; }
    // Called on the source's thread with each frame's sequence number; set before Start.
    void SetFrameCallback(std::function<void(uint64_t)> callback) { fCallback = std::move(callback); }

signals:
    void frameArrived();  // on the object's thread
    void stateChanged();  // on the object's thread

private:
    void Run(QString description);
    // One start of the pipeline, until it fails or Stop: the reason it ended.
    QString RunOnce(const QString &description);
    void SetState(TVisibleState state, const QString &message);
    bool WaitStop(int ms);  // true when stopped meanwhile

    TThreadWakeup *fFrameWake;  // a frame arrived (from the source's thread)
    TThreadWakeup *fStateWake;  // the state changed on the source's thread

    std::thread fThread;
    mutable std::mutex fMutex;
    std::condition_variable fWake;
    bool fStop = false;  // under fMutex
    std::shared_ptr<TVisibleFramePool> fPool;
    std::shared_ptr<const TVisibleFrame> fLatest;  // under fMutex; null before the first frame
    TVisibleState fState = TVisibleState::Off;
    // UTF-8, not a QString: a QString's shared data would pass between the threads by
    // Qt's reference counting, out of the sanitizer's sight; this is copied under fMutex.
    std::string fMessage;
    std::atomic<uint64_t> fFrames{0};
    std::atomic<int> fRetryMs{FirstRetryMs};
    std::atomic<int> fFailures{0};
    int fFirstRetryMs = FirstRetryMs;
    int fLastRetryMs = LastRetryMs;
    int fSilenceMs = SilenceMs;
    std::function<void(uint64_t)> fCallback;
};
