/*
 * Wraps one pseudo-terminal simulator behind start and stop calls; an empty device path and a zero
 * frame count both mean that none runs.
 */
#include "session/SimPort.h"

#include "sim/SimOptions.h"
#include "sim/SimPty.h"

#include <string>

bool IsSimPortName(const QString &portText) {
    return portText.trimmed().compare(QLatin1String(SimPortName), Qt::CaseInsensitive) == 0;
}

TSimPort::TSimPort() = default;

TSimPort::~TSimPort() {
    Stop();
}

QString TSimPort::Start(QString *error) {
    return Start(TSimOptions{}, error);
}

QString TSimPort::Start(const TSimOptions &options, QString *error) {
    // The old module is stopped and reset before the new one is built, so this object never runs
    // two at once.
    Stop();
    auto sim = std::make_unique<TPtySimulator>(options);
    std::string why;
    if (!sim->Start(&why)) {
        if (error)
            *error = QString::fromStdString(why);
        return QString();
    }
    // fSim is set only after the simulator started, so a failed start leaves IsRunning false.
    fSim = std::move(sim);
    return DevicePath();
}

void TSimPort::Stop() {
    if (!fSim)
        return;
    fSim->Stop();
    fSim.reset();
}

QString TSimPort::DevicePath() const {
    return fSim ? QString::fromStdString(fSim->DevicePath()) : QString();
}

uint64_t TSimPort::FramesSent() const {
    return fSim ? fSim->FramesSent() : 0;
}
