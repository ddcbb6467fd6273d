#pragma once
// Frames for the monitor's tests: a scene of the virtual module decoded by a real
// sensor image object with the service's display settings.

#include "monitor/module/ModuleLink.h"
#include "pipeline/MLX90640.h"
#include "sim/SimModule.h"
#include "sim/SimScene.h"
#include "sim/SyntheticSensor.h"

#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The service draws its pictures with Qt Gui (korvale-monitor makes a QGuiApplication
// on the offscreen platform); a test that composes one does the same, unless an
// application exists already.
class TPictureApp {
public:
    TPictureApp() {
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fApp = std::make_unique<QGuiApplication>(fArgc, fArgv);
    }

private:
    int fArgc = 1;
    char fName[32] = "korvale_monitor_test";
    char *fArgv[2] = {fName, nullptr};
    std::unique_ptr<QGuiApplication> fApp;
};

// Both subpages of `scene` (at time 0) through a sensor image object; the picture
// made as the service makes it. Read back at emissivity 1.
inline std::shared_ptr<const TMLX90640Published> SceneFrame(const std::string &sceneText,
                                                            bool autoRange = false,
                                                            bool pictureOnDemand = false,
                                                            bool valuesOnDemand = false) {
    TSimOptions options;
    TScene::Parse(sceneText, options.scene, nullptr);
    TModuleCore core(options);
    std::vector<double> scene(768);
    options.scene.Render(0, scene.data());
    TMLX90640 mlx;
    TModuleConfig config;
    config.Emissivity = 1.0;
    config.AutoRange = autoRange;
    ApplyMonitorDisplaySettings(mlx, config);
    mlx.SetPictureOnDemand(pictureOnDemand);
    mlx.SetPictureValuesOnDemand(valuesOnDemand);
    TUINT16s calibration(core.Calibration().begin(), core.Calibration().end());
    calibration.push_back(0);
    mlx.SetEEPROMArr(calibration);
    for (int subpage = 0; subpage < 2; ++subpage) {
        const std::vector<uint16_t> words =
            SynthesizeFrame(core.Params(), scene.data(), 25.0, 3.3, true, subpage);
        mlx.SetRAMArr(TUINT16s(words.begin(), words.end()));
    }
    return mlx.GetPublished();
}

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Up when it takes a connection: a child process (a broker, the service) listening on
// 127.0.0.1:port within `timeout`.
inline bool WaitForLoopbackListener(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A file that a child process makes (a virtual module's device link) within `timeout`.
inline bool WaitForPath(const std::filesystem::path &path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code ec;
    while (!std::filesystem::exists(path, ec)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A whole file as text (empty when it cannot be read): logs shown on failure.
inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
