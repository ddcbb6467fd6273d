// A module's visible camera in the service: a pipeline that ends (a camera pulled
// out) leaves the thermal picture running, says why, and the camera comes back.

#include "monitor/MonitorTestSupport.h"
#include "monitor/module/MonitoredModule.h"
#include "monitor/reading/MonitorBoard.h"
#include "pipeline/MLX90640.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the event loop until `done` holds or `ms` pass.
bool SpinUntil(const std::function<bool()> &done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(VisibleModule, ACameraThatGoesAwayLeavesTheThermalPictureAndComesBack) {
    const TPictureApp app;
    TModuleConfig module;
    module.Name = "k";
    module.Port = "SIM";
    module.Scene = "hotspot";
    // Half a second of test pattern, then the end of the stream: the camera "goes away".
    module.Visible = "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120,framerate=30/1";
    module.Fusion = "visible";
    TMonitorConfig config;
    config.Modules = {module};
    TModuleView view;
    view.Name = "k";
    TMonitorBoard board({view});
    TMonitoredModule monitored(module, config, board, "test");
    std::string error;
    ASSERT_TRUE(monitored.Start(&error)) << error;

    const auto now = [&] { return *board.Get("k"); };
    ASSERT_TRUE(SpinUntil([&] { return !now().Visible.Image.isNull() && now().Frame; }, 20000))
        << now().VisibleStatus;
    // The fused picture: the camera's pixels, not the false colours.
    const auto [fused, fusedFrame] = board.Jpeg("k");
    ASSERT_TRUE(fused && !fused->empty());

    // The pipeline ends: the layer goes, the status says why, thermal frames go on.
    ASSERT_TRUE(
        SpinUntil([&] { return now().Visible.Image.isNull() && !now().VisibleStatus.empty(); }, 20000));
    const uint64_t frames = now().Frame->FrameNumber;
    ASSERT_TRUE(SpinUntil([&] { return now().Frame->FrameNumber > frames; }, 10000));
    const auto [thermal, thermalFrame] = board.Jpeg("k");
    ASSERT_TRUE(thermal && !thermal->empty());
    EXPECT_NE(*thermal, *fused);

    // Tried again: the camera's picture is back.
    EXPECT_TRUE(SpinUntil([&] { return !now().Visible.Image.isNull(); }, 20000)) << now().VisibleStatus;
    monitored.BeginShutdown();
    monitored.FinishShutdown(100);
}
