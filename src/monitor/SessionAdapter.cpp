/*
 * Implements the narrow interface between the service and the module session. The session is
 * created against an image object, and its port is opened with a tap on the received bytes.
 * Session signals are bridged to plain callbacks, and commands, frame dispatch and status reads
 * are forwarded.
 */
#include "monitor/SessionAdapter.h"

#include "serial/SPComm.h"
#include "ui/device/ModuleSession.h"

#include <QObject>

// Defined here, where TModuleSession is complete, so TSessionPtr can be held by code that only
// sees a forward declaration.
void TSessionDeleter::operator()(TModuleSession *session) const {
    delete session;
}

TSessionPtr MakeModuleSession(TMLX90640 &image) {
    return TSessionPtr(new TModuleSession(image));
}

QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply) {
    TPortSettings settings;
    settings.CommName = QStringLiteral("//./") + QString::fromStdString(device);
    settings.BaudRate = baud;
    settings.ReadIntervalTimeout = 5;
    // The session is the connection context, so these bridges end with it. A queued call from the
    // deferred Lost never reaches a destroyed session.
    QObject::connect(&session, &TModuleSession::LinkLost, &session, [onLost] { onLost(); });
    QObject::connect(&session, &TModuleSession::TypeReplyReceived, &session,
                     [onTypeReply] { onTypeReply(); });
    // The received chunks pass the tap on their way to the intake.
    session.Comm1().SetOnReceiveData(
        [&session, tap = std::move(tap)](TComm *, const uint8_t *buffer, uint16_t n) {
            // Null buffers are skipped. The tap sees each chunk before the intake consumes it.
            if (!buffer)
                return;
            if (tap)
                tap(buffer, n);
            session.Intake().Comm1ReceiveData(buffer, n);
        });
    const TPortOpenFailure failure = session.OpenPort(settings, QString::fromStdString(device));
    // The reason names the device, for example "ttyUSB0: …" when that port fails.
    if (failure.IsFailure())
        return QStringLiteral("%1: %2").arg(QString::fromStdString(device), failure.Reason);
    return {};
}

void SessionSend(TModuleSession &session, const std::string &bytes) {
    session.SendBytes(bytes);
}

void SessionDispatchPending(TModuleSession &session) {
    session.Intake().DispatchPending();
}

bool SessionModuleRead(const TModuleSession &session) {
    // Both must hold, since a frame cannot be turned into temperatures without the calibration and
    // the parameter block.
    return session.CalibrationReceived() && session.ParametersReceived();
}

std::pair<int, int> SessionTakeRates(TModuleSession &session) {
    const TLinkRates rates = session.Intake().TakeRates();
    return {rates.Received, rates.Computed};
}

uint64_t SessionFailedChecks(const TModuleSession &session) {
    return session.Intake().Status().FailedChecks;
}

std::vector<uint16_t> SessionParameters(const TModuleSession &session) {
    const TUINT16s &words = session.LastSysWords();
    return std::vector<uint16_t>(words.begin(), words.end());
}
