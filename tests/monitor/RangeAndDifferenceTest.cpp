// korvale-monitor end to end with the histogram range and a difference alarm: a real
// mosquitto broker, two korvale-sim modules on pseudo-terminals and the service. The
// range in force in the state and /modules.json (the histogram's leaves a small hot
// spot out), a difference alarm that fires and clears when the module looks at a
// cooler scene, the difference in the state, /modules.json, discovery and the metrics
// (checked by promtool when it is installed); and a clip share out of bounds refused
// by --check-config and the start with the same words.

#include "monitor/MonitorTestSupport.h"
#include "monitor/ProcessKit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

QJsonObject Json(const std::string &text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class TThermoRun {
public:
    fs::path Dir;
    int BrokerPort = FreeLoopbackPort();
    int HttpPort = FreeLoopbackPort();
    TChildProcess Broker, SimA, SimB, Monitor;

    TThermoRun() {
        Dir = fs::path(testing::TempDir()) / ("korvale-monitor-thermo-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        std::ofstream(Dir / "mosquitto.conf")
            << "listener " << BrokerPort << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    }
    ~TThermoRun() {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    bool StartBroker() {
        if (!Broker.Start({KORVALE_MOSQUITTO_EXE, "-c", (Dir / "mosquitto.conf").string()},
                          (Dir / "broker.log").string()))
            return false;
        return WaitForLoopbackListener(BrokerPort, 5s);
    }
    bool StartSim(TChildProcess &sim, const std::string &name, const std::string &scene) {
        std::error_code ec;
        fs::remove(Dir / name, ec);
        return sim.Start({KORVALE_SIM_EXE, "--link", (Dir / name).string(), "--scene", scene, "--noise", "0"},
                         (Dir / (name + ".log")).string()) &&
               WaitForPath(Dir / name, 5s);
    }
    // Module a: the hot spot (4 pixels at 150 °C over 22 °C) with the histogram range;
    // module b: the emissive square (80 °C over 25 °C) with an alarm on its difference.
    void WriteConfig() {
        std::ofstream(Dir / "monitor.toml")
            << "[mqtt]\nurl = \"mqtt://127.0.0.1:" << BrokerPort
            << "\"\n[http]\nlisten = \"127.0.0.1:" << HttpPort << "\"\n[[module]]\nname = \"a\"\nport = \""
            << (Dir / "a").string()
            << "\"\nemissivity = 1.0\nrange = \"histogram\"\nhistogram_clip = 0.01\n"
               "[[module]]\nname = \"b\"\nport = \""
            << (Dir / "b").string()
            << "\"\nemissivity = 1.0\n"
               "[[module.region]]\nname = \"patch\"\nbox = [210, 150, 300, 240]\n"
               "[[module.region]]\nname = \"bg-1\"\nbox = [20, 20, 100, 100]\n"
               "[[module.region]]\nname = \"oval\"\nshape = \"ellipse\"\nbox = [230, 170, 280, 220]\n"
               "[[module.region]]\nname = \"tri\"\nshape = \"polygon\"\n"
               "points = [[20, 300], [120, 300], [20, 370]]\n"
               "[[module.alarm]]\nname = \"delta\"\nwatch = \"patch.max-bg-1.avg\"\nabove = 40\nfor_s = 0.5\n"
               "[[module.alarm]]\nname = \"shapes\"\nwatch = \"oval.avg - tri.max\"\nabove = 40\n"
               "[[module.alarm]]\nname = \"spread\"\nwatch = \"frame.max - frame.min\"\nabove = 40\n";
    }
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

// promtool over a metrics text: true when it has no remark but the two deprecated
// millikelvin names (or promtool is not installed).
bool PromtoolAccepts(const std::string &metrics, const fs::path &dir, std::string &said) {
    if (std::system("promtool --version > /dev/null 2>&1") != 0)
        return true;
    const fs::path file = dir / "metrics.txt";
    std::ofstream(file) << metrics;
    FILE *pipe = popen(("promtool check metrics < " + file.string() + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    const int status = pclose(pipe);
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("korvale_sensor_netd_millikelvin ", 0) != 0 &&
            line.rfind("korvale_sensor_subpage_offset_millikelvin ", 0) != 0)
            return false;
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

}  // namespace

TEST(MonitorRangeAndDifference, HistogramRangeAndADifferenceAlarmFromOutside) {
    TThermoRun e;
    ASSERT_TRUE(e.StartBroker());
    ASSERT_TRUE(e.StartSim(e.SimA, "a", "hotspot"));
    ASSERT_TRUE(e.StartSim(e.SimB, "b", "emissive:25,80,1"));
    e.WriteConfig();
    TMqttRecorder mqtt(e.BrokerPort);
    ASSERT_TRUE(e.Monitor.Start({KORVALE_MONITOR_EXE, "--config", (e.Dir / "monitor.toml").string()},
                                (e.Dir / "monitor.log").string()));
    const auto log = [&] { return "monitor log:\n" + ReadFile(e.Dir / "monitor.log"); };

    // The histogram's range leaves the 4 hot pixels (0.5 %) out: it hugs the 22 °C
    // background, at least 2 °C wide, while the frame's maximum is 150 °C.
    std::string payload;
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/a/state", [](const std::string &p) { return Json(p)["range"].isArray(); }, 10s, &payload))
        << log();
    QJsonObject state = Json(payload);
    EXPECT_NEAR(state["max"].toDouble(), 150.0, 0.5) << payload;
    QJsonArray range = state["range"].toArray();
    ASSERT_EQ(range.size(), 2) << payload;
    EXPECT_NEAR(range[0].toDouble(), 21.0, 0.6) << payload;
    EXPECT_NEAR(range[1].toDouble(), 23.0, 0.6) << payload;
    EXPECT_GE(range[1].toDouble() - range[0].toDouble(), 2.0 - 0.01) << payload;
    EXPECT_TRUE(state["differences"].toObject().isEmpty()) << payload;

    // Module b keeps the fixed range it starts with; its difference is in the state.
    const std::string name = "patch.max - bg-1.avg";
    ASSERT_TRUE(mqtt.WaitFor(
        "korvale/b/state", [](const std::string &p) { return Json(p)["differences"].isObject(); }, 10s,
        &payload))
        << log();
    state = Json(payload);
    range = state["range"].toArray();
    ASSERT_EQ(range.size(), 2) << payload;
    EXPECT_DOUBLE_EQ(range[0].toDouble(), 0.0) << payload;
    EXPECT_DOUBLE_EQ(range[1].toDouble(), 35.0) << payload;
    EXPECT_NEAR(state["differences"][QString::fromStdString(name)].toDouble(), 55.0, 0.6) << payload;
    EXPECT_NEAR(state["differences"].toObject()[QStringLiteral("frame.max - frame.min")].toDouble(), 55.0,
                0.6)
        << payload;
    // The ellipse inside the square and the triangle on the background read as the
    // square and the background do, and their difference is watched.
    const QJsonObject regions = state["regions"].toObject();
    EXPECT_NEAR(regions["oval"]["max"].toDouble(), 80.0, 0.6) << payload;
    EXPECT_NEAR(regions["oval"]["avg"].toDouble(), 80.0, 0.6) << payload;
    EXPECT_NEAR(regions["tri"]["max"].toDouble(), 25.0, 0.6) << payload;
    EXPECT_NEAR(regions["tri"]["min"].toDouble(), 25.0, 0.6) << payload;
    EXPECT_NEAR(state["differences"].toObject()[QStringLiteral("oval.avg - tri.max")].toDouble(), 55.0, 0.6)
        << payload;
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/b/alarm/shapes", "ON", 5s)) << log();

    // Both alarms on, the attributes naming the watch as written.
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/b/alarm/delta", "ON", 5s)) << log();
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/b/alarm/spread", "ON", 5s)) << log();
    EXPECT_TRUE(mqtt.WaitFor(
        "korvale/b/alarm/delta/attr",
        [](const std::string &p) {
            return !Json(p)["since"].isNull() && Json(p)["watch"].toString() == "patch.max-bg-1.avg";
        },
        5s, &payload))
        << payload;
    EXPECT_NEAR(Json(payload)["value"].toDouble(), 55.0, 0.6) << payload;
    // Home Assistant gets a sensor per difference.
    ASSERT_TRUE(mqtt.WaitFor(
        "homeassistant/device/korvale_b/config", [](const std::string &) { return true; }, 5s, &payload));
    EXPECT_NE(payload.find("value_json.differences['patch.max - bg-1.avg']"), std::string::npos) << payload;

    // /modules.json: the range in force of each and b's differences.
    int status = 0;
    const QJsonArray modules =
        QJsonDocument::fromJson(QByteArray::fromStdString(e.Http("/modules.json", &status))).array();
    EXPECT_EQ(status, 200);
    ASSERT_EQ(modules.size(), 2);
    const QJsonObject a = modules[0].toObject(), b = modules[1].toObject();
    EXPECT_LT(a["range"].toArray()[1].toDouble(), 24.0) << QJsonDocument(a).toJson().toStdString();
    EXPECT_NEAR(b["range"].toArray()[1].toDouble(), 35.0, 1e-9);
    EXPECT_NEAR(b["differences"][QString::fromStdString(name)].toDouble(), 55.0, 0.6);

    // The metrics: the difference in kelvin, and promtool content with the text.
    const std::string metrics = e.Http("/metrics", &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(metrics.find("# TYPE korvale_difference_kelvin gauge"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("korvale_difference_kelvin{module=\"b\",name=\"patch.max - bg-1.avg\"} 5"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("korvale_alarm_active{module=\"b\",alarm=\"delta\"} 1"), std::string::npos);
    std::string said;
    EXPECT_TRUE(PromtoolAccepts(metrics, e.Dir, said)) << said;

    // Module b looks at a cooler square (5 °C above the background): both alarms clear.
    size_t mark = mqtt.Count();
    e.SimB.Signal(SIGTERM);
    ASSERT_TRUE(e.SimB.Wait(5s));
    ASSERT_TRUE(e.StartSim(e.SimB, "b", "emissive:25,30,1"));
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/b/alarm/delta", "OFF", 15s, mark)) << log();
    EXPECT_TRUE(mqtt.WaitForPayload("korvale/b/alarm/spread", "OFF", 5s, mark)) << log();
    EXPECT_TRUE(mqtt.WaitFor(
        "korvale/b/state",
        [&](const std::string &p) {
            const double d = Json(p)["differences"][QString::fromStdString(name)].toDouble(-1000);
            return d > 4.4 && d < 5.6;
        },
        5s, nullptr, mark))
        << log();
    EXPECT_NE(e.Http("/metrics").find("korvale_alarm_active{module=\"b\",alarm=\"delta\"} 0"),
              std::string::npos);

    mark = mqtt.Count();
    e.Monitor.Signal(SIGTERM);
    int exitStatus = -1;
    ASSERT_TRUE(e.Monitor.Wait(5s, &exitStatus)) << log();
    EXPECT_EQ(exitStatus, 0) << log();
    EXPECT_EQ(log().find("ThreadSanitizer"), std::string::npos) << log();
}

TEST(MonitorRangeAndDifference, CheckConfigAndTheStartRefuseTheSameWords) {
    const fs::path file =
        fs::path(testing::TempDir()) / ("korvale-monitor-thermo-bad-" + std::to_string(getpid()) + ".toml");
    struct TCase {
        std::string Tail;
        std::string Words;
    };
    const std::string head = "[[module]]\nname = \"kiln\"\nport = \"SIM\"\n"
                             "[[module.region]]\nname = \"hot\"\nspot = [10, 10]\n";
    const TCase cases[] = {
        {"range = \"histogram\"\nhistogram_clip = 0.3\n",
         ":5: module.histogram_clip must lie above 0 and below 0.25 (the share of pixels left out at each "
         "end), "
         "not 0.3"},
        {"[[module.alarm]]\nname = \"d\"\nwatch = \"hot.max - door.avg\"\nabove = 5\n",
         ":9: [[module.alarm]] 1 of 'kiln'.watch: 'hot.max - door.avg': no region named 'door'"},
        {"[[module.alarm]]\nname = \"d\"\nwatch = \"hot.top - frame.avg\"\nabove = 5\n",
         ":9: [[module.alarm]] 1 of 'kiln'.watch: 'hot.top - frame.avg': unknown statistic 'top' of 'hot'"},
        {"[[module.region]]\nname = \"p\"\nshape = \"polygon\"\npoints = [[1, 2], [3, 4]]\n",
         ":10: [[module.region]] 2 of 'kiln'.points must be an array of 3 to 16 corners [x, y] in whole "
         "numbers"},
        {"[[module.region]]\nname = \"e\"\nshape = \"ellipse\"\nspot = [1, 2]\n",
         ":10: [[module.region]] 2 of 'kiln': shape = \"ellipse\" is not given by spot"},
    };
    for (const TCase &c : cases) {
        // Keys of [[module]] go before its sub-tables.
        const bool moduleKey = c.Tail.rfind("range", 0) == 0;
        std::ofstream(file, std::ios::trunc)
            << (moduleKey ? "[[module]]\nname = \"kiln\"\nport = \"SIM\"\n" + c.Tail : head + c.Tail);
        std::string checked, started;
        EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--check-config", file.string()}, &checked, 10s), 1);
        EXPECT_NE(checked.find(file.string() + c.Words), std::string::npos) << checked;
        EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--config", file.string()}, &started, 10s), 1);
        EXPECT_NE(started.find(file.string() + c.Words), std::string::npos) << started;
    }
    fs::remove(file);
}
