// A module that cannot be reached is tried again after 1 s, 2 s, 4 s ... and stays
// offline meanwhile, with nothing but its retry timer; a module that sends has every
// picture handed on for its reading.

#include "monitor/module/ModuleLink.h"

#include "pipeline/MLX90640.h"
#include "sim/SimPty.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "korvale_monitor_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// How often the thread's event loop wakes while it runs for `ms` (the timer that ends
// the run is one of them).
int WakeupsDuring(int ms) {
    int wakeups = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    return wakeups;
}

}  // namespace

TEST(ModuleLink, RetriesWithGrowingPauses) {
    QCoreApplication &app = App();
    TModuleConfig config;
    config.Name = "gone";
    config.Port = "/nonexistent/ttyUSB9";
    TModuleLink link(config);
    int changes = 0;
    QObject::connect(&link, &TModuleLink::OnlineChanged, [&] { ++changes; });
    link.Start();  // the first try fails at once: the next comes after 1 s
    EXPECT_EQ(link.RetryDelayMs(), 2000);
    QElapsedTimer clock;
    clock.start();
    while (link.RetryDelayMs() == 2000 && clock.elapsed() < 3000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(link.RetryDelayMs(), 4000);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(changes, 0);  // never online, so never "offline" either
    link.Stop();
    link.Start();  // started again: the pauses begin at 1 s again
    EXPECT_EQ(link.RetryDelayMs(), 2000);
    link.Stop();
}

// Unplugged, a module has only its retry timer: nothing else wakes the service for it.
TEST(ModuleLink, AnUnpluggedModuleHasOnlyItsRetryTimer) {
    App();
    TModuleConfig config;
    config.Name = "gone";
    config.Port = "/nonexistent/ttyUSB9";
    TModuleLink link(config);
    link.Start();  // fails at once; tries again after 1 s, then 2 s
    // Over 2.5 s: the two retries (each a wake-up or two), nothing that ticks.
    const int wakeups = WakeupsDuring(2500);
    EXPECT_LE(wakeups, 8);
    EXPECT_FALSE(link.Online());
    link.Stop();
}

// A module on its pseudo-terminal: each picture its image object publishes is handed
// on once, in order, none skipped (two published before the service's thread wakes
// are both told; the feed's own test makes that happen on purpose), and the frames
// taken from the line are counted. At the default 8 Hz, so that a slow sanitizer
// build still keeps up.
TEST(ModuleLink, EveryPictureIsHandedOnInOrder) {
    QCoreApplication &app = App();
    TSimOptions options;
    options.noise = 0;
    TPtySimulator sim(options);
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    TModuleConfig config;
    config.Name = "module";
    config.Port = sim.DevicePath();
    TModuleLink link(config);
    std::vector<uint64_t> numbers;
    QObject::connect(&link, &TModuleLink::FrameReady, &link,
                     [&](std::shared_ptr<const TMLX90640Published> frame) {
                         numbers.push_back(frame ? frame->FrameNumber : 0);
                         EXPECT_TRUE(frame && !frame->BmpPicDrawn);  // drawn only when asked
                     });
    link.Start();
    QElapsedTimer clock;
    clock.start();
    while (numbers.size() < 24 && clock.elapsed() < 12000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    const uint64_t received = link.FramesReceived();
    link.Stop();
    sim.Stop();
    ASSERT_GE(numbers.size(), 12u) << "in " << clock.elapsed() << " ms; online " << link.Online()
                                   << ", received " << received << ", sent " << sim.FramesSent();
    size_t skipped = 0;
    for (size_t i = 1; i < numbers.size(); ++i)
        skipped += numbers[i] > numbers[i - 1] + 1 ? numbers[i] - numbers[i - 1] - 1 : 0;
    EXPECT_EQ(skipped, 0u);
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_GT(numbers[i], numbers[i - 1]) << i;
    EXPECT_GT(received, 0u);  // counted once a second
}
