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
    // arriving: bytes gather between reads for as long as some 1.4 kB take on the line
    // (ten bits a byte), at most 20 ms - a module at 8 Hz and 460800 baud wakes its
    // reading thread four times a frame, not twenty, and at 1382400 baud no more waits
    // unread than a virtual module's line takes without holding its sender back - and
    // a chunk ends after 40 ms of silence.
    const uint64_t lineBytesPerSecond = std::max<uint64_t>(1, baud / 10);
    settings.ReadIntervalTimeout = 40;
    settings.ReadGatherLimitUs = uint32_t(std::min<uint64_t>(20000, 1400 * 1000000ull / lineBytesPerSecond));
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
