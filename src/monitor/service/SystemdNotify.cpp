/*
 * Forwards each service state to systemd with sd_notify; Ready also starts the watchdog keep-alive
 * timer, and Stopping halts that timer first.
 */
#include "monitor/service/SystemdNotify.h"

#include <systemd/sd-daemon.h>

TSystemdNotify::TSystemdNotify(QObject *parent) : QObject(parent) {
    connect(&fWatchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
}

void TSystemdNotify::Ready() {
    sd_notify(0, "READY=1");
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        fWatchdogMicros = usec;
        // Microseconds over 2000 is half the interval in milliseconds: 10,000,000 µs gives 5000.
        // The floor of 1 keeps the timer from getting 0 ms.
        fWatchdog.start(int(std::max<uint64_t>(usec / 2000, 1)));
    }
}

void TSystemdNotify::Status(const std::string &text) {
    sd_notify(0, ("STATUS=" + text).c_str());
}

void TSystemdNotify::Stopping() {
    fWatchdog.stop();
    sd_notify(0, "STOPPING=1");
}
