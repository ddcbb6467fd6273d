// The visible camera source on GStreamer's test source: the newest frames, and a
// pipeline that ends or fails is reported and started again while the rest runs.
#include "session/VisibleSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TVisibleSourceSettings Pipeline(const QString &description, int w = 160, int h = 120) {
    TVisibleSourceSettings s;
    s.kind = TVisibleSourceSettings::TKind::Pipeline;
    s.pipeline = description;
    s.width = w;
    s.height = h;
    return s;
}

}  // namespace

// Frames arrive converted to RGB at the size asked (whatever the source gives), the
// newest one is handed over with a growing sequence and arrival time, and the
// callback sees each.
TEST(VisibleSource, DeliversNewestFramesAtTheSizeAsked) {
    TVisibleSource source;
    std::atomic<uint64_t> called{0};
    source.SetFrameCallback([&](uint64_t sequence) { called = sequence; });
    QString error;
    // A 4:3 test picture of another size and format, pushed as fast as it goes.
    ASSERT_TRUE(source.Start(Pipeline("videotestsrc pattern=smpte is-live=true ! "
                                      "video/x-raw,format=I420,width=320,height=200,framerate=60/1",
                                      162, 122),
                             &error))
        << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return source.FrameCount() >= 5; }));
    EXPECT_EQ(source.State(), TVisibleState::Running);
    TVisibleFrame a, b;
    ASSERT_TRUE(source.Latest(a));
    EXPECT_EQ(a.width, 162);  // not a multiple of four: rows packed without GStreamer's padding
    EXPECT_EQ(a.height, 122);
    ASSERT_EQ(a.rgb.size(), 162u * 122 * 3);
    // SMPTE bars: white-ish at the left, blue at the right of the top part.
    EXPECT_GT(a.rgb[3 * (10 * 162 + 5)], 150);
    EXPECT_LT(a.rgb[3 * (10 * 162 + 155)], 60);
    EXPECT_GT(a.rgb[3 * (10 * 162 + 155) + 2], 150);
    ASSERT_TRUE(WaitFor([&] { return source.FrameCount() >= a.sequence + 3; }));
    ASSERT_TRUE(source.Latest(b));
    EXPECT_GT(b.sequence, a.sequence);
    EXPECT_GT(b.arrival, a.arrival);
    EXPECT_GE(called.load(), b.sequence);
    source.Stop();
    EXPECT_EQ(source.State(), TVisibleState::Off);
    const uint64_t stopped = source.FrameCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.FrameCount(), stopped);
}

// The newest frame is handed over without a copy: a frame held stays as it was while
// newer ones arrive (they go into other frames), the few frames in flight are filled
// again rather than new ones made, and a frame held past its source's end stays
// readable.
TEST(VisibleSource, HandsFramesOverSharedAndKeepsAHeldOneAsItIs) {
    auto source = std::make_unique<TVisibleSource>();
    // A moving ball: every frame differs from the one before.
    ASSERT_TRUE(source->Start(
        Pipeline("videotestsrc pattern=ball is-live=true ! video/x-raw,framerate=60/1", 64, 48)));
    ASSERT_TRUE(WaitFor([&] { return source->FrameCount() >= 3; }));
    std::shared_ptr<const TVisibleFrame> held = source->LatestShared();
    ASSERT_TRUE(held);
    const std::vector<uint8_t> bytes = held->rgb;
    const uint64_t sequence = held->sequence;
    TVisibleFrame copy;
    ASSERT_TRUE(source->Latest(copy));
    ASSERT_TRUE(WaitFor([&] { return source->FrameCount() >= sequence + 10; }));
    EXPECT_EQ(held->sequence, sequence);
    EXPECT_EQ(held->rgb, bytes);
    const std::shared_ptr<const TVisibleFrame> newest = source->LatestShared();
    ASSERT_TRUE(newest);
    EXPECT_NE(newest.get(), held.get());
    EXPECT_GT(newest->sequence, sequence);
    held.reset();
    // Thirty frames more, each looked at and let go of: a handful of frames serve them.
    std::set<const TVisibleFrame *> seen;
    const uint64_t from = source->FrameCount();
    ASSERT_TRUE(WaitFor([&] {
        if (const auto f = source->LatestShared())
            seen.insert(f.get());
        return source->FrameCount() >= from + 30;
    }));
    EXPECT_LE(seen.size(), 6u);
    held = source->LatestShared();
    source.reset();  // stopped and gone; the frame held stays
    ASSERT_TRUE(held);
    EXPECT_EQ(held->rgb.size(), 64u * 48 * 3);
    EXPECT_GT(std::count(held->rgb.begin(), held->rgb.end(), uint8_t{0}), 0);
}

// A pipeline that ends (10 buffers, then EOS), one that fails and one that cannot be
// built: each is reported with its reason, tried again with a growing delay, and a
// second source running beside it keeps delivering throughout.
TEST(VisibleSource, RecoversAfterItsPipelineEndsOrFails) {
    TVisibleSource other;
    ASSERT_TRUE(other.Start(Pipeline("videotestsrc is-live=true ! video/x-raw,framerate=30/1")));

    struct TCase {
        const char *name;
        QString pipeline;
        const char *reason;
        bool delivers;
    };
    const TCase cases[] = {
        {"ends", "videotestsrc num-buffers=10 ! video/x-raw,framerate=100/1", "ended", true},
        {"fails", "videotestsrc num-buffers=3 ! video/x-raw,framerate=100/1 ! capsfilter caps=video/x-bayer",
         "", false},
        {"cannot be built", "nosuchelement_korvale", "cannot be built", false},
    };
    for (const TCase &c : cases) {
        TVisibleSource source;
        source.SetRetryDelays(40, 160);
        ASSERT_TRUE(source.Start(Pipeline(c.pipeline))) << c.name;
        ASSERT_TRUE(WaitFor([&] { return source.State() == TVisibleState::Failed; })) << c.name;
        EXPECT_TRUE(source.Message().contains(QLatin1String(c.reason)))
            << c.name << ": " << source.Message().toStdString();
        EXPECT_TRUE(source.Message().contains(QLatin1String("trying again"))) << c.name;
        // Tried again, more than once, with the delay growing to its limit (a start
        // that delivered frames waits the first delay again). The message of a failure
        // names the delay it waits.
        QString message;
        ASSERT_TRUE(WaitFor([&] {
            message = source.Message();
            return source.Failures() >= 3 && message.contains(QLatin1String("trying again"));
        })) << c.name;
        EXPECT_TRUE(message.endsWith(c.delivers ? QLatin1String("in 0.04 s") : QLatin1String("in 0.16 s")))
            << c.name << ": " << message.toStdString();
        if (c.delivers) {
            // Each start delivered frames again (the newest of its ten at least).
            EXPECT_GE(source.FrameCount(), 3u) << c.name;
            TVisibleFrame f;
            EXPECT_TRUE(source.Latest(f));
        } else {
            EXPECT_EQ(source.FrameCount(), 0u) << c.name;
        }
        const uint64_t before = other.FrameCount();
        ASSERT_TRUE(WaitFor([&] { return other.FrameCount() > before + 2; })) << c.name;
        EXPECT_EQ(other.State(), TVisibleState::Running);
    }
}

// A running pipeline that stops delivering (a camera that hangs) counts as failed.
TEST(VisibleSource, ASilentCameraCountsAsFailed) {
    TVisibleSource source;
    source.SetRetryDelays(1000, 1000);
    source.SetSilenceMs(200);
    // One frame, then a live source that never pushes again.
    ASSERT_TRUE(source.Start(Pipeline("videotestsrc is-live=true ! video/x-raw,framerate=1/10")));
    ASSERT_TRUE(WaitFor([&] { return source.State() == TVisibleState::Failed; }));
    EXPECT_TRUE(source.Message().contains(QLatin1String("no picture"))) << source.Message().toStdString();
}

TEST(VisibleSource, RefusesUnusableSettings) {
    TVisibleSourceSettings none;
    EXPECT_TRUE(TVisibleSource::ValidSettings(none, nullptr));
    struct TBad {
        TVisibleSourceSettings s;
    };
    std::vector<TVisibleSourceSettings> bad(5);
    bad[0].kind = TVisibleSourceSettings::TKind::Camera;
    bad[0].device = "video0";
    bad[1] = Pipeline("  ");
    bad[2] = Pipeline("videotestsrc ! appsink");
    bad[3] = Pipeline("videotestsrc", 8, 8);
    bad[4] = Pipeline("videotestsrc !");
    for (const TVisibleSourceSettings &s : bad) {
        TVisibleSource source;
        QString error;
        EXPECT_FALSE(source.Start(s, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(source.State(), TVisibleState::Off);
    }
    TVisibleSourceSettings camera;
    camera.kind = TVisibleSourceSettings::TKind::Camera;
    camera.device = "/dev/video7";
    EXPECT_TRUE(TVisibleSource::PipelineDescription(camera).startsWith("v4l2src device=\"/dev/video7\" ! "));
    EXPECT_TRUE(TVisibleSource::PipelineDescription(camera).contains("max-buffers=1 drop=true"));
    // Listing cameras on a machine without any works and gives none with a path outside /dev.
    for (const TVisibleCamera &c : ListVisibleCameras())
        EXPECT_TRUE(c.device.startsWith("/dev/"));
}
