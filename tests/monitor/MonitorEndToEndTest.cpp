// korvale-monitor end to end: a real mosquitto broker on a free loopback port, two
// korvale-sim modules on pseudo-terminals and the service, watched over MQTT and
// HTTP. One run in order: discovery, status, the readings against the scene, alarms
// on and off, the picture, metrics, snapshot and frame JSON, a clip that plays back,
// a module that is unplugged and comes back, a broker that restarts, SIGTERM; then a
// configuration with a mistake, refused with its line.

#include "monitor/MonitorTestSupport.h"
#include "monitor/ProcessKit.h"
#include "protocol/CaptureFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <httplib.h>
#include <sys/un.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Text that is not a JSON object gives an empty object. Lookups then return undefined values, so
// the checks fail instead of crashing.
QJsonObject Json(const std::string &text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Owns a temporary directory, two free loopback ports and four child processes. The directory is
// cleared on construction, in case a leftover with the same pid exists, and removed on
// destruction.
class TEndToEnd {
public:
    fs::path Dir;
    int BrokerPort = FreeLoopbackPort();
    int HttpPort = FreeLoopbackPort();
    TChildProcess Broker, SimA, SimB, Monitor;

    // The broker listens on loopback only, allows anonymous clients and keeps no persistence. That
    // is why a restart later loses every retained message.
    TEndToEnd() {
        Dir = fs::path(testing::TempDir()) / ("korvale-monitor-e2e-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "clips");
        std::ofstream(Dir / "mosquitto.conf")
            << "listener " << BrokerPort << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    }
    ~TEndToEnd() {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    // Fails if the broker cannot be started or does not accept connections on its port within 5 s.
    bool StartBroker() {
        if (!Broker.Start({KORVALE_MOSQUITTO_EXE, "-c", (Dir / "mosquitto.conf").string()},
                          (Dir / "broker.log").string()))
            return false;
        return WaitForLoopbackListener(BrokerPort, 5s);
    }
    // The stale link path is removed first, so WaitForPath succeeds only once this simulator has
    // made its pseudo-terminal link. Noise is 0, so the readings come out exact.
    bool StartSim(TChildProcess &sim, const std::string &name, const std::string &scene) {
        std::error_code ec;
        fs::remove(Dir / name, ec);
        return sim.Start({KORVALE_SIM_EXE, "--link", (Dir / name).string(), "--scene", scene, "--noise", "0"},
                         (Dir / (name + ".log")).string()) &&
               WaitForPath(Dir / name, 5s);
    }
    // Module a watches region "spot", alarming when its max stays above 100 for 0.5 s; module b
    // alarms when its average stays above 28 for 1 s. Clips keep 1 s before and 1 s after an
    // event. Emissivity 1.0 leaves the scene's temperatures unchanged.
    void WriteConfig() {
        std::ofstream(Dir / "monitor.toml")
            << "[mqtt]\nurl = \"mqtt://127.0.0.1:" << BrokerPort
            << "\"\nsite = \"e2e\"\n"
               "[http]\nlisten = \"127.0.0.1:"
            << HttpPort << "\"\n[record]\ndir = \"" << (Dir / "clips").string()
            << "\"\npre_s = 1\npost_s = 1\nmax_mb = 50\n"
               "[[module]]\nname = \"a\"\nport = \""
            << (Dir / "a").string()
            << "\"\nemissivity = 1.0\n"
               "[[module.region]]\nname = \"spot\"\nbox = [230, 170, 290, 220]\n"
               "[[module.alarm]]\nname = \"hot\"\nwatch = \"spot.max\"\n"
               "above = 100.0\nfor_s = 0.5\n"
               "[[module]]\nname = \"b\"\nport = \""
            << (Dir / "b").string()
            << "\"\nemissivity = 1.0\n"
               "[[module.alarm]]\nname = \"warm\"\nwatch = \"avg\"\n"
               "above = 28\nfor_s = 1\n";
    }
    // Uses a fresh client for each request. With no response, the status is -1 and the body is
    // empty.
    std::string Http(const std::string &path, int *status = nullptr) {
        httplib::Client c("127.0.0.1", HttpPort);
        c.set_read_timeout(5, 0);
        c.set_connection_timeout(2, 0);
        auto r = c.Get(path.c_str());
        if (status)
            *status = r ? r->status : -1;
        return r ? r->body : std::string();
    }
};

}  // namespace

TEST(MonitorEndToEnd, BrokerModulesAndService) {
    TEndToEnd e;
    ASSERT_TRUE(e.StartBroker());
    ASSERT_TRUE(e.StartSim(e.SimA, "a", "hotspot"));
    // A uniform 30 °C scene lies above b's warm threshold of 28, so its alarm must come on.
    ASSERT_TRUE(e.StartSim(e.SimB, "b", "uniform:30"));
    e.WriteConfig();
    // The recorder is connected before the service starts, so it sees the first publications.
    TMqttRecorder mqtt(e.BrokerPort);
    ASSERT_TRUE(e.Monitor.Start({KORVALE_MONITOR_EXE, "--config", (e.Dir / "monitor.toml").string()},
                                (e.Dir / "monitor.log").string()));
    const auto log = [&] { return "monitor log:\n" + ReadFile(e.Dir / "monitor.log"); };

    // Discovery and status.
    std::string payload;
    for (const char *m : {"a", "b"}) {
        // Waits per module for a discovery payload that holds components, then checks that it
        // points at that module's status topic.
        ASSERT_TRUE(mqtt.WaitFor(
            std::string("homeassistant/device/korvale_e2e_") + m + "/config",
            [](const std::string &p) { return p.find("\"cmps\"") != std::string::npos; }, 10s, &payload))
            << m << "\n"
            << log();
        EXPECT_EQ(Json(payload)["availability_topic"].toString().toStdString(),
                  std::string("korvale/e2e/") + m + "/status");
        ASSERT_TRUE(mqtt.WaitForPayload(std::string("korvale/e2e/") + m + "/status", "online", 10s))
            << m << log();
    }

    // The readings against the scene: the hot spot is 150 °C, noise is off.
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/e2e/a/state", [](const std::string &) { return true; }, 5s, &payload));
    const QJsonObject state = Json(payload);
    // Noise is off, so each value lands within 0.5 of the scene's figure: the hot spot at 150 °C,
    // the background at 22 °C, ambient at 25 °C and the supply at 3.3 V.
    EXPECT_NEAR(state["max"].toDouble(), 150.0, 0.5) << payload;
    EXPECT_NEAR(state["min"].toDouble(), 22.0, 0.5) << payload;
    EXPECT_NEAR(state["regions"]["spot"]["max"].toDouble(), 150.0, 0.5) << payload;
    EXPECT_NEAR(state["vdd"].toDouble(), 3.3, 0.05) << payload;
    EXPECT_NEAR(state["ambient"].toDouble(), 25.0, 0.5) << payload;
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/e2e/b/state", [](const std::string &) { return true; }, 5s, &payload));
    EXPECT_NEAR(Json(payload)["avg"].toDouble(), 30.0, 0.5) << payload;

    // Alarms on, with their attributes.
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/a/alarm/hot", "ON", 5s)) << log();
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/alarm/warm", "ON", 5s)) << log();
    EXPECT_TRUE(mqtt.WaitFor(
        "korvale/e2e/a/alarm/hot/attr", [](const std::string &p) { return !Json(p)["since"].isNull(); }, 5s));

    // The picture is a JPEG.
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/e2e/a/image", [](const std::string &) { return true; }, 5s, &payload));
    ASSERT_GT(payload.size(), 1000u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(uint8_t(payload[0]), 0xFF);
    EXPECT_EQ(uint8_t(payload[1]), 0xD8);

    // HTTP: metrics, snapshot, frame JSON.
    int status = 0;
    const std::string metrics = e.Http("/metrics", &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(metrics.find("korvale_module_up{module=\"a\"} 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("korvale_alarm_active{module=\"a\",alarm=\"hot\"} 1"), std::string::npos)
        << metrics;
    // The match fixes only the first digit, so it finds the spot's max line at 150.x.
    EXPECT_NE(metrics.find("korvale_temperature_celsius{module=\"a\",region=\"spot\",stat=\"max\"} 1"),
              std::string::npos)
        << metrics;
    const std::string jpeg = e.Http("/modules/a/snapshot.jpg", &status);
    EXPECT_EQ(status, 200);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    const QJsonObject frame = Json(e.Http("/modules/a/frame.json", &status));
    EXPECT_EQ(frame["rows"].toInt(), 24);
    EXPECT_EQ(frame["cols"].toInt(), 32);

    // The clip of the alarm: written after post_s, and it plays back.
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/e2e/a/event", [](const std::string &) { return true; }, 6s, &payload))
        << log();
    // The event payload names the clip file, which is written once the 1 s post-event time has
    // passed.
    const std::string clip = Json(payload)["file"].toString().toStdString();
    ASSERT_FALSE(clip.empty()) << payload;
    EXPECT_FALSE(Json(payload).contains("error")) << payload;
    TCaptureReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(clip, &why)) << why;
    ASSERT_TRUE(reader.Index());
    EXPECT_TRUE(reader.Status().Sound()) << reader.Status().Text();
    std::string replay;
    EXPECT_EQ(RunProgram({KORVALE_REPLAY_EXE, clip}, &replay, 20s), 0) << replay;
    size_t frames = 0;
    // Each ",FRM," in the replay's output counts one frame.
    for (size_t at = replay.find(",FRM,"); at != std::string::npos; at = replay.find(",FRM,", at + 1))
        ++frames;
    EXPECT_GE(frames, 8u) << replay;  // 1 s before and 1 s after at 8 Hz
    // Strips the four-character ".kvc" extension; the picture and the text report sit beside the
    // clip under the same stem.
    const std::string stem = clip.substr(0, clip.size() - 4);
    EXPECT_TRUE(fs::exists(stem + ".jpg"));
    EXPECT_TRUE(fs::exists(stem + ".txt"));

    // Module b unplugged: offline; plugged in again looking at a cooler scene: online,
    // read afresh, and its alarm goes off.
    size_t mark = mqtt.Count();
    e.SimB.Signal(SIGTERM);
    ASSERT_TRUE(e.SimB.Wait(5s));
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/status", "offline", 5s, mark)) << log();
    EXPECT_NE(e.Http("/metrics").find("korvale_module_up{module=\"b\"} 0"), std::string::npos);
    mark = mqtt.Count();
    // Restarted at 20 °C, below the 28 threshold, so the warm alarm must go OFF.
    ASSERT_TRUE(e.StartSim(e.SimB, "b", "uniform:20"));
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/status", "online", 10s, mark)) << log();
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/alarm/warm", "OFF", 5s, mark)) << log();

    // The broker restarts without its store: everything retained comes again.
    e.Broker.Signal(SIGTERM);
    ASSERT_TRUE(e.Broker.Wait(5s));
    // The broker kept nothing, so discovery, status, alarms and state must all be published again
    // after the reconnect.
    mark = mqtt.Count();
    ASSERT_TRUE(e.StartBroker());
    for (const char *m : {"a", "b"}) {
        EXPECT_TRUE(mqtt.WaitFor(
            std::string("homeassistant/device/korvale_e2e_") + m + "/config",
            [](const std::string &) { return true; }, 10s, nullptr, mark))
            << m << log();
        EXPECT_TRUE(mqtt.WaitForPayload(std::string("korvale/e2e/") + m + "/status", "online", 10s, mark))
            << m;
    }
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/a/alarm/hot", "ON", 5s, mark));
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/alarm/warm", "OFF", 5s, mark));
    EXPECT_TRUE(mqtt.WaitFor(
        "korvale/e2e/a/state", [](const std::string &) { return true; }, 5s, nullptr, mark));

    // Home Assistant restarts: it says so, and gets the discovery again.
    mark = mqtt.Count();
    // Announcing Home Assistant as online must bring the discovery payloads again.
    ASSERT_TRUE(mqtt.Publish("homeassistant/status", "online"));
    EXPECT_TRUE(mqtt.WaitFor(
        "homeassistant/device/korvale_e2e_b/config",
        [](const std::string &p) { return p.find("\"cmps\"") != std::string::npos; }, 5s, nullptr, mark));
    // Two connects: the first one and the reconnect after the broker restart.
    EXPECT_NE(e.Http("/metrics").find("korvale_mqtt_connects_total{module=\"a\"} 2"), std::string::npos)
        << e.Http("/metrics");

    // SIGTERM: both modules offline, the service gone within 2 s.
    mark = mqtt.Count();
    // From SIGTERM the service must exit with 0 within 2 s, marking both modules offline.
    const auto stopAsked = std::chrono::steady_clock::now();
    e.Monitor.Signal(SIGTERM);
    int exitStatus = -1;
    ASSERT_TRUE(e.Monitor.Wait(2s, &exitStatus)) << log();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 2s);
    EXPECT_EQ(exitStatus, 0) << log();
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/a/status", "offline", 2s, mark));
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/e2e/b/status", "offline", 2s, mark));
    // Under ThreadSanitizer the service reports any race in its log.
    EXPECT_EQ(log().find("ThreadSanitizer"), std::string::npos) << log();
}

TEST(MonitorEndToEnd, AConfigurationWithAMistakeIsRefusedWithItsLine) {
    const fs::path file =
        fs::path(testing::TempDir()) / ("korvale-monitor-bad-" + std::to_string(getpid()) + ".toml");
    std::ofstream(file) << "[[module]]\nname = \"kiln\"\nport = \"/dev/ttyUSB0\"\nbaud = \"fast\"\n";
    std::string output;
    EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--check-config", file.string()}, &output, 10s), 1);
    EXPECT_NE(output.find(file.string() + ":4: module.baud must be a whole number"), std::string::npos)
        << output;
    // Started with it, the service refuses it and nothing runs.
    EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--config", file.string()}, &output, 10s), 1);
    EXPECT_NE(output.find("refused"), std::string::npos) << output;
    // The same file with a valid module using port "SIM" passes the check with 0.
    std::ofstream(file, std::ios::trunc) << "[[module]]\nname = \"kiln\"\nport = \"SIM\"\n";
    EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--check-config", file.string()}, &output, 10s), 0) << output;
    fs::remove(file);
}

TEST(MonitorEndToEnd, TellsSystemdReadyWatchdogAndStopping) {
    // A notification socket as systemd gives one, and a watchdog of 0.4 s.
    const std::string path = testing::TempDir() + "/korvale-notify-" + std::to_string(getpid());
    unlink(path.c_str());
    // A datagram socket stands in for the service manager's notification socket. The 200 ms
    // receive timeout makes recv return regularly, so each wait's deadline is checked.
    const int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    timeval wait{0, 200000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    TChildProcess monitor;
    ASSERT_TRUE(monitor.Start({KORVALE_MONITOR_EXE, "--module", "sim=SIM"},
                              testing::TempDir() + "/korvale-notify-" + std::to_string(getpid()) + ".log",
                              {"NOTIFY_SOCKET=" + path, "WATCHDOG_USEC=400000"}));
    std::string said;
    // Appends every datagram it reads to said, for the failure message, and returns on the first
    // one that contains what. Datagrams read before that one are consumed.
    const auto receive = [&](std::chrono::milliseconds timeout, const std::string &what) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            char buffer[512];
            const ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n > 0) {
                said.append(buffer, size_t(n)).append("\n");
                if (std::string(buffer, size_t(n)).find(what) != std::string::npos)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(receive(5s, "READY=1")) << said;
    EXPECT_TRUE(receive(1s, "WATCHDOG=1")) << said;
    EXPECT_TRUE(receive(1s, "WATCHDOG=1")) << said;
    monitor.Signal(SIGTERM);
    EXPECT_TRUE(receive(2s, "STOPPING=1")) << said;
    int status = -1;
    EXPECT_TRUE(monitor.Wait(2s, &status));
    EXPECT_EQ(status, 0);
    close(s);
    unlink(path.c_str());
}

TEST(MonitorEndToEnd, ASecondCopyOnTheSameHttpPortExitsWithAddressInUse) {
    const std::string http = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const std::string log = testing::TempDir() + "/korvale-first-" + std::to_string(getpid()) + ".log";
    TChildProcess first;
    ASSERT_TRUE(first.Start({KORVALE_MONITOR_EXE, "--module", "sim=SIM", "--http", http}, log));
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls the first copy's log every 50 ms, for up to 10 s, until it reports that HTTP is
    // listening, so the second copy surely meets a bound port.
    while (said.find("HTTP on") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        said = ReadFile(log);
    }
    ASSERT_NE(said.find("HTTP on"), std::string::npos) << said;
    std::string output;
    // A second copy on the same address must exit with 1 and say "address in use".
    EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--module", "sim=SIM", "--http", http}, &output, 10s), 1);
    EXPECT_NE(output.find("address in use"), std::string::npos) << output;
    first.Signal(SIGTERM);
    EXPECT_TRUE(first.Wait(5s));
    unlink(log.c_str());
}
