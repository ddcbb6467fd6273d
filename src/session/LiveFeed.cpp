#include "session/LiveFeed.h"

#include "pipeline/MLX90640.h"
#include "session/ModuleSession.h"
#include "session/PortSettings.h"
#include "timing/ThreadWakeup.h"

#include <QMetaType>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

TLiveFeed::TLiveFeed(TModuleSession &session, TMLX90640 &image, QObject *parent)
    : QObject(parent), fSession(session), fImage(image) {
    setObjectName(QStringLiteral("LiveFeed"));
    qRegisterMetaType<TLinkStatus>("TLinkStatus");
    qRegisterMetaType<TLinkRates>("TLinkRates");
    qRegisterMetaType<std::shared_ptr<const TMLX90640Published>>("std::shared_ptr<const TMLX90640Published>");

    fTimer1 = new QTimer(this);
    fTimer1->setObjectName(QStringLiteral("Timer1"));
    fTimer1->setInterval(TickIntervalMs);
    fTimer1->setTimerType(Qt::PreciseTimer);
    fTimer2 = new QTimer(this);
    fTimer2->setObjectName(QStringLiteral("Timer2"));
    fTimer2->setInterval(Timer2IntervalMs);
    fWakeTimer = new QTimer(this);
    fWakeTimer->setObjectName(QStringLiteral("WakeTimer"));
    fWakeTimer->setSingleShot(true);
    fWakeTimer->setTimerType(Qt::PreciseTimer);
    connect(fWakeTimer, &QTimer::timeout, this, &TLiveFeed::Tick);
    connect(fTimer1, &QTimer::timeout, this, &TLiveFeed::Tick);
    connect(fTimer2, &QTimer::timeout, this, &TLiveFeed::ReportRates);
    connect(&fSession, &TModuleSession::ActivityChanged, this, &TLiveFeed::SessionActivityChanged);
    connect(&fSession, &TModuleSession::LinkLost, this, &TLiveFeed::SignalLost);
    connect(&fSession, &TModuleSession::AlternativeLinkLost, this, &TLiveFeed::SignalLost);

    fWaitForBoth = false;
    fSession.Intake().SetDouFrameUpdate(fWaitForBoth);
    // Polled too, every picture is told: two published between ticks both come.
    fSession.SetKeepPublishedFrames(true);
    if (fSession.IsActive())
        Start();
}

TLiveFeed::~TLiveFeed() {
    disconnect(&fSession, nullptr, this, nullptr);
    if (fFrameDriven)
        fSession.SetWorkerDoneNotice({});
}

void TLiveFeed::SetWaitForBothSubpages(bool wait) {
    fWaitForBoth = wait;
    fSession.Intake().SetDouFrameUpdate(wait);
}

bool TLiveFeed::Running() const {
    return fFrameDriven ? fDrivenRunning : fTimer1->isActive();
}

void TLiveFeed::SetFrameDriven(bool frameDriven, std::function<void()> wake) {
    const bool followChunks = frameDriven && !wake;
    if (followChunks) {
        // The worker wakes this thread's loop, which ticks; the notice is taken back
        // (under the session's lock) before the feed and its wake-up go.
        if (!fDecodedWake) {
            fDecodedWake = new TThreadWakeup(this);
            connect(fDecodedWake, &TThreadWakeup::Woken, this, &TLiveFeed::Tick);
        }
        wake = [wakeup = fDecodedWake] { wakeup->Wake(); };
    }
    if (followChunks && !fChunks) {
        // After the receive handler has returned: the tick shows what the chunk brought.
        fChunks = connect(
            &fSession, &TModuleSession::ChunkTaken, this,
            [this] {
                ChunkArrived();
                Tick();
            },
            Qt::QueuedConnection);
    } else if (!followChunks && fChunks) {
        disconnect(fChunks);
        fChunks = {};
    }
    fSession.SetWorkerDoneNotice(frameDriven ? std::move(wake) : std::function<void()>());
    if (frameDriven == fFrameDriven)
        return;
    const bool running = Running();
    const bool lingering = fLingerSince.has_value();
    if (running)
        Stop();
    fFrameDriven = frameDriven;
    if (running && !lingering)
        Start();
}

void TLiveFeed::ChunkArrived() {
    if (!fFrameDriven || !fDrivenRunning)
        return;
    const TFrameIntake &intake = fSession.Intake();
    const int32_t buffered = intake.BufferedBytes();
    // A frame left in the buffer with the decoder idle may be complete and only wait
    // for a trailing block: it goes once the line has been quiet that long. A frame
    // still arriving moves the moment on with each chunk.
    if (buffered > 0 && intake.IsIdle() && intake.PendingFrames() == 0) {
        fBlockWaitUntil = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(TFrameIntake::DefaultBlockWaitMs + 1);
        fBlockWaitBytes = buffered;
    } else {
        fBlockWaitUntil.reset();
    }
    ArmWake();
}

void TLiveFeed::ReportRatesIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - fRatesSince < std::chrono::milliseconds(Timer2IntervalMs))
        return;
    fRatesSince = now;
    ReportRates();
}

void TLiveFeed::ArmWake() {
    using namespace std::chrono;
    if (!fFrameDriven || !fDrivenRunning) {
        fWakeTimer->stop();
        return;
    }
    std::optional<steady_clock::time_point> at = fBlockWaitUntil;
    const auto earliest = [&at](steady_clock::time_point t) {
        if (!at || t < *at)
            at = t;
    };
    if (fLingerSince)
        earliest(*fLingerSince + milliseconds(LingerMs));
    if (fLive && (fSession.IsConnected() || fSession.AlternativeActive()) && !fSession.PlaybackOpen())
        earliest(fWatchSince + (fLastFrameAt ? std::max<steady_clock::duration>(milliseconds(SilentAfterMs),
                                                                                3 * fLastInterval)
                                             : steady_clock::duration(milliseconds(FirstFrameWithinMs))));
    if (!at) {
        fWakeTimer->stop();
        return;
    }
    const auto left = duration_cast<milliseconds>(*at - steady_clock::now()) + milliseconds(1);
    fWakeTimer->start(int(std::max<int64_t>(0, left.count())));
}

bool TLiveFeed::NewPictureWaiting() const {
    return fImage.GetHaveNewDatas();
}

bool TLiveFeed::PictureReady() const {
    return fWaitForBoth ? fImage.GetFrame0Finished() && fImage.GetFrame1Finished() : fImage.GetHaveNewDatas();
}

std::shared_ptr<const TMLX90640Published> TLiveFeed::TakeFrame() {
    // The flags go down before the frame is taken: a frame published from here on
    // raises them again and comes with the next tick instead of being skipped.
    const bool fresh = fImage.GetHaveNewDatas() || fImage.GetFrame0Finished() || fImage.GetFrame1Finished();
    fImage.SetHaveNewDatas(false);
    fImage.SetFrame0Finished(false);
    fImage.SetFrame1Finished(false);
    // Taken here or by a refresh outside the tick: a frame came either way.
    if (fresh)
        FrameCame();
    std::shared_ptr<const TMLX90640Published> newest = fImage.GetPublished();
    // What was kept up to the newest is shown with it (never after it); frame-driven,
    // the ticks take the kept pictures themselves.
    if (!fFrameDriven) {
        fSession.TakePublishedFrames();
        fLastTold = newest;
    }
    return newest;
}

void TLiveFeed::Tick() {
    TFrameIntake &intake = fSession.Intake();
    intake.DispatchPending();
    if (fFrameDriven) {
        // Every picture published since the last tick, in order.
        const auto frames = fSession.TakePublishedFrames();
        if (!frames.empty()) {
            fImage.SetHaveNewDatas(false);
            fImage.SetFrame0Finished(false);
            fImage.SetFrame1Finished(false);
            FrameCame();
            for (const auto &frame : frames)
                emit FrameReady(frame);
        }
    } else if (PictureReady()) {
        // Every picture published since the last tick, in order (waiting for both
        // subpages: the newest, once both have come).
        std::vector<std::shared_ptr<const TMLX90640Published>> frames;
        if (!fWaitForBoth)
            frames = fSession.TakePublishedFrames();
        // A picture kept only after a refresh outside the tick took it was told then.
        const auto told = std::find(frames.begin(), frames.end(), fLastTold);
        if (fLastTold && told != frames.end())
            frames.erase(frames.begin(), told + 1);
        std::shared_ptr<const TMLX90640Published> newest = TakeFrame();
        // One published after the kept ones were taken is the newest.
        if (frames.empty() || (newest && frames.back() != newest))
            frames.push_back(std::move(newest));
        for (const auto &frame : frames)
            emit FrameReady(frame);
    }
    WatchForSilence();

    // The news flag goes down before the status is read: a change meanwhile raises it
    // again and is told at the next tick.
    if (intake.TakeReceiveNews())
        emit ReceiveNews(intake.Status());

    const std::pair<bool, bool> state{fSession.ParametersReceived(), fSession.CalibrationReceived()};
    if (fToldState != state) {
        fToldState = state;
        emit ModuleStateChanged(state.first, state.second);
    }

    if (fLingerSince && (Quiet() || std::chrono::steady_clock::now() - *fLingerSince >=
                                        std::chrono::milliseconds(LingerMs))) {
        Stop();
        return;
    }
    if (fFrameDriven && fDrivenRunning) {
        ReportRatesIfDue();
        // The frame that waited for a quiet line has gone (or the buffer moved on):
        // wait again only for bytes that came since.
        const int32_t buffered = intake.BufferedBytes();
        if (fBlockWaitUntil && (buffered == 0 || std::chrono::steady_clock::now() >= *fBlockWaitUntil ||
                                buffered != fBlockWaitBytes))
            fBlockWaitUntil.reset();
        ArmWake();
    }
}

void TLiveFeed::FrameCame() {
    const auto now = std::chrono::steady_clock::now();
    // The usual interval, smoothed: one late frame does not make the link's silence go
    // unnoticed for long; the gap of a silence itself does not count.
    if (fLastFrameAt && fLive) {
        const auto interval = now - *fLastFrameAt;
        fLastInterval = fLastInterval.count() == 0 ? interval : (3 * fLastInterval + interval) / 4;
    }
    fLastFrameAt = now;
    fWatchSince = now;
    // In UTC: no time-zone conversion per frame (the window shows it in local time).
    fLastFrameWall = QDateTime::currentDateTimeUtc();
    // Frames still decoded after the link went, or of a file shown, are no live module.
    if (!fLive && fSession.IsActive()) {
        fLive = true;
        emit LiveChanged(true, fLastFrameWall);
    }
}

void TLiveFeed::WatchForSilence() {
    // Only a module's link can fall silent: a recording played or paused cannot.
    if (!fLive || !(fSession.IsConnected() || fSession.AlternativeActive()) || fSession.PlaybackOpen())
        return;
    using namespace std::chrono;
    const milliseconds limit = fLastFrameAt
                                   ? std::max<milliseconds>(milliseconds(SilentAfterMs),
                                                            duration_cast<milliseconds>(3 * fLastInterval))
                                   : milliseconds(FirstFrameWithinMs);
    if (steady_clock::now() - fWatchSince >= limit)
        SignalLost();
}

void TLiveFeed::SignalLost() {
    if (!fLive)
        return;
    fLive = false;
    emit LiveChanged(false, fLastFrameWall);
}

void TLiveFeed::ForgetLostSignal() {
    fWatchSince = std::chrono::steady_clock::now();
    if (fLive)
        return;
    fLive = true;
    emit LiveChanged(true, fLastFrameWall);
}

void TLiveFeed::ReportRates() {
    emit RatesUpdated(fSession.Intake().TakeRates());
}

bool TLiveFeed::Quiet() const {
    const TFrameIntake &intake = fSession.Intake();
    return intake.IsIdle() && intake.PendingFrames() == 0 && intake.BufferedBytes() == 0 &&
           !intake.HasReceiveNews() && !PictureReady();
}

void TLiveFeed::SessionActivityChanged(bool active) {
    // The module's state is told afresh: a front end may have set its controls
    // aside meanwhile (playback does).
    fToldState.reset();
    if (active) {
        // A link that opens is watched from now; its first frame may take a while.
        fWatchSince = std::chrono::steady_clock::now();
        fLastFrameAt.reset();
        fLastInterval = {};
        Start();
        return;
    }
    // What is ready now is shown now; what is still being decoded at the next ticks.
    Tick();
    if (Running() && !fLingerSince) {
        fLingerSince = std::chrono::steady_clock::now();
        if (fFrameDriven) {
            // Nothing polls: stop now when nothing is left, else at the workers'
            // notices or when the linger ends.
            if (Quiet())
                Stop();
            else
                ArmWake();
        }
    }
}

void TLiveFeed::Start() {
    fLingerSince.reset();
    if (Running())
        return;
    // The first second counts from now.
    fSession.Intake().TakeRates();
    if (fFrameDriven) {
        fDrivenRunning = true;
        fRatesSince = std::chrono::steady_clock::now();
        fBlockWaitUntil.reset();
        ArmWake();
        return;
    }
    fTimer1->start();
    fTimer2->start();
}

void TLiveFeed::Stop() {
    fLingerSince.reset();
    fTimer1->stop();
    fTimer2->stop();
    fDrivenRunning = false;
    fBlockWaitUntil.reset();
    fWakeTimer->stop();
    // Nothing arrives while idle: the rates are nothing, and what was counted since
    // the last report does not go into the next session's first second.
    fSession.Intake().TakeRates();
    emit RatesUpdated(TLinkRates{});
}
