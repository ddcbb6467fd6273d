#pragma once
// TLiveFeed: what a front end shows of a module session, as signals. Its 5 ms tick
// (Timer1) hands waiting frames to the decoder, takes the intake's news, tests and
// clears the sensor image object's new-picture flags and takes every picture
// published since the last tick, in order (the session keeps them: two published
// within one tick are both told); its one-second timer (Timer2) takes the rates. It
// is the only code that polls the image object.
//
// The timers run only while the session is active (a port open, a recording open
// for playback): the feed follows the session's ActivityChanged, so a front end
// never starts or stops it. When the session falls idle the feed ticks on until the
// intake is quiet (the frame still being decoded is shown), at most LingerMs, then
// stops: an idle program does no periodic work.
//
// It also says whether the picture is live: it stops being so when the module's
// link is lost, or when a link is open but no frame has come for a while (the
// module stopped sending); it is live again with the next frame that comes while the
// session is active (frames still decoded after a lost link do not count).
//
// Frame-driven mode (a service watching many modules): no 5 ms tick and no rates
// timer. The owner runs Tick when a decoding worker has done with a frame (it wakes
// its thread from TModuleSession's worker-done notice) and calls ChunkArrived after
// each chunk it hands the intake; the rates go out from the first tick a second or
// more after the last report. One single-shot timer is armed only for what time
// alone decides: a complete frame whose trailing block may still come (handed over
// once the line has been quiet), the silence of an open link, and the linger after
// the session fell idle. While frames come, nothing but the frames wakes the feed.
//
// Threads: the thread that owns the feed (that of its session); every signal is
// emitted there. Several feeds, each with its own session and image object, may
// share one event loop.

#include "link/FrameIntake.h"
#include "link/LinkStatus.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTimer;
class TThreadWakeup;
class TMLX90640;
class TModuleSession;
struct TMLX90640Published;

class TLiveFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int TickIntervalMs = 5;
    // How long the feed ticks on after the session fell idle, at most.
    static constexpr int LingerMs = 2000;
    // A link that is open is silent when no frame came for this long, or three times
    // the usual interval between frames when that is longer (a slow refresh rate) ...
    static constexpr int SilentAfterMs = 2000;
    // ... and before the first frame of a link (calibration is read first).
    static constexpr int FirstFrameWithinMs = 5000;

    // `session` and `image` (the object the session's decoding feeds) must outlive
    // the feed.
    TLiveFeed(TModuleSession &session, TMLX90640 &image, QObject *parent = nullptr);
    ~TLiveFeed() override;

    // One tick, what Timer1 runs; callable at any time, also while stopped.
    void Tick();
    // What Timer2 runs: the rates of the past second, counted afresh from now.
    void ReportRates();
    // The timers are running (the session is active, or the feed lingers after it);
    // frame-driven, the feed takes what comes.
    bool Running() const;
    // Frame-driven rather than polled (see above); the window keeps the polled mode.
    // `wake` runs on a decoding worker when it has done with a frame and must make
    // the owner's thread run Tick soon (an eventfd, say). Empty, the feed wakes its
    // own thread, and follows the session's chunks itself (ChunkTaken: ChunkArrived,
    // then a tick for the news they bring): a front end then needs nothing more.
    void SetFrameDriven(bool frameDriven, std::function<void()> wake = {});
    bool FrameDriven() const { return fFrameDriven; }
    // Frame-driven: a chunk went to the intake (a frame may now wait for a quiet line).
    void ChunkArrived();
    // A picture is ready only once a frame of each subpage has come since the last
    // one (the hidden chk_DouFrameUpdate); also tells the decoder.
    void SetWaitForBothSubpages(bool wait);
    bool WaitForBothSubpages() const { return fWaitForBoth; }

    // For a refresh outside the tick (the periodic timer thread's path): the image
    // object has a new picture, whatever the subpage rule says; and taking it, which
    // lowers the flags as the tick does.
    bool NewPictureWaiting() const;
    std::shared_ptr<const TMLX90640Published> TakeFrame();

    // The picture is live: false from a lost link or a silent one until frames come again.
    bool Live() const { return fLive; }
    // When the last frame came (invalid before the first).
    QDateTime LastFrameTime() const { return fLastFrameWall; }
    // What is shown now is no module's (a file opened): nothing to mark as lost.
    void ForgetLostSignal();

    QTimer *TickTimer() const { return fTimer1; }
    QTimer *RatesTimer() const { return fTimer2; }

signals:
    // Each newly published frame, once (nullptr only when the image object raised its
    // flags without having published a frame yet).
    void FrameReady(std::shared_ptr<const TMLX90640Published> frame);
    // The intake had news: receive counters, frame type, check words.
    void ReceiveNews(const TLinkStatus &status);
    // The module's parameters or calibration have arrived (or are gone); also told
    // afresh at the first tick after the session's activity changed.
    void ModuleStateChanged(bool parametersReceived, bool calibrationReceived);
    // Once a second while running: frames received and computed in that second.
    void RatesUpdated(const TLinkRates &rates);
    // The picture stopped being live (`lastFrame`: when the last frame came, invalid
    // when none came), or is live again.
    void LiveChanged(bool live, const QDateTime &lastFrame);

private:
    void SessionActivityChanged(bool active);
    void Start();
    void Stop();
    // Lingering after the session fell idle: nothing is left to show.
    bool Quiet() const;
    bool PictureReady() const;
    // Frame times, and a module link that has gone silent.
    void FrameCame();
    void WatchForSilence();
    void SignalLost();
    // Frame-driven: the rates once a second, and the single-shot timer set to the
    // earliest moment time alone decides something.
    void ReportRatesIfDue();
    void ArmWake();

    TModuleSession &fSession;
    TMLX90640 &fImage;
    QTimer *fTimer1 = nullptr;  // 5 ms tick
    QTimer *fTimer2 = nullptr;  // 1 s rates
    bool fWaitForBoth = false;
    // Polled: the last picture told (kept pictures up to it are not told again).
    std::shared_ptr<const TMLX90640Published> fLastTold;
    std::optional<std::pair<bool, bool>> fToldState;  // parameters, calibration
    std::optional<std::chrono::steady_clock::time_point> fLingerSince;
    bool fLive = true;
    // Since when the link is watched for silence: its opening or its last frame.
    std::chrono::steady_clock::time_point fWatchSince{};
    std::optional<std::chrono::steady_clock::time_point> fLastFrameAt;  // of this link
    std::chrono::steady_clock::duration fLastInterval{};                // smoothed
    QDateTime fLastFrameWall;
    // Frame-driven mode.
    bool fFrameDriven = false;
    bool fDrivenRunning = false;
    QTimer *fWakeTimer = nullptr;           // single shot
    TThreadWakeup *fDecodedWake = nullptr;  // a decoding worker is done (frame-driven)
    QMetaObject::Connection fChunks;        // the session's chunks, followed by the feed itself
    std::chrono::steady_clock::time_point fRatesSince{};
    std::optional<std::chrono::steady_clock::time_point> fBlockWaitUntil;
    int32_t fBlockWaitBytes = 0;  // what the buffer held when that wait was set
};
