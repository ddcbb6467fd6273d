#include "monitor/module/ModuleLink.h"

#include "analysis/ColourRange.h"
#include "monitor/module/SessionPort.h"
#include "pipeline/MLX90640.h"
#include "pipeline/RangeInputs.h"
#include "protocol/Commands.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "sim/SimPty.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace {

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    mlx.SetTemperature_UpLowAuto(config.AutoRange || config.HistogramRange);
    mlx.SetTemperature_LowerLimit(config.RangeLow);
    mlx.SetTemperature_UpperLimit(config.RangeHigh);
    if (config.HistogramRange) {
        // Each frame's range from its histogram, smoothed over the frames; a module that
        // comes back (a new image object) starts smoothing afresh.
        auto range = std::make_shared<THistogramRange>();
        range->SetClipShare(config.HistogramClip);
        SetRangeChooser(mlx, [range](const double *temps, int count, double &lower, double &upper) {
            const std::optional<TRangeLimits> r = range->Update(temps, size_t(count));
            if (!r)
                return false;
            lower = r->Lower;
            upper = r->Upper;
            return true;
        });
    } else {
        SetRangeChooser(mlx, {});
    }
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

TModuleLink::TModuleLink(TModuleConfig config, QObject *parent)
    : QObject(parent), fConfig(std::move(config)) {
    fWatchTimer.setSingleShot(true);
    fRetryTimer.setSingleShot(true);
    fAskTimer.setSingleShot(true);
    connect(&fWatchTimer, &QTimer::timeout, this, &TModuleLink::Watch);
    connect(&fRetryTimer, &QTimer::timeout, this, &TModuleLink::TryConnect);
    connect(&fAskTimer, &QTimer::timeout, this, &TModuleLink::AskModule);
}

TModuleLink::~TModuleLink() {
    Stop();
}

void TModuleLink::Start() {
    fRunning = true;
    fRetryMs = FirstRetryMs;
    TryConnect();
}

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
    fWatchTimer.stop();
    fAskTimer.stop();
    fFailedChecksBefore += CurrentFailedChecks();
    // The feed and the session go before the image object the session's workers
    // feed; the virtual module last.
    fFeed.reset();
    fSession.reset();
    fImage.reset();
    if (fSim)
        fSim->Stop();
    fSim.reset();
}

uint64_t TModuleLink::CurrentFailedChecks() const {
    return fSession ? fSession->Intake().Status().FailedChecks : 0;
}

void TModuleLink::TryConnect() {
    if (!fRunning)
        return;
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
        device = fSim->DevicePath();
    }
    fImage = std::make_unique<TMLX90640>();
    ApplyMonitorDisplaySettings(*fImage, fConfig);
    // Readings and regions need only the temperatures, and only those under the
    // regions (computed by the reading from the sensor grid); the few pictures asked
    // for (JPEG, stream, alarm picture) are drawn when asked.
    fImage->SetPictureOnDemand(true);
    fImage->SetPictureValuesOnDemand(true);
    // Frames are decoded right here, on the service's thread, as their chunk arrives:
    // a frame's decoding (a fraction of a millisecond without the picture) costs the
    // service less than waking a decoding thread for it and being woken again when it
    // is done, twice a frame for every module. The worker's calls on this thread run
    // at once (the dispatcher is this thread's own).
    fSession = std::make_unique<TModuleSession>(*fImage, nullptr, [](std::function<void()> body) {
        body();
        return true;
    });
    fFeed = std::make_unique<TLiveFeed>(*fSession, *fImage);
    // The feed runs frame-driven: a frame decoded while a chunk was taken in is handed
    // on as soon as the chunk is in (the feed's tick takes every picture that came), so
    // this thread is woken once a frame, by its chunk. A frame decoded by the tick
    // itself (one that waited for a quiet line) is taken by that tick.
    fFeed->SetFrameDriven(true, [this] { fDecoded = true; });
    connect(fFeed.get(), &TLiveFeed::FrameReady, this, &TModuleLink::OnFrame);
    connect(fFeed.get(), &TLiveFeed::ModuleStateChanged, this, &TModuleLink::OnModuleState);
    connect(fFeed.get(), &TLiveFeed::RatesUpdated, this, [this](const TLinkRates &rates) {
        fFramesReceived += uint64_t(std::max(0, rates.Received));
        emit RatesUpdated(rates.Received, rates.Computed);
    });
    const QString why = OpenSessionPort(
        *fSession, device, fConfig.Baud, fTap,
        [this] {
            // Hung up: handled on the next turn of the event loop, outside the session's own call.
            QTimer::singleShot(0, this, [this] { Lost(QStringLiteral("device lost")); });
        },
        [this] { AskModule(); },
        [this] {
            if (!fFeed)
                return;
            fFeed->ChunkArrived();
            if (fDecoded) {
                fDecoded = false;
                fFeed->Tick();
            }
        });
    if (!why.isEmpty()) {
        Lost(why);
        return;
    }
    fLastFrame = 0;
    fLastFrameMs = SteadyMs();
    ArmWatch();
    // As the window does: about 300 ms after the port opened, ask for the calibration,
    // half a second later for the parameter block.
    fAskStep = 0;
    fAskTimer.start(300);
}

void TModuleLink::AskModule() {
    if (!fSession)
        return;
    if (fAskStep == 0) {
        fSession->SendBytes(ModuleActionCommand(MA_SendCalibration));
        fAskStep = 1;
        fAskTimer.start(500);
    } else {
        fSession->SendBytes(ModuleActionCommand(MA_SendSysPars));
        fAskStep = 0;
    }
}

void TModuleLink::OnModuleState(bool parametersReceived, bool calibrationReceived) {
    if (fOnline || !parametersReceived || !calibrationReceived)
        return;
    fOnline = true;
    fRetryMs = FirstRetryMs;
    fLastFrameMs = SteadyMs();
    emit OnlineChanged(true, QString());
}

void TModuleLink::OnFrame(std::shared_ptr<const TMLX90640Published> frame) {
    if (!frame || frame->FrameNumber == fLastFrame)
        return;
    fLastFrame = frame->FrameNumber;
    fLastFrameMs = SteadyMs();
    if (fOnline)
        emit FrameReady(std::move(frame));
}

void TModuleLink::ArmWatch() {
    // Due when the module would have been silent for StallSeconds; frames that come
    // meanwhile move the moment on, checked when the timer fires.
    const int64_t left = fLastFrameMs + StallSeconds * 1000 - SteadyMs();
    fWatchTimer.start(int(std::max<int64_t>(0, left) + 1));
}

void TModuleLink::Watch() {
    if (SteadyMs() - fLastFrameMs <= StallSeconds * 1000) {
        ArmWatch();
        return;
    }
    // Silent for too long: the calibration never came, or the module stalled.
    Lost(fOnline ? QStringLiteral("no frame for %1 s").arg(StallSeconds)
                 : QStringLiteral("the module does not answer"));
}

void TModuleLink::Lost(const QString &why) {
    if (!fRunning)
        return;
    Teardown();
    if (fOnline) {
        fOnline = false;
        emit OnlineChanged(false, why);
    }
    fRetryTimer.start(fRetryMs);
    fRetryMs = std::min(fRetryMs * 2, LastRetryMs);
}

std::vector<uint16_t> TModuleLink::Calibration() const {
    if (!fImage || !fSession || !fSession->CalibrationReceived())
        return {};
    const TUINT16s words = fImage->GetEEPROMArr();
    return std::vector<uint16_t>(words.begin(), words.end());
}

std::vector<uint16_t> TModuleLink::Parameters() const {
    if (!fSession)
        return {};
    const TUINT16s &words = fSession->LastSysWords();
    return std::vector<uint16_t>(words.begin(), words.end());
}
