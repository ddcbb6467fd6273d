#include "monitor/module/SessionPort.h"

#include "serial/SPComm.h"
#include "session/ModuleSession.h"

#include <QObject>

#include <algorithm>

QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply, std::function<void()> afterChunk) {
    TPortSettings settings;
    settings.CommName = QStringLiteral("//./") + QString::fromStdString(device);
    settings.BaudRate = baud;
    // Nothing in the service hangs on when a chunk arrives, only on every frame
    // arriving: bytes gather between reads for as long as a frame (some 1.9 kB, ten
    // bits a byte) takes on the line, at most the 40 ms of silence that end a chunk.
    // A module at 8 Hz and 460800 baud then wakes its reading thread three times a
    // frame (its first bytes, the rest, the silence after it), and at 1382400 baud no
    // more waits unread than a virtual module's line holds without holding its sender
    // back.
    settings.ReadIntervalTimeout = 40;
    settings.ReadGatherLimitUs = FrameGatherLimitUs(baud);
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
