#pragma once
// The monitoring service: its modules, the board, the HTTP and RTSP servers, systemd's
// notifications, and the stop on SIGTERM or SIGINT (every module "offline", out
// within 2 s).
//
// Threads: the Qt event loop's thread; signals arrive through a socket pair.

#include "monitor/config/MonitorConfig.h"
#include "monitor/module/MonitoredModule.h"
#include "monitor/reading/MonitorBoard.h"
#include "monitor/service/SystemdNotify.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string>
#include <vector>

class THttpServer;
class TRtspServer;

class TMonitorService : public QObject {
    Q_OBJECT
public:
    static constexpr int ShutdownBudgetMs = 1200;  // for the messages in flight

    TMonitorService(TMonitorConfig config, std::string version, QObject *parent = nullptr);
    ~TMonitorService() override;

    // Starts everything; false with a reason (HTTP address taken, MQTT settings).
    bool Start(std::string *error);
    // Stops everything and quits the event loop.
    void Shutdown();
    // SIGTERM and SIGINT call Shutdown (through the event loop).
    static bool CatchStopSignals(std::string *error);

    const std::vector<std::unique_ptr<TMonitoredModule>> &Modules() const { return fModules; }
    TMonitorBoard &Board() { return *fBoard; }

private:
    void UpdateStatus();
    bool StartRtsp(std::string *error);

    TMonitorConfig fConfig;
    std::string fVersion;
    std::unique_ptr<TMonitorBoard> fBoard;
    std::unique_ptr<THttpServer> fHttp;
    std::unique_ptr<TRtspServer> fRtsp;
    std::vector<std::unique_ptr<TMonitoredModule>> fModules;
    TSystemdNotify fNotify;
    QSocketNotifier *fSignalNotifier = nullptr;
    bool fStopped = false;
};
