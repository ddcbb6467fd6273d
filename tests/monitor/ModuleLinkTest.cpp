// A module that cannot be reached is tried again after 1 s, 2 s, 4 s ... and stays
// offline meanwhile.

#include "monitor/module/ModuleLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(ModuleLink, RetriesWithGrowingPauses) {
    int argc = 1;
    char name[] = "korvale_monitor_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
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
