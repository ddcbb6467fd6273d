// korvale-monitor: watches thermal-imaging modules without a window (see
// src/monitor/README.md and the README's "Monitoring service").

#include "monitor/config/MonitorCommandLine.h"
#include "monitor/service/MonitorService.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TMonitorCommandLine cl;
    std::string message;
    int exitCode = 0;
    if (ParseMonitorCommandLine(app.arguments(), cl, message, exitCode) == TCommandLineVerdict::Exit) {
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    const TConfigResult result = BuildMonitorConfig(cl);
    if (!result.Config) {
        std::fputs(
            FormatConfigErrors(cl.ConfigPath.empty() ? "korvale-monitor" : cl.ConfigPath, result.Errors)
                .c_str(),
            stderr);
        std::fputs("korvale-monitor: the configuration is refused; nothing runs\n", stderr);
        return 1;
    }
    if (cl.CheckOnly) {
        std::printf("%s: sound (%zu modules)\n", cl.ConfigPath.c_str(), result.Config->Modules.size());
        return 0;
    }
    std::string error;
    if (!TMonitorService::CatchStopSignals(&error)) {
        std::fprintf(stderr, "korvale-monitor: %s\n", error.c_str());
        return 1;
    }
    TMonitorService service(*result.Config, KORVALE_MONITOR_VERSION);
    if (!service.Start(&error)) {
        std::fprintf(stderr, "korvale-monitor: %s\n", error.c_str());
        return 1;
    }
    return app.exec();
}
