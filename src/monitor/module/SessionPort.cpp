#include "monitor/module/SessionPort.h"

#include "serial/SPComm.h"
#include "session/ModuleSession.h"

#include <QObject>

QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply, std::function<void()> afterChunk) {
    TPortSettings settings;
    settings.CommName = QStringLiteral("//./") + QString::fromStdString(device);
    settings.BaudRate = baud;
    // Nothing in the service hangs on when a chunk arrives, only on every frame
    // arriving: bytes gather up to 20 ms between reads (a module at 8 Hz wakes its
    // reading thread some three times a frame, not twenty; 20 ms are 2.8 kB at
    // 1382400 baud, well within what the line's driver holds), and a chunk ends after
    // 40 ms of silence (or at 4 kB, when the line is never that silent: at 64 Hz a
    // chunk holds two or three frames).
    settings.ReadIntervalTimeout = 40;
    settings.ReadGatherLimitUs = 20000;
    QObject::connect(&session, &TModuleSession::LinkLost, &session, [onLost] { onLost(); });
    QObject::connect(&session, &TModuleSession::TypeReplyReceived, &session,
                     [onTypeReply] { onTypeReply(); });
    // The received chunks pass the tap on their way to the intake.
    session.Comm1().SetOnReceiveData([&session, tap = std::move(tap), afterChunk = std::move(afterChunk)](
                                         TComm *, const uint8_t *buffer, uint16_t n) {
        if (!buffer)
            return;
        if (tap)
            tap(buffer, n);
        session.Intake().Comm1ReceiveData(buffer, n);
        if (afterChunk)
            afterChunk();
    });
    const TPortOpenFailure failure = session.OpenPort(settings, QString::fromStdString(device));
    if (failure.IsFailure())
        return QStringLiteral("%1: %2").arg(QString::fromStdString(device), failure.Reason);
    return {};
}
