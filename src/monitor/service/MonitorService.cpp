/*
 * Runs the monitor service: builds the board from the configured modules, starts HTTP, then RTSP,
 * then one monitored module per configuration entry, and reports readiness and how many modules
 * are online. A stop signal writes a byte to a socket pair whose read end a Qt notifier watches,
 * so Shutdown runs on the event loop and not in the handler. Shutdown sends every module's
 * BeginShutdown before any FinishShutdown, shares one time budget among them, then stops RTSP and
 * HTTP.
 */
#include "monitor/service/MonitorService.h"

#include "monitor/http/HttpServer.h"
#include "monitor/rtsp/RtspServer.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Write end [1] for the signal handler, read end [0] for the notifier; -1 until CatchStopSignals,
// which must run before the service is built for the notifier to exist.
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    // Only write is called in the handler; errno is restored so the interrupted code sees its own.
    // On a full nonblocking socket the byte is lost, one pending byte being enough.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool TMonitorService::CatchStopSignals(std::string *error) {
    // A second call keeps the first pair.
    if (gSignalPipe[0] >= 0)
        return true;
    // Nonblocking so the handler never blocks and the notifier's drain loop ends when the socket
    // is empty; close-on-exec keeps it from child processes.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
        if (error)
            *error = "cannot make the signal socket pair";
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A reader of a stream that went away must not end the service.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

TMonitorService::TMonitorService(TMonitorConfig config, std::string version, QObject *parent)
    : QObject(parent), fConfig(std::move(config)), fVersion(std::move(version)) {
    std::vector<TModuleView> views;
    for (const TModuleConfig &m : fConfig.Modules) {
        TModuleView v;
        v.Name = m.Name;
        v.Regions = m.Regions;
        for (const TAlarmConfig &a : m.Alarms)
            v.Alarms.push_back({a.Name, false});
        views.push_back(v);
    }
    fBoard = std::make_unique<TMonitorBoard>(views);
    if (gSignalPipe[0] >= 0) {
        fSignalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(fSignalNotifier, &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            // Drained whole so several signals make one Shutdown, which ignores repeats anyway.
            while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            Shutdown();
        });
    }
}

TMonitorService::~TMonitorService() {
    // Never shut down: modules still get their offline sequence, with a budget of 0 for their
    // connections.
    if (!fStopped) {
        for (auto &m : fModules)
            m->BeginShutdown();
        for (auto &m : fModules)
            m->FinishShutdown(0);
    }
    if (fRtsp)
        fRtsp->Stop();
    if (fHttp)
        fHttp->Stop();
}

bool TMonitorService::StartRtsp(std::string *error) {
    const TRtspConfig &c = fConfig.Rtsp;
    TRtspSettings settings;
    settings.Address = c.Host;
    settings.Port = c.Port;
    settings.MaxRate = c.MaxRate;
    if (!c.User.empty()) {
        std::string why;
        // A user needs the password file; the reason of a failure goes into *error and no server
        // is built.
        if (!ReadRtspPassword(c.PasswordFile, settings.Password, why)) {
            if (error)
                *error = why;
            return false;
        }
        settings.User = c.User;
    }
    std::vector<std::string> names;
    for (const TModuleConfig &m : fConfig.Modules)
        names.push_back(m.Name);
    TMonitorBoard &board = *fBoard;
    fRtsp = std::make_unique<TRtspServer>(
        settings, names,
        [&board](const std::string &name, uint64_t after, std::chrono::milliseconds timeout,
                 TRtspPicture &picture) {
            // True only when the newest picture is newer than `after`, so a wake-up with nothing
            // new counts as none and the feeder waits again.
            if (!board.WaitForFrame(name, after, timeout))
                return false;
            auto [jpeg, frame] = board.Jpeg(name);
            picture.Jpeg = std::move(jpeg);
            picture.Frame = frame;
            return frame > after;
        },
        [&board](const std::string &name) {
            const auto view = board.Get(name);
            // An unknown module gives 0, which the server takes as MaxRate.
            return view ? view->FramesPerSecond : 0.0;
        });
    if (!fRtsp->Start(error))
        return false;
    std::fprintf(stderr, "korvale-monitor: RTSP on %s:%d\n", c.Host.c_str(), fRtsp->BoundPort());
    return true;
}

bool TMonitorService::Start(std::string *error) {
    // HTTP, then RTSP, then modules: a failure stops at that step, leaving the earlier ones for
    // the destructor to stop.
    if (fConfig.Http.Enabled) {
        fHttp = std::make_unique<THttpServer>(fConfig.Http, *fBoard, fVersion);
        if (!fHttp->Start(error))
            return false;
        std::fprintf(stderr, "korvale-monitor: HTTP on %s:%d\n", fConfig.Http.Host.c_str(),
                     fConfig.Http.Port);
    }
    if (fConfig.Rtsp.Enabled && !StartRtsp(error))
        return false;
    for (const TModuleConfig &m : fConfig.Modules) {
        auto module = std::make_unique<TMonitoredModule>(m, fConfig, *fBoard, fVersion, this);
        // Any module going online or offline refreshes the status line.
        connect(&module->Link(), &TModuleLink::OnlineChanged, this, [this] { UpdateStatus(); });
        if (!module->Start(error))
            return false;
        fModules.push_back(std::move(module));
    }
    // Ready is reported only after every module started.
    fNotify.Ready();
    UpdateStatus();
    return true;
}

void TMonitorService::UpdateStatus() {
    int online = 0;
    for (const auto &m : fModules)
        online += m->Link().Online() ? 1 : 0;
    fNotify.Status(std::to_string(online) + " of " + std::to_string(fModules.size()) + " modules online");
}

void TMonitorService::Shutdown() {
    if (fStopped)
        return;
    fStopped = true;
    fNotify.Stopping();
    std::fprintf(stderr, "korvale-monitor: stopping\n");
    // Every module's "offline" goes out first, then the connections get what is left
    // of the budget together.
    for (auto &m : fModules)
        m->BeginShutdown();
    // One deadline for all modules: each FinishShutdown gets what remains, never below 0; with
    // 3000 ms and a first module taking 2500, the second gets about 500.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ShutdownBudgetMs);
    for (auto &m : fModules) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        m->FinishShutdown(int(std::max<int64_t>(0, left.count())));
    }
    if (fRtsp)
        fRtsp->Stop();
    if (fHttp)
        fHttp->Stop();
    // Quits Qt's event loop once RTSP and HTTP are down.
    QCoreApplication::quit();
}
