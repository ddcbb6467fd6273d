#pragma once
// The one send path of the module's commands, shared by the port, camera-parameter
// and photo panels: a command line is told (the port panel shows it in its command
// box and the status bar says "sending"), the event loop runs a moment, the line goes
// to the session's port in use, and the count of bytes sent so far is told. With no
// port open the bytes go nowhere.

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class TModuleSession;

class TCommandSender : public QObject {
    Q_OBJECT
public:
    // `session` must outlive the sender.
    TCommandSender(TModuleSession &session, QObject *parent);

    // Sends one command line (without its line end: the protocol adds it).
    void Send(const QString &line);
    void Send(const std::string &line) { Send(QString::fromStdString(line)); }

signals:
    // Before the line is queued.
    void Sending(const QString &line);
    // After it was queued: the bytes sent since the program started.
    void Sent(int64_t txByteCount);

private:
    TModuleSession &fSession;
};
