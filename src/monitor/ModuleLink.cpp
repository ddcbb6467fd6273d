/*
 * Keeps one module connection alive for the service, using a virtual module when the port is named
 * SIM. TryConnect builds the image object, the session and an optional simulator, opens the port
 * and schedules the calibration and parameter requests. A precise tick timer drains decoded
 * frames, goes online once calibration and parameters have both arrived, emits new frames and
 * detects silence, while a one-second timer reports rates. Every failure goes through Lost, which
 * tears everything down and arms a retry with a doubling delay. Start and Stop bracket all of
 * this, and fFailedChecksBefore carries the failed-check count across teardowns.
 */
#include "monitor/ModuleLink.h"

#include "monitor/SessionAdapter.h"
#include "pipeline/MLX90640.h"
#include "protocol/Commands.h"
#include "sim/SimPty.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>

namespace {

// Monotonic time, so stall detection does not jump when the wall clock is changed.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Case-insensitive after trimming, so " sim " also selects the virtual module.
bool IsSimPort(const std::string &port) {
    return QString::fromStdString(port).trimmed().compare(QStringLiteral("SIM"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The window's display defaults, the emissivity and colour range of the configuration.
void ApplyMonitorDisplaySettings(TMLX90640 &mlx, const TModuleConfig &config) {
    mlx.SetPixsType(PXT_Temp);
    mlx.SetMirror_LR(true);
    mlx.SetInterMethodFirst(IM_Poly1);
    mlx.SetInterMethodSecond(IM_Poly1);
    mlx.SetTemperature_UpLowAuto(config.AutoRange);
    mlx.SetTemperature_LowerLimit(config.RangeLow);
    mlx.SetTemperature_UpperLimit(config.RangeHigh);
    mlx.SetTempToColorConverMeth(CM_GrayColor);
    mlx.SetGrayColor_SubMeth(GCM_Pseudo2);
    mlx.SetContinuColor_K(CCK_1_0);
    mlx.SetFilter(false);
    mlx.SetFilterMethod(0);
    mlx.SetFilterPixsCount(9);
    mlx.SetGaussSigma(1.5);
    mlx.SetTemperatureStep(false);
    mlx.SetEmissivity(config.Emissivity);
}

// Nothing runs until Start: the tick and rates timers repeat, while retry and ask are single-shot
// and re-armed by Lost and AskModule.
TModuleLink::TModuleLink(TModuleConfig config, QObject *parent)
    : QObject(parent), fConfig(std::move(config)) {
    fTickTimer.setInterval(TickMs);
    fTickTimer.setTimerType(Qt::PreciseTimer);
    fRatesTimer.setInterval(1000);
    fRetryTimer.setSingleShot(true);
    fAskTimer.setSingleShot(true);
    connect(&fTickTimer, &QTimer::timeout, this, &TModuleLink::Tick);
    connect(&fRatesTimer, &QTimer::timeout, this, &TModuleLink::RatesTick);
    connect(&fRetryTimer, &QTimer::timeout, this, &TModuleLink::TryConnect);
    connect(&fAskTimer, &QTimer::timeout, this, &TModuleLink::AskModule);
}

TModuleLink::~TModuleLink() {
    Stop();
}

// Resets the backoff so a restart after Stop does not inherit a long delay.
void TModuleLink::Start() {
    fRunning = true;
    fRetryMs = FirstRetryMs;
    TryConnect();
}

// Clearing fRunning first makes a queued Lost or retry that fires later return at once.
// OnlineChanged(false) is emitted only if the link was online.
void TModuleLink::Stop() {
    fRunning = false;
    fRetryTimer.stop();
    Teardown();
    if (fOnline) {
        fOnline = false;
        emit OnlineChanged(false, QStringLiteral("stopped"));
    }
}

void TModuleLink::Teardown() {
    fTickTimer.stop();
    fRatesTimer.stop();
    fAskTimer.stop();
    // Must run before fSession.reset(): the dying session's failed checks are added to the running
    // total, so the count survives reconnects.
    fFailedChecksBefore += CurrentFailedChecks();
    // The session goes before the image object its workers feed; the virtual module last.
    fSession.reset();
    fImage.reset();
    if (fSim)
        fSim->Stop();
    fSim.reset();
}

uint64_t TModuleLink::CurrentFailedChecks() const {
    return fSession ? SessionFailedChecks(*fSession) : 0;
}

void TModuleLink::TryConnect() {
    if (!fRunning)
        return;
    // Clears any previous attempt, so repeated retries never stack sessions or simulators.
    Teardown();
    std::string device = fConfig.Port;
    if (IsSimPort(fConfig.Port)) {
        TSimOptions options;
        std::string why;
        if (!TScene::Parse(fConfig.Scene, options.scene, &why)) {
            Lost(QString::fromStdString("virtual module: " + why));
            return;
        }
        options.noise = fConfig.Noise;
        fSim = std::make_unique<TPtySimulator>(options);
        if (!fSim->Start(&why)) {
            Lost(QString::fromStdString("virtual module: " + why));
            return;
        }
        // The session then opens the simulator's device path instead of the literal "SIM".
        device = fSim->DevicePath();
    }
    fImage = std::make_unique<TMLX90640>();
    ApplyMonitorDisplaySettings(*fImage, fConfig);
    // The image is created first because the session feeds it and must not outlive it.
    fSession = MakeModuleSession(*fImage);
    const QString why = OpenSessionPort(
        *fSession, device, fConfig.Baud, fTap,
        [this] {
            // Hung up: handled on the next turn of the event loop, outside the session's own call.
            QTimer::singleShot(0, this, [this] { Lost(QStringLiteral("device lost")); });
        },
        [this] { AskModule(); });
    if (!why.isEmpty()) {
        Lost(why);
        return;
    }
    // The stall clock starts at open, so a module that never delivers both blocks is dropped after
    // StallSeconds.
    fLastFrame = 0;
    fLastFrameMs = SteadyMs();
    fTickTimer.start();
    fRatesTimer.start();
    // As the window does: about 300 ms after the port opened, ask for the calibration,
    // half a second later for the parameter block.
    fAskStep = 0;
    fAskTimer.start(300);
}

// Runs in two steps. Step 0 requests the calibration and arms the timer for 500 ms. Step 1
// requests the parameter block and resets to step 0.
void TModuleLink::AskModule() {
    if (!fSession)
        return;
    if (fAskStep == 0) {
        SessionSend(*fSession, ModuleActionCommand(MA_SendCalibration));
        fAskStep = 1;
        fAskTimer.start(500);
    } else {
        SessionSend(*fSession, ModuleActionCommand(MA_SendSysPars));
        fAskStep = 0;
    }
}

void TModuleLink::Tick() {
    if (!fSession || !fImage)
        return;
    // Dispatch comes first, so the readiness check and the new-data test see what this tick
    // decoded.
    SessionDispatchPending(*fSession);
    const int64_t now = SteadyMs();
    // Online needs both calibration and parameters. The backoff and stall clock are reset at that
    // moment.
    if (!fOnline && SessionModuleRead(*fSession)) {
        fOnline = true;
        fRetryMs = FirstRetryMs;
        fLastFrameMs = now;
        emit OnlineChanged(true, QString());
    }
    if (fImage->GetHaveNewDatas()) {
        fImage->SetHaveNewDatas(false);
        fImage->SetFrame0Finished(false);
        fImage->SetFrame1Finished(false);
        auto frame = fImage->GetPublished();
        // A repeated frame number is ignored. Frames before going online still reset the stall
        // clock but are not emitted.
        if (frame && frame->FrameNumber != fLastFrame) {
            fLastFrame = frame->FrameNumber;
            fLastFrameMs = now;
            if (fOnline)
                emit FrameReady(frame);
        }
    }
    // The comparison is strict, so exactly StallSeconds·1000 ms of silence does not yet count as a
    // loss.
    if (now - fLastFrameMs > StallSeconds * 1000) {
        // Silent for too long: the calibration may never have come, or the module stalled.
        Lost(fOnline ? QStringLiteral("no frame for %1 s").arg(StallSeconds)
                     : QStringLiteral("the module does not answer"));
    }
}

void TModuleLink::RatesTick() {
    if (!fSession)
        return;
    // Counts since the previous call, so with the 1000 ms interval these are per-second figures.
    const auto [received, computed] = SessionTakeRates(*fSession);
    emit RatesUpdated(received, computed);
}

void TModuleLink::Lost(const QString &why) {
    // Ignored after Stop. Repeated failures while offline emit OnlineChanged only once, because
    // fOnline is already false.
    if (!fRunning)
        return;
    Teardown();
    if (fOnline) {
        fOnline = false;
        emit OnlineChanged(false, why);
    }
    fRetryTimer.start(fRetryMs);
    // Doubles the delay after each failure (FirstRetryMs, 2×, 4×, …) up to LastRetryMs. A
    // successful online transition in Tick resets it.
    fRetryMs = std::min(fRetryMs * 2, LastRetryMs);
}

// Empty until calibration and parameters have both been received. After that, the image's EEPROM
// words are copied out.
std::vector<uint16_t> TModuleLink::Calibration() const {
    if (!fImage || !fSession || !SessionModuleRead(*fSession))
        return {};
    const TUINT16s words = fImage->GetEEPROMArr();
    return std::vector<uint16_t>(words.begin(), words.end());
}

std::vector<uint16_t> TModuleLink::Parameters() const {
    return fSession ? SessionParameters(*fSession) : std::vector<uint16_t>{};
}
