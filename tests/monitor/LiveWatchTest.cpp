// A module watched from another machine: the service's live.kvc streamed to the
// window's session through the relay (the port text is the address) and to
// korvale-replay. The temperatures are those of a replay of the same bytes, bit for
// bit; the link is lost when the service stops; nothing is sent to the module; a
// recording made meanwhile holds the stream; bad addresses, a refused token and a
// service that is not there are clear failures.

#include "export/FrameReplay.h"
#include "monitor/MonitorTestSupport.h"
#include "monitor/http/HttpServer.h"
#include "monitor/reading/LiveCapture.h"
#include "monitor/reading/MonitorBoard.h"
#include "pipeline/MLX90640.h"
#include "protocol/CaptureFile.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace {

// Creates one QCoreApplication for the whole test binary on the first call. The static argc and
// argv outlive it, as Qt requires. Each test calls this first so that signals and event processing
// have an application.
QCoreApplication &App() {
    static int argc = 1;
    static char name[] = "live_watch_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Processes Qt events in slices of up to 5 ms, with 1 ms sleeps between them, until done() holds
// or timeoutMs passes. It returns done() evaluated once more, so a condition that turns true right
// at the deadline still counts.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

using TGrid = std::vector<double>;  // 768 temperatures, row by row

// Flattens Pixs_Origin row by row into one vector. Comparing these vectors with == checks every
// temperature exactly, with no tolerance.
TGrid Temperatures(const TMLX90640Published &p) {
    TGrid g;
    for (const auto &row : p.Pixs_Origin)
        for (const TPixel &px : row)
            g.push_back(px.Temperature);
    return g;
}

// The recorded module's messages: "EEM", "SYS", then its frames.
std::vector<TRecordedMessage> Messages(int frames) {
    std::vector<TRecordedMessage> m;
    std::string why;
    // Records with the default simulator options. On failure m stays empty, and the callers' size
    // checks then fail.
    EXPECT_TRUE(RecordSessionMessages(TSimOptions{}, frames, m, &why)) << why;
    return m;
}

// What a replay of these bytes computes: each picture's temperatures by its number.
std::map<uint64_t, TGrid> Replayed(const std::vector<TRecordedMessage> &messages) {
    // All messages go through one replay in order, so frames split across messages are still
    // assembled. Results are keyed by FrameNumber, so pictures are later matched by number and not
    // by position; a repeated number keeps the last grid.
    TFrameReplay replay;
    std::vector<TReplayFrame> frames;
    for (const TRecordedMessage &m : messages)
        replay.Feed(m.bytes.data(), m.bytes.size(), frames);
    std::map<uint64_t, TGrid> out;
    for (const TReplayFrame &f : frames)
        out[f.published->FrameNumber] = Temperatures(*f.published);
    return out;
}

constexpr char kToken[] = "t0ken";

// The service's HTTP server with a board whose module "kiln" publishes a recording
// once a client has joined, one message every `gapMs`.
struct TService {
    TMonitorBoard Board{{[] {
        TModuleView v;
        v.Name = "kiln";
        return v;
    }()}};
    THttpConfig Config;
    std::unique_ptr<THttpServer> Server;
    std::thread Module;
    std::atomic<bool> Quit{false};
    std::atomic<bool> AllSent{false};

    // Picks a free loopback port and starts the server in the constructor. A failed start is only
    // an EXPECT, so the test goes on and fails when it tries to connect.
    TService() {
        Config.Enabled = true;
        Config.Port = FreeLoopbackPort();
        Config.Token = kToken;
        Server = std::make_unique<THttpServer>(Config, Board, "9.9");
        std::string why;
        EXPECT_TRUE(Server->Start(&why)) << why;
    }
    // The publishing thread is stopped and joined before the board is closed and the server is
    // stopped.
    ~TService() {
        Quit = true;
        if (Module.joinable())
            Module.join();
        Stop();
    }
    // The default query carries the right token. Url("") gives an address with no token, which is
    // used for the 401 case.
    std::string Url(const std::string &query = std::string("?token=") + kToken) const {
        return "http://127.0.0.1:" + std::to_string(Config.Port) + "/modules/kiln/live.kvc" + query;
    }
    // The messages are copied into the thread, so the caller's vector may go away. The thread
    // waits until kiln's live capture has a client, so the joiner gets every message from the
    // first. It then publishes one message every gapMs, checks Quit before each one, and sets
    // AllSent only after the last.
    void PublishWhenJoined(const std::vector<TRecordedMessage> &messages, int gapMs) {
        Module = std::thread([this, messages, gapMs] {
            while (!Quit && Board.Live("kiln")->Clients() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (const TRecordedMessage &m : messages) {
                if (Quit)
                    return;
                Board.Live("kiln")->Publish(m.bytes.data(), m.bytes.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            }
            AllSent = true;
        });
    }
    // Calling this twice is harmless, since Server is reset here; the destructor calls it again
    // after a test has already stopped the service.
    void Stop() {
        if (!Server)
            return;
        Board.Close();
        Server->Stop();
        Server.reset();
    }
};

// Only the baud rate is set. In these tests the port text passed to OpenPort is the service's URL.
TPortSettings Settings() {
    TPortSettings s;
    s.BaudRate = 460800;
    return s;
}

// Members are built in declaration order: Image before Session and Feed, which take it by
// reference, and Session before Feed.
struct TFrontEnd {
    TMLX90640 Image;
    TModuleSession Session{Image};
    TLiveFeed Feed{Session, Image};
};

// Runs the replay tool through the shell with standard error merged into standard output, so
// messages on either stream land in out. Arguments are pasted in unchanged, so callers
// single-quote URLs. The status is -1 if popen failed or the program did not exit normally.
std::string RunReplay(const std::string &args, int *status) {
    const std::string command = std::string(KORVALE_REPLAY_EXE) + " " + args + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Reads the whole file as bytes. A missing file gives an empty string, which the frame-file loop
// counts as absent.
std::string FileText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(LiveWatch, TheSessionShowsTheServiceTemperaturesBitForBitRecordsThemRefusesCommandsAndLosesTheLink) {
    App();
    // Fourteen messages are EEM, SYS and the frames that follow; the replay must yield at least 10
    // numbered pictures.
    const auto messages = Messages(14);
    const std::map<uint64_t, TGrid> expected = Replayed(messages);
    ASSERT_GE(expected.size(), 10u);

    TService service;
    // Publishing starts only once the session has joined, so the session sees every message, 25 ms
    // apart.
    service.PublishWhenJoined(messages, 25);
    TFrontEnd fe;
    std::map<uint64_t, TGrid> shown;
    // Records what the window would show, keyed by picture number.
    QObject::connect(
        &fe.Feed, &TLiveFeed::FrameReady, &fe.Feed,
        [&](std::shared_ptr<const TMLX90640Published> f) { shown[f->FrameNumber] = Temperatures(*f); });
    int lost = 0;
    QObject::connect(&fe.Session, &TModuleSession::LinkLost, &fe.Session, [&] { ++lost; });
    QStringList refused;
    QObject::connect(&fe.Session, &TModuleSession::CommandRefused, &fe.Session,
                     [&](const QString &why) { refused << why; });

    // The port text is an HTTP address, so OpenPort watches the service instead of opening a
    // serial device.
    const TPortOpenFailure failure = fe.Session.OpenPort(Settings(), QString::fromStdString(service.Url()));
    ASSERT_FALSE(failure.IsFailure()) << failure.Reason.toStdString();
    ASSERT_TRUE(fe.Session.IsConnected());
    EXPECT_TRUE(fe.Session.WatchingOverNetwork());
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("MLX_REC_live.kvc"));
    QString why;
    // This recording is later compared byte for byte with all the messages sent.
    ASSERT_TRUE(fe.Session.StartRecording(recording, &why)) << why.toStdString();

    // A command (here: the request for the calibration) is not sent, and the window is told.
    const int32_t sentBefore = fe.Session.TXByteCount();
    // CommandRefused is checked right away without pumping events, so the refusal is reported
    // during this call. The unchanged TX count shows that nothing went out.
    fe.Session.SendBytes("GETEE\r\n");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("over the network"))) << refused[0].toStdString();
    EXPECT_FALSE(refused[0].contains(QString::fromLatin1(kToken))) << "the token stays out of messages";
    EXPECT_EQ(fe.Session.TXByteCount(), sentBefore);

    // Waits up to 20 s for all 14 messages to be published, then up to 5 s for the image object to
    // reach the replay's last picture number.
    ASSERT_TRUE(PumpUntil([&] { return service.AllSent.load(); }, 20000));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return fe.Image.GetPublished() &&
                   fe.Image.GetPublished()->FrameNumber == expected.rbegin()->first;
        },
        5000));
    // Not asserted, because the signal may lag. The comparison below covers whichever pictures
    // were shown, as long as there are at least three.
    PumpUntil([&] { return shown.count(expected.rbegin()->first) > 0; }, 1000);
    EXPECT_TRUE(fe.Session.CalibrationReceived());
    ASSERT_GE(shown.size(), 3u);
    // Every shown picture must exist in the replay and match it exactly. Skipped pictures are
    // allowed; wrong ones are not.
    for (const auto &[number, grid] : shown) {
        ASSERT_TRUE(expected.count(number)) << "picture " << number;
        EXPECT_EQ(grid, expected.at(number)) << "picture " << number << " differs from the replay";
    }
    EXPECT_EQ(Temperatures(*fe.Image.GetPublished()), expected.rbegin()->second);

    // The service stops: the link is lost as for a serial port.
    EXPECT_EQ(lost, 0);
    // Stopping closes the board, which ends the stream. The session must then report a lost link,
    // as a serial port would, within 5 s.
    service.Stop();
    ASSERT_TRUE(PumpUntil([&] { return lost > 0; }, 5000)) << "no lost link after the service stopped";
    EXPECT_FALSE(fe.Session.IsConnected());
    EXPECT_TRUE(fe.Session.LinkLostReason().contains(QStringLiteral("ended")))
        << fe.Session.LinkLostReason().toStdString();
    ASSERT_TRUE(fe.Session.StopRecording(&why)) << why.toStdString();

    // The recording holds the stream as it came: the same bytes, the same temperatures.
    TCaptureReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(recording.toStdString(), &error)) << error;
    std::vector<uint8_t> recorded, sent;
    TCaptureChunk chunk;
    // Concatenating the chunks makes the comparison ignore how the bytes were split up; the
    // recording must equal all the sent messages in order.
    while (reader.Next(chunk))
        recorded.insert(recorded.end(), chunk.bytes.begin(), chunk.bytes.end());
    EXPECT_TRUE(reader.Status().Sound()) << reader.Status().Text();
    for (const TRecordedMessage &m : messages)
        sent.insert(sent.end(), m.bytes.begin(), m.bytes.end());
    EXPECT_EQ(recorded, sent);

    // Reconnecting with no service there fails with a reason, and leaves the session
    // as a failed serial open does.
    const TPortOpenFailure again = fe.Session.OpenPort(Settings(), QString::fromStdString(service.Url()));
    ASSERT_TRUE(again.IsFailure());
    EXPECT_TRUE(again.Reason.contains(QStringLiteral("cannot connect"))) << again.Reason.toStdString();
    EXPECT_FALSE(fe.Session.IsConnected());
}

TEST(LiveWatch, BadAddressesARefusedTokenAndNoServiceAreClearFailures) {
    App();
    TService service;
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Config.Port);
    // Each case pairs an address with text that the failure reason must contain. Both the session
    // and the replay tool are checked against it.
    const struct {
        std::string port;
        const char *reason;
    } cases[] = {
        {service.Url(""), "HTTP 401"},
        {service.Url("?token=wrong"), "HTTP 401"},
        {base + "/modules/nope/live.kvc?token=" + kToken, "HTTP 404"},
        {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/modules/kiln/live.kvc",
         "cannot connect"},
        {"http://:80/live.kvc", "no host"},
        {"http://127.0.0.1:70000/live.kvc", "port"},
        {"http://127.0.0.1", "no path"},
    };
    TFrontEnd fe;
    for (const auto &c : cases) {
        const TPortOpenFailure f = fe.Session.OpenPort(Settings(), QString::fromStdString(c.port));
        EXPECT_TRUE(f.IsFailure()) << c.port;
        EXPECT_TRUE(f.Reason.contains(QString::fromLatin1(c.reason)))
            << c.port << ": " << f.Reason.toStdString();
        EXPECT_FALSE(fe.Session.IsConnected());
        // A failed open must leave no network reader running.
        EXPECT_FALSE(fe.Session.LiveUrl().IsRunning());

        int status = 0;
        // The address is single-quoted for the shell. The replay tool must exit with 1 and print
        // the same reason.
        const std::string out = RunReplay("'" + c.port + "'", &status);
        EXPECT_EQ(status, 1) << c.port << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.port << ": " << out;
    }
}

TEST(LiveWatch, ReplayReadsTheAddressLikeAFile) {
    const auto messages = Messages(40);
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    // The same messages as a capture file, replayed the ordinary way.
    {
        // Builds a capture file from the same messages with their recorded timestamps: one header,
        // then one record per message.
        std::vector<uint8_t> file;
        AppendCaptureHeader(file, TCaptureHeader{});
        for (const TRecordedMessage &m : messages)
            AppendCaptureRecord(file, m.micros, m.bytes.data(), m.bytes.size());
        std::ofstream(d + "/file.kvc", std::ios::binary)
            .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    int status = 0;
    // The frame range 0:10 with --temps writes per-frame temperature files under the given stem.
    const std::string fromFile =
        RunReplay("--frames 0:10 --temps " + d + "/file " + d + "/file.kvc", &status);
    ASSERT_EQ(status, 0) << fromFile;

    TService service;
    // At 60 ms per message the 40 messages take about 2.4 s. The replay needs only the first ten
    // frames, so it should finish before AllSent is set.
    service.PublishWhenJoined(messages, 60);
    const std::string fromUrl =
        RunReplay("--frames 0:10 --temps " + d + "/url '" + service.Url() + "'", &status);
    ASSERT_EQ(status, 0) << fromUrl;
    EXPECT_FALSE(service.AllSent.load()) << "the replay waits for no more than the cut needs";
    int files = 0;
    // The files are named frame_00000.txt to frame_00009.txt. Each must match between the file run
    // and the URL run, and at least nine must exist.
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%05d.txt", i);
        const std::string a = FileText(d + "/file" + name), b = FileText(d + "/url" + name);
        EXPECT_EQ(a, b) << name;
        files += !a.empty();
    }
    EXPECT_GE(files, 9);
    // The CSV lines match too, but for the capture's start line on standard error.
    const auto lines = [](const std::string &out) {
        std::string csv;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("korvale-replay:", 0) != 0)
                csv += line + "\n";
        return csv;
    };
    EXPECT_EQ(lines(fromUrl), lines(fromFile));
}
