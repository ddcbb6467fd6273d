// korvale-monitor: watches thermal-imaging modules without a window (see
// src/monitor/README.md and the README's "Monitoring service").

#include "monitor/config/MonitorCommandLine.h"
#include "monitor/service/MonitorService.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <string>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    // A module that comes back gets a new image object, whose pictures' grids are
    // blocks of megabytes. By default the C library raises its threshold for mapping
    // blocks of their own whenever such a block is freed, after which they come from
    // the heap and their memory stays with the process: a service running for months
    // grew by a sixth in its first quarter of an hour. A fixed threshold keeps every
    // block above it mapped on its own, and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Every thread that finds the heap's lock taken gets an arena of its own, up to
    // eight per core, and each arena keeps the memory freed into it: with a reading
    // and a writing thread per module, the MQTT threads and the HTTP workers, 32
    // modules spread a few small blocks a frame over sixteen arenas that each held on
    // to their own free memory. Two arenas are enough for that little contention.
    mallopt(M_ARENA_MAX, 2);
    // With the threshold for mapped blocks fixed, the C library gives the top of the
    // heap back to the system whenever 128 kB of it are free: every picture drawn
    // (a megabyte of images, 32 a second with 32 modules) grew the heap again and
    // touched fresh pages. A few megabytes kept at the top are used again instead.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    // The pictures are drawn with Qt's painter and real fonts; the service runs with no
    // display (under systemd), so it never asks for one whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A service (or root's shell) often has no runtime folder; Qt would fall back to
    // one of its own in /tmp with a warning on every start. The same fallback, made
    // here, silently: private to this user, as the runtime folder must be.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/korvale-runtime-" + std::to_string(getuid());
        struct stat st {};
        if ((mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST) && lstat(runtime.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700)
            qputenv("XDG_RUNTIME_DIR", runtime.c_str());
    }
    QGuiApplication app(argc, argv);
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
