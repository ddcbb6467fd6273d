#pragma once
// Telling systemd how the service is (libsystemd's sd_notify): ready, the watchdog's
// keep-alive, a status line, stopping. Without systemd (no NOTIFY_SOCKET) each call
// does nothing.

#include <QObject>
#include <QTimer>

#include <string>

class TSystemdNotify : public QObject {
    Q_OBJECT
public:
    explicit TSystemdNotify(QObject *parent = nullptr);
    // READY=1, and the watchdog's keep-alive at half its interval when the unit has one.
    void Ready();
    void Status(const std::string &text);
    void Stopping();
    // The watchdog interval systemd asks for, 0 when none.
    uint64_t WatchdogMicros() const { return fWatchdogMicros; }

private:
    QTimer fWatchdog;
    uint64_t fWatchdogMicros = 0;
};
