#include "monitor/module/SessionPort.h"

#include "serial/SPComm.h"
#include "session/ModuleSession.h"

#include <QObject>

QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply) {
    TPortSettings settings;
    settings.CommName = QStringLiteral("//./") + QString::fromStdString(device);
    settings.BaudRate = baud;
    settings.ReadIntervalTimeout = 5;
    QObject::connect(&session, &TModuleSession::LinkLost, &session, [onLost] { onLost(); });
    QObject::connect(&session, &TModuleSession::TypeReplyReceived, &session,
                     [onTypeReply] { onTypeReply(); });
    // The received chunks pass the tap on their way to the intake.
    session.Comm1().SetOnReceiveData(
        [&session, tap = std::move(tap)](TComm *, const uint8_t *buffer, uint16_t n) {
            if (!buffer)
                return;
            if (tap)
                tap(buffer, n);
            session.Intake().Comm1ReceiveData(buffer, n);
        });
    const TPortOpenFailure failure = session.OpenPort(settings, QString::fromStdString(device));
    if (failure.IsFailure())
        return QStringLiteral("%1: %2").arg(QString::fromStdString(device), failure.Reason);
    return {};
}
