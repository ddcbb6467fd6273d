// The live feed: what a front end without a window sees of a module session. Frames
// come once each, the module's state when it changes, the rates once a second, and
// nothing runs while the session is idle.

#include "session/LiveFeed.h"

#include "link/ReusedThreads.h"
#include "pipeline/MLX90640.h"
#include "protocol/Commands.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "sim/SimModule.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "sim/SyntheticSensor.h"
#include "timing/ThreadWakeup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "session_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Handles events until `done` holds or `timeoutMs` passes; returns done().
bool PumpUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// One front end's parts: the sensor image object, the session on it, the feed on both.
struct TFrontEnd {
    TMLX90640 Image;
    TModuleSession Session{Image};
    TLiveFeed Feed{Session, Image};
};

// Everything a feed tells, in order.
struct TFeedLog {
    std::vector<std::shared_ptr<const TMLX90640Published>> Frames;
    std::vector<std::pair<bool, bool>> States;
    std::vector<TLinkRates> Rates;
    std::vector<qint64> RateTimes;  // ms since the log began
    int News = 0;
    QElapsedTimer Clock;

    explicit TFeedLog(TLiveFeed &feed) {
        Clock.start();
        QObject::connect(
            &feed, &TLiveFeed::FrameReady, &feed,
            [this](std::shared_ptr<const TMLX90640Published> f) { Frames.push_back(std::move(f)); });
        QObject::connect(&feed, &TLiveFeed::ModuleStateChanged, &feed,
                         [this](bool p, bool c) { States.emplace_back(p, c); });
        QObject::connect(&feed, &TLiveFeed::RatesUpdated, &feed, [this](const TLinkRates &r) {
            Rates.push_back(r);
            RateTimes.push_back(Clock.elapsed());
        });
        QObject::connect(&feed, &TLiveFeed::ReceiveNews, &feed, [this](const TLinkStatus &) { ++News; });
    }
};

// The rates came once a second, counting what came in that second.
void ExpectRatesOnceASecond(const TFeedLog &log) {
    for (size_t i = 1; i < log.RateTimes.size(); ++i)
        EXPECT_GE(log.RateTimes[i] - log.RateTimes[i - 1], 900);
    int computed = 0;
    for (const TLinkRates &r : log.Rates)
        computed += r.Computed;
    EXPECT_GT(computed, 0);
}

TPortSettings SimSettings() {
    TPortSettings s;
    s.BaudRate = 460800;
    return s;
}

// Asks the module for its calibration and parameters, as the read-parameters step does.
void AskForCalibration(TModuleSession &session) {
    for (const TReadParsStep &step : ReadParsSequence()) {
        if (step.Kind == RPS_Send)
            session.SendBytes(ModuleActionCommand(step.Action));
        else if (step.Kind == RPS_Delay)
            PumpFor(step.DelayMs);
    }
}

}  // namespace

TEST(LiveFeed, IdleSessionRunsNoTimer) {
    App();
    TFrontEnd fe;
    TFeedLog log(fe.Feed);
    EXPECT_FALSE(fe.Feed.Running());
    EXPECT_EQ(fe.Feed.TickTimer()->objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(fe.Feed.TickTimer()->interval(), 5);
    EXPECT_EQ(fe.Feed.RatesTimer()->objectName(), QStringLiteral("Timer2"));
    EXPECT_EQ(fe.Feed.RatesTimer()->interval(), 1000);
    EXPECT_FALSE(fe.Feed.TickTimer()->isActive());
    EXPECT_FALSE(fe.Feed.RatesTimer()->isActive());
    PumpFor(1100);
    EXPECT_TRUE(log.Frames.empty());
    EXPECT_TRUE(log.Rates.empty());
    EXPECT_TRUE(log.States.empty());
}

TEST(LiveFeed, TickTellsEachPictureOnceAndTheModuleStateWhenItChanges) {
    App();
    TFrontEnd fe;
    TFeedLog log(fe.Feed);
    fe.Feed.Tick();
    ASSERT_EQ(log.States.size(), 1u);  // the first tick tells the state as it is
    EXPECT_EQ(log.States[0], std::make_pair(false, false));
    EXPECT_TRUE(log.Frames.empty());

    fe.Image.SetHaveNewDatas(true);
    fe.Feed.Tick();
    fe.Feed.Tick();
    EXPECT_EQ(log.Frames.size(), 1u);  // the flag is lowered by the tick that told it
    EXPECT_FALSE(fe.Image.GetHaveNewDatas());

    // Waiting for both subpages: one subpage alone is no picture.
    fe.Feed.SetWaitForBothSubpages(true);
    fe.Image.SetHaveNewDatas(true);
    fe.Image.SetFrame0Finished(true);
    fe.Feed.Tick();
    EXPECT_EQ(log.Frames.size(), 1u);
    fe.Image.SetFrame1Finished(true);
    fe.Feed.Tick();
    fe.Feed.Tick();
    EXPECT_EQ(log.Frames.size(), 2u);
    EXPECT_FALSE(fe.Image.GetFrame0Finished() || fe.Image.GetFrame1Finished() || fe.Image.GetHaveNewDatas());

    // The module's state, once per change.
    fe.Session.Intake().Core().SYSIsOK.store(true);
    fe.Feed.Tick();
    fe.Feed.Tick();
    fe.Session.Intake().Core().EEIsOK.store(true);
    fe.Feed.Tick();
    ASSERT_EQ(log.States.size(), 3u);
    EXPECT_EQ(log.States[1], std::make_pair(true, false));
    EXPECT_EQ(log.States[2], std::make_pair(true, true));

    // Received bytes are news once.
    const std::vector<uint8_t> bytes(100, 0x11);
    fe.Session.Intake().Comm1ReceiveData(bytes.data(), uint16_t(bytes.size()));
    fe.Feed.Tick();
    fe.Feed.Tick();
    EXPECT_EQ(log.News, 1);
    EXPECT_FALSE(fe.Feed.Running());  // ticking by hand starts nothing
}

TEST(LiveFeed, LiveModuleFramesOnceEachStateAndRatesOnceASecondThenIdle) {
    App();
    TFrontEnd fe;
    TFeedLog log(fe.Feed);
    const size_t threadsBefore = TReusedThreads::Shared().Threads();
    const TPortOpenFailure failure = fe.Session.OpenPort(SimSettings(), QStringLiteral("SIM"));
    ASSERT_FALSE(failure.IsFailure()) << failure.Reason.toStdString();
    EXPECT_TRUE(fe.Feed.Running());
    AskForCalibration(fe.Session);
    ASSERT_TRUE(PumpUntil([&] { return log.Frames.size() >= 6 && log.Rates.size() >= 2; }, 5000))
        << log.Frames.size() << " frames, " << log.Rates.size() << " rates";
    // The frames were decoded on kept threads, not on a thread started for each.
    EXPECT_GE(TReusedThreads::Shared().Threads(), 1u);
    EXPECT_LE(TReusedThreads::Shared().Threads() - threadsBefore, 2u);

    // Each frame once: every one is new, none comes twice.
    for (size_t i = 0; i < log.Frames.size(); ++i) {
        ASSERT_TRUE(log.Frames[i]);
        if (i > 0) {
            EXPECT_GT(log.Frames[i]->FrameNumber, log.Frames[i - 1]->FrameNumber);
        }
    }
    ASSERT_FALSE(log.States.empty());
    EXPECT_EQ(log.States.back(), std::make_pair(true, true));
    for (size_t i = 1; i < log.States.size(); ++i)
        EXPECT_NE(log.States[i], log.States[i - 1]);
    ExpectRatesOnceASecond(log);
    EXPECT_GT(log.News, 0);

    // Closed: the feed shows what is left, stops, and says the rates are nothing now.
    fe.Session.ClosePort();
    ASSERT_TRUE(PumpUntil([&] { return !fe.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
    EXPECT_FALSE(fe.Feed.RatesTimer()->isActive());
    ASSERT_FALSE(log.Rates.empty());
    EXPECT_EQ(log.Rates.back().Received + log.Rates.back().Computed, 0);
    const size_t frames = log.Frames.size();
    const size_t rates = log.Rates.size();
    PumpFor(1200);
    EXPECT_EQ(log.Frames.size(), frames);
    EXPECT_EQ(log.Rates.size(), rates);
}

TEST(LiveFeed, TwoFrontEndsShareOneEventLoop) {
    App();
    TFrontEnd a;
    TFrontEnd b;
    TFeedLog logA(a.Feed);
    TFeedLog logB(b.Feed);
    ASSERT_FALSE(a.Session.OpenPort(SimSettings(), QStringLiteral("SIM")).IsFailure());
    ASSERT_FALSE(b.Session.OpenPort(SimSettings(), QStringLiteral("SIM")).IsFailure());
    AskForCalibration(a.Session);
    AskForCalibration(b.Session);
    ASSERT_TRUE(PumpUntil([&] { return logA.Frames.size() >= 3 && logB.Frames.size() >= 3; }, 5000))
        << logA.Frames.size() << " and " << logB.Frames.size() << " frames";
    // One goes idle, having told its own image object's last frame; the other runs on.
    a.Session.ClosePort();
    ASSERT_TRUE(PumpUntil([&] { return !a.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
    EXPECT_EQ(logA.Frames.back(), a.Image.GetPublished());
    const size_t framesA = logA.Frames.size();
    const size_t framesB = logB.Frames.size();
    ASSERT_TRUE(PumpUntil([&] { return logB.Frames.size() > framesB + 2; }, 3000));
    EXPECT_TRUE(b.Feed.Running());
    EXPECT_EQ(logA.Frames.size(), framesA);
    b.Session.ClosePort();
    ASSERT_TRUE(PumpUntil([&] { return !b.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
    EXPECT_EQ(logB.Frames.back(), b.Image.GetPublished());
}

TEST(LiveFeed, PlaybackRunsTheFeedUntilItCloses) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("s.kvc")).toStdString();
    std::string why;
    ASSERT_TRUE(RecordSessionToFile(TSimOptions{}, 4, path, TRecordFormat::Capture, &why)) << why;

    TFrontEnd fe;
    TFeedLog log(fe.Feed);
    std::vector<bool> activity;
    QObject::connect(&fe.Session, &TModuleSession::ActivityChanged, &fe.Session,
                     [&](bool active) { activity.push_back(active); });
    QString error;
    ASSERT_TRUE(fe.Session.Player().Open(QString::fromStdString(path), &error)) << error.toStdString();
    EXPECT_TRUE(fe.Feed.Running());
    fe.Session.Player().Play();
    ASSERT_TRUE(PumpUntil([&] { return !log.Frames.empty(); }, 5000));
    fe.Session.Player().Close();
    ASSERT_TRUE(PumpUntil([&] { return !fe.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}

TEST(LiveFeed, SilentLinkIsNotLiveUntilFramesComeAndClosingItLosesNothing) {
    App();
    TFrontEnd fe;
    TFeedLog log(fe.Feed);
    std::vector<std::pair<bool, bool>> told;  // live, a last frame known
    QObject::connect(&fe.Feed, &TLiveFeed::LiveChanged, &fe.Feed,
                     [&](bool live, const QDateTime &last) { told.emplace_back(live, last.isValid()); });
    ASSERT_FALSE(fe.Session.OpenPort(SimSettings(), QStringLiteral("SIM")).IsFailure());
    // Uncalibrated, the module's frames make no picture: silent since the link opened.
    EXPECT_TRUE(fe.Feed.Live());
    PumpFor(TLiveFeed::FirstFrameWithinMs - 500);
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 2000));
    EXPECT_EQ(told, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(fe.Feed.Live());
    EXPECT_FALSE(fe.Feed.LastFrameTime().isValid());

    // Frames come: live again, once.
    AskForCalibration(fe.Session);
    ASSERT_TRUE(PumpUntil([&] { return fe.Feed.Live(); }, 5000));
    EXPECT_EQ(told.back(), std::make_pair(true, true));
    ASSERT_TRUE(PumpUntil([&] { return log.Frames.size() >= 4; }, 5000));
    EXPECT_EQ(told.size(), 2u);

    // Closed by the user: nothing is lost, nothing is told.
    fe.Session.ClosePort();
    ASSERT_TRUE(PumpUntil([&] { return !fe.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
    PumpFor(TLiveFeed::SilentAfterMs);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(fe.Feed.Live());
}

TEST(LiveFeed, PausedRecordingIsNoSilentModule) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("p.kvc")).toStdString();
    std::string why;
    ASSERT_TRUE(RecordSessionToFile(TSimOptions{}, 4, path, TRecordFormat::Capture, &why)) << why;
    TFrontEnd fe;
    int told = 0;
    QObject::connect(&fe.Feed, &TLiveFeed::LiveChanged, &fe.Feed, [&] { ++told; });
    QString error;
    ASSERT_TRUE(fe.Session.Player().Open(QString::fromStdString(path), &error)) << error.toStdString();
    EXPECT_TRUE(fe.Feed.Running());
    PumpFor(TLiveFeed::SilentAfterMs + 500);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(fe.Feed.Live());
    fe.Session.Player().Close();
}

namespace {

// The image object calibrated with the virtual module's calibration; frames of its
// uniform scene for either subpage.
struct TSyntheticModule {
    TModuleCore Core{TSimOptions{}};
    std::vector<double> Scene = std::vector<double>(768, 30.0);

    TUINT16s Calibration() const {
        TUINT16s words(Core.Calibration().begin(), Core.Calibration().end());
        words.push_back(0);
        return words;
    }
    TUINT16s Frame(int subpage) const {
        const std::vector<uint16_t> words =
            SynthesizeFrame(Core.Params(), Scene.data(), 25.0, 3.3, true, subpage);
        return TUINT16s(words.begin(), words.end());
    }
};

}  // namespace

// Two pictures published before the owner's thread wakes: both feeds, polled and
// frame-driven, tell every one, in order, and each once. A refresh outside the tick
// (TakeFrame) shows the newest: what was published up to it is not told afterwards,
// only what came since. Waiting for both subpages, the polled feed tells the newest.
TEST(LiveFeed, EveryPictureToldEvenTwoPublishedBeforeATick) {
    App();
    const TSyntheticModule module;
    for (const bool frameDriven : {false, true}) {
        SCOPED_TRACE(frameDriven ? "frame-driven" : "polled");
        TFrontEnd fe;
        TFeedLog log(fe.Feed);
        int wakes = 0;
        if (frameDriven)
            fe.Feed.SetFrameDriven(true, [&wakes] { ++wakes; });
        TFrameSink &sink = *fe.Session.Intake().Core().Hooks.Sink;
        sink.SetEEPROMArr(module.Calibration());
        for (int frame = 0; frame < 5; ++frame)
            sink.SetRAMArr(module.Frame(frame % 2));  // frame 0 publishes nothing yet
        fe.Feed.Tick();
        const auto numbers = [&log] {
            std::vector<uint64_t> n;
            for (const auto &f : log.Frames)
                n.push_back(f ? f->FrameNumber : 0);
            return n;
        };
        EXPECT_EQ(numbers(), (std::vector<uint64_t>{1, 2, 3, 4}));
        EXPECT_EQ(wakes, 0);  // the sink alone is no worker: nothing woke the owner
        fe.Feed.Tick();
        EXPECT_EQ(numbers().size(), 4u);  // each once
        if (frameDriven)
            continue;
        // A refresh outside the tick takes frame 6; the tick then tells 7 alone.
        sink.SetRAMArr(module.Frame(1));
        sink.SetRAMArr(module.Frame(0));
        const auto taken = fe.Feed.TakeFrame();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->FrameNumber, 6u);
        sink.SetRAMArr(module.Frame(1));
        fe.Feed.Tick();
        EXPECT_EQ(numbers(), (std::vector<uint64_t>{1, 2, 3, 4, 7}));
        // Both subpages awaited: the newest of those published, once both came.
        fe.Feed.SetWaitForBothSubpages(true);
        sink.SetRAMArr(module.Frame(0));
        sink.SetRAMArr(module.Frame(1));
        fe.Feed.Tick();
        EXPECT_EQ(numbers(), (std::vector<uint64_t>{1, 2, 3, 4, 7, 9}));
    }
}

// Frame-driven on a live module: no 5 ms tick and no rates timer, every picture comes
// once and in order, the intake's news and the rates still come (about once a second);
// closed, the feed stops and nothing runs. Woken by its owner (each decoding worker
// wakes it once, as the service does), or on its own, following the session's chunks
// (as the workspace does).
TEST(LiveFeed, FrameDrivenLiveModuleRunsNoPeriodicTimer) {
    App();
    for (const bool ownerWakes : {true, false}) {
        SCOPED_TRACE(ownerWakes ? "woken by its owner" : "on its own");
        TThreadWakeup wakeup;  // both outlive the feed, whose workers use them
        std::atomic<int> wakes{0};
        TFrontEnd fe;
        TFeedLog log(fe.Feed);
        if (ownerWakes) {
            QObject::connect(&wakeup, &TThreadWakeup::Woken, &fe.Feed, [feed = &fe.Feed] { feed->Tick(); });
            fe.Feed.SetFrameDriven(true, [&wakes, &wakeup] {
                ++wakes;
                wakeup.Wake();
            });
        } else {
            fe.Feed.SetFrameDriven(true);
        }
        auto *wakeTimer = fe.Feed.findChild<QTimer *>(QStringLiteral("WakeTimer"));
        ASSERT_NE(wakeTimer, nullptr);
        int wakeTimerFired = 0;
        QObject::connect(wakeTimer, &QTimer::timeout, wakeTimer, [&] { ++wakeTimerFired; });
        int tickTimerFired = 0;
        QObject::connect(fe.Feed.TickTimer(), &QTimer::timeout, fe.Feed.TickTimer(),
                         [&] { ++tickTimerFired; });

        ASSERT_FALSE(fe.Session.OpenPort(SimSettings(), QStringLiteral("SIM")).IsFailure());
        EXPECT_TRUE(fe.Feed.Running());
        EXPECT_FALSE(fe.Feed.TickTimer()->isActive());
        EXPECT_FALSE(fe.Feed.RatesTimer()->isActive());
        AskForCalibration(fe.Session);
        ASSERT_TRUE(PumpUntil([&] { return log.Frames.size() >= 10 && log.Rates.size() >= 2; }, 8000))
            << log.Frames.size() << " frames, " << log.Rates.size() << " rates";
        for (size_t i = 1; i < log.Frames.size(); ++i)
            EXPECT_EQ(log.Frames[i]->FrameNumber, log.Frames[i - 1]->FrameNumber + 1) << i;
        EXPECT_EQ(tickTimerFired, 0);
        EXPECT_FALSE(fe.Feed.TickTimer()->isActive());
        // Workers woke the owner: one per frame decoded (plus calibration, parameters).
        if (ownerWakes)
            EXPECT_GE(wakes.load(), int(log.Frames.size()));
        EXPECT_GT(log.News, 0);
        ASSERT_FALSE(log.States.empty());
        EXPECT_EQ(log.States.back(), std::make_pair(true, true));
        // Only what time alone decides fires the single shot; frames keep it from firing.
        EXPECT_LE(wakeTimerFired, 2);
        ExpectRatesOnceASecond(log);
        EXPECT_EQ(fe.Session.PublishedFramesDropped(), 0u);

        fe.Session.ClosePort();
        ASSERT_TRUE(PumpUntil([&] { return !fe.Feed.Running(); }, TLiveFeed::LingerMs + 1000));
        EXPECT_FALSE(wakeTimer->isActive());
        EXPECT_EQ(log.Rates.back().Received + log.Rates.back().Computed, 0);
        const size_t frames = log.Frames.size();
        const int fired = wakeTimerFired;
        PumpFor(TLiveFeed::SilentAfterMs + 300);
        EXPECT_EQ(log.Frames.size(), frames);
        EXPECT_EQ(wakeTimerFired, fired);
    }
}
