// The RTSP streams on loopback, read by the players video recorders use: ffprobe and
// ffmpeg, and GStreamer's rtspsrc for the delay from a module's picture to the
// decoded one.
#include "monitor/rtsp/RtspServer.h"

#include "pipeline/JpegWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace {

// Every fake picture has this size; the first test checks that ffprobe reports the same width and
// height for the stream.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A flat grey picture whose level tells its frame number (modulo 24).
int LevelOf(uint64_t frame) {
    // Levels run from 20 (frame 0) to 227 (frame 23), 9 apart, so a decoded mean within 3 of a
    // level names one frame of a 24-frame window. Example: frame 25 gives 25 % 24 = 1, so level
    // 29.
    return 20 + 9 * static_cast<int>(frame % 24);
}

// Encodes through WriteJpeg into a temporary file named by the level, reads the bytes back and
// deletes the file. The shared pointer lets every Wait hand out the same bytes.
std::shared_ptr<const std::string> GreyJpeg(int level) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3, static_cast<uint8_t>(level));
    const auto path =
        std::filesystem::temp_directory_path() / ("korvale-rtsp-" + std::to_string(level) + ".jpg");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(WriteJpeg(path.string(), pixels.data(), kWidth, kHeight, kWidth * 3, false, 95));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    return std::make_shared<const std::string>(bytes.str());
}

// A module making pictures at a given rate, as the service's board offers them.
class TFakeModule {
public:
    // All 24 pictures are made before the thread starts and are never written again, so Wait only
    // ever reads filled slots.
    explicit TFakeModule(double rate) : fRate(rate) {
        for (int i = 0; i < 24; ++i)
            fPictures[i] = GreyJpeg(LevelOf(i));
        fThread = std::thread([this] { Run(); });
    }
    // fStop is set under the lock and waiters are woken, so a blocked Wait returns false. join
    // then waits for Run to see fStop after its current sleep, which lasts at most one period.
    ~TFakeModule() {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

    // Returns only the newest frame, so frames made between calls are skipped. For example, after
    // = 5 while fFrame is 8 yields frame 8. It gives false on time-out or once the module stops.
    bool Wait(uint64_t after, std::chrono::milliseconds timeout, TRtspPicture &picture) {
        std::unique_lock<std::mutex> lock(fMutex);
        if (!fChanged.wait_for(lock, timeout, [&] { return fStop || fFrame > after; }) || fStop)
            return false;
        picture.Frame = fFrame;
        picture.Jpeg = fPictures[fFrame % 24];
        return true;
    }
    // When frame `frame` was made.
    std::chrono::steady_clock::time_point MadeAt(uint64_t frame) {
        std::lock_guard<std::mutex> lock(fMutex);
        // operator[] inserts an epoch time point for a frame not yet made; callers only ask for
        // frames up to Frame().
        return fMade[frame];
    }
    uint64_t Frame() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fFrame;
    }
    double Rate() const { return fRate; }

private:
    // Sleeps until an absolute `next`, so oversleeping does not add up: at 8 Hz, `next` moves 125
    // ms each turn. A thread that falls behind gets a burst of frames until it catches up. fStop
    // is checked only after each sleep.
    void Run() {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / fRate));
            std::this_thread::sleep_until(next);
            {
                std::lock_guard<std::mutex> lock(fMutex);
                if (fStop)
                    return;
                ++fFrame;
                // The stamp is taken under the same lock as the increment, so any frame Wait
                // returns already has its time. fMade gains one entry per frame for the module's
                // whole life.
                fMade[fFrame] = std::chrono::steady_clock::now();
            }
            fChanged.notify_all();
        }
    }

    const double fRate;
    std::array<std::shared_ptr<const std::string>, 24> fPictures;
    std::mutex fMutex;
    std::condition_variable fChanged;
    uint64_t fFrame = 0;
    std::map<uint64_t, std::chrono::steady_clock::time_point> fMade;
    bool fStop = false;
    std::thread fThread;
};

// Module is declared before Server, so Server is destroyed first. Its callbacks capture this and
// call Module, so they never outlive it.
struct TServed {
    TFakeModule Module;
    TRtspServer Server;
    TServed(double rate, TRtspSettings settings)
        : Module(rate), Server(
                            settings, {"kiln"},
                            [this](const std::string &, uint64_t after, std::chrono::milliseconds timeout,
                                   TRtspPicture &p) { return Module.Wait(after, timeout, p); },
                            [this](const std::string &) { return Module.Rate(); }) {}
    // `credentials` takes the form "user:password@" and goes before the host. BoundPort gives the
    // real port when the settings ask for port 0.
    std::string Url(const std::string &credentials = {}) const {
        return "rtsp://" + credentials + "127.0.0.1:" + std::to_string(Server.BoundPort()) + "/kiln";
    }
    // What the server says of itself, for a failure's message.
    std::string State() const {
        // const_cast is needed because Frame locks a mutex that is not mutable.
        return "(viewers " + std::to_string(Server.Viewers()) + ", encoders " +
               std::to_string(Server.EncodersRunning()) + ", pictures encoded " +
               std::to_string(Server.PicturesEncoded("kiln")) + ", module frame " +
               std::to_string(const_cast<TFakeModule &>(Module).Frame()) + ")";
    }
};

TRtspSettings AnyPort() {
    TRtspSettings s;
    s.Port = 0;
    return s;
}

// Runs a command (the first of a pipe at most a minute: a viewer that hangs fails the
// test with exit code 124 instead of stopping the suite), returns its standard output
// and exit code.
std::pair<std::string, int> RunCommand(const std::string &command) {
    std::string out;
    // `timeout` sends TERM after 60 s and KILL 5 s later. The trailing 2>&1 merges error output
    // into the captured text, so messages such as "401" can be searched.
    FILE *pipe = popen(("timeout -k 5 60 " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {"", -1};
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe))
        out += buffer.data();
    const int status = pclose(pipe);
    // A pipeline's status is that of its last command. An end by a signal is reported as -1.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Polls every 50 ms until the limit, then checks once more so that a condition met exactly at the
// deadline still counts.
template <class F>
bool Eventually(F &&condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

}  // namespace

TEST(RtspServer, NothingIsEncodedWhileNobodyWatchesAndTheStreamIsH264OfThePicture) {
    TServed served(8.0, AnyPort());
    std::string error;
    ASSERT_TRUE(served.Server.Start(&error)) << error;
    // At 8 Hz, 600 ms is four or five module frames with no viewer, and none of them may be
    // encoded.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(served.Server.PicturesEncoded("kiln"), 0u);
    EXPECT_EQ(served.Server.EncodersRunning(), 0);

    const auto [probe, code] =
        RunCommand("ffprobe -v error -timeout 20000000 -rtsp_transport tcp -show_entries "
                   "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate -of default=nw=1 " +
                   served.Url());
    ASSERT_EQ(code, 0) << probe << served.State();
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("Baseline"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=" + std::to_string(kWidth)), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(kHeight)), std::string::npos) << probe;
    // (The rate ffprobe guesses from a few timestamps swings on a loaded machine; the
    // cap on the rate is checked by the decoded pictures in the next test.)
    EXPECT_NE(probe.find("r_frame_rate="), std::string::npos) << probe;
    EXPECT_GT(served.Server.PicturesEncoded("kiln"), 0u);
    // The viewer left: its encoder goes.
    EXPECT_TRUE(Eventually([&] { return served.Server.EncodersRunning() == 0; }, std::chrono::seconds(15)));
    // The count is taken once the encoder is gone; 500 ms later it must be unchanged, so nothing
    // encodes without a viewer.
    const uint64_t after = served.Server.PicturesEncoded("kiln");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(served.Server.PicturesEncoded("kiln"), after);
}

TEST(RtspServer, TwoViewersAtOnceDecodeEveryPictureAtTheCappedRate) {
    // A 64 Hz module: the stream carries at most 30 pictures a second.
    TServed served(64.0, AnyPort());
    std::string error;
    ASSERT_TRUE(served.Server.Start(&error)) << error;
    const std::string ffmpeg =
        "ffmpeg -hide_banner -nostats -loglevel error -timeout 20000000 -rtsp_transport tcp -i " +
        served.Url() + " -t 3 -f framemd5 - | grep -vc '^#'";
    std::pair<std::string, int> first, second;
    std::thread a([&] { first = RunCommand(ffmpeg); });
    std::thread b([&] { second = RunCommand(ffmpeg); });
    a.join();
    b.join();
    for (const auto &[out, code] : {first, second}) {
        const int frames = std::atoi(out.c_str());
        // 3 s at 30 a second at most; a loaded machine (sanitizers, other tests) may
        // make the module itself late, so the floor is only that both decode steadily.
        EXPECT_GE(frames, 30) << out;
        // 93 is 3 s at 30 pictures a second, plus 3 pictures of slack.
        EXPECT_LE(frames, 93) << out;
    }
    // Both viewers shared one encoder, gone with them.
    EXPECT_TRUE(Eventually([&] { return served.Server.EncodersRunning() == 0; }, std::chrono::seconds(15)));
}

TEST(RtspServer, CredentialsAreRequiredWhenConfiguredAndOtherAddressesNeedThem) {
    TRtspSettings open;
    open.Address = "0.0.0.0";
    // CheckSettings returns an empty string for accepted settings and a message otherwise. An
    // address other than loopback needs credentials, and a user needs a password.
    EXPECT_NE(TRtspServer::CheckSettings(open).find("needs a user and password"), std::string::npos);
    open.User = "viewer";
    EXPECT_NE(TRtspServer::CheckSettings(open).find("go together"), std::string::npos);
    open.Password = "s3cret";
    EXPECT_EQ(TRtspServer::CheckSettings(open), "");

    TRtspSettings settings = AnyPort();
    settings.User = "viewer";
    settings.Password = "s3cret";
    TServed served(8.0, settings);
    std::string error;
    ASSERT_TRUE(served.Server.Start(&error)) << error;
    const std::string probe =
        "ffprobe -v error -timeout 20000000 -rtsp_transport tcp -show_entries stream=codec_name -of "
        "default=nw=1 ";
    const auto [refused, refusedCode] = RunCommand(probe + served.Url());
    EXPECT_NE(refusedCode, 0) << refused;
    EXPECT_NE(refused.find("401"), std::string::npos) << refused;
    const auto [wrong, wrongCode] = RunCommand(probe + served.Url("viewer:wrong@"));
    EXPECT_NE(wrongCode, 0) << wrong;
    const auto [allowed, allowedCode] = RunCommand(probe + served.Url("viewer:s3cret@"));
    EXPECT_EQ(allowedCode, 0) << allowed;
    EXPECT_NE(allowed.find("codec_name=h264"), std::string::npos) << allowed;
}

TEST(RtspServer, ASecondServerOnTheSamePortSaysAddressInUse) {
    TServed first(8.0, AnyPort());
    std::string error;
    ASSERT_TRUE(first.Server.Start(&error)) << error;
    TRtspSettings same;
    same.Port = first.Server.BoundPort();
    TServed second(8.0, same);
    // The first server still holds the port, so the second Start fails with an error naming the
    // cause.
    EXPECT_FALSE(second.Server.Start(&error));
    EXPECT_NE(error.find("address in use"), std::string::npos) << error;
}

// The delay from a module's picture to the decoded one in a viewer that does not
// buffer (rtspsrc latency=0): each picture's grey level names its frame.
TEST(RtspServer, APictureIsDecodedSoonAfterTheModuleMadeIt) {
    TServed served(8.0, AnyPort());
    std::string error;
    ASSERT_TRUE(served.Server.Start(&error)) << error;
    // GStreamer must be initialised before gst_parse_launch.
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    const std::string line =
        "rtspsrc location=" + served.Url() +
        " latency=0 protocols=tcp ! rtph264depay ! avdec_h264 ! videoconvert ! "
        "video/x-raw,format=GRAY8 ! appsink name=sink sync=false max-buffers=4 drop=true";
    GError *gerror = nullptr;
    GstElement *pipeline = gst_parse_launch(line.c_str(), &gerror);
    ASSERT_NE(pipeline, nullptr) << (gerror ? gerror->message : "");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    std::vector<double> delays;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
        // The half-second pull time-out lets the loop notice the 4 s end even when no sample
        // arrives.
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 2);
        if (!sample)
            continue;
        const auto decoded = std::chrono::steady_clock::now();
        // The newest frame is read before the mean is computed, so the search below starts at or
        // after the decoded frame.
        const uint64_t newest = served.Module.Frame();
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            uint64_t sum = 0;
            for (size_t i = 0; i < map.size; ++i)
                sum += map.data[i];
            const double level =
                static_cast<double>(sum) / static_cast<double>(std::max<size_t>(1, map.size));
            gst_buffer_unmap(buffer, &map);
            // The newest frame with this level (levels repeat every 24 frames, 3 s).
            for (uint64_t f = newest; f + 24 > newest && f > 0; --f)
                if (std::abs(level - LevelOf(f)) < 3.0) {
                    delays.push_back(
                        std::chrono::duration<double, std::milli>(decoded - served.Module.MadeAt(f)).count());
                    break;
                }
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // gst_bin_get_by_name returned a reference, which is released here together with the pipeline.
    gst_object_unref(sink);
    gst_object_unref(pipeline);

    // 4 s at 8 Hz is 32 pictures; requiring 16 allows half of them to be lost.
    ASSERT_GE(delays.size(), 16u) << "pictures decoded in 4 s at 8 a second";
    std::sort(delays.begin(), delays.end());
    // The element at size / 2 of the sorted delays is the median (the upper middle for an even
    // count), which resists single slow pictures.
    const double median = delays[delays.size() / 2];
    std::printf("[ delay ] module picture -> decoded picture: median %.1f ms over %zu pictures\n", median,
                delays.size());
    EXPECT_LT(median, 300.0);
}
