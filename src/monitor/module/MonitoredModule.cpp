/*
 * Runs one watched module. The link delivers raw chunks, decoded frames and online changes. Chunks
 * go into a time-bounded ring, and into a clip while one is open. Each frame becomes a reading
 * that drives the alarm watches, the sensor-health figures and the board entry, and is published
 * over MQTT on throttled intervals. An alarm that turns on opens a clip seeded from the ring; the
 * clip files and the firing frame's picture and temperatures are written on fWriter, which hands
 * log lines and the clip event back through Reply. Start comes first, then BeginShutdown and
 * FinishShutdown.
 */
#include "monitor/module/MonitoredModule.h"

#include "monitor/mqtt/MonitorJson.h"
#include "monitor/picture/ThermalPicture.h"
#include "monitor/reading/VisibleView.h"
#include "pipeline/JpegWriter.h"
#include "pipeline/MLX90640.h"
#include "pipeline/TemperatureFile.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// Monotonic microseconds. The ring, the clip and every publication interval use this clock, so a
// wall-clock step moves none of them.
int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock milliseconds, used only for published timestamps and the clip's file stem.
int64_t UnixMillis() {
    return QDateTime::currentMSecsSinceEpoch();
}

// OnFrame tests this on each frame, so images go out at most once a second, on the first frame at
// least 1000 ms after the last one.
constexpr int kImageIntervalMs = 1000;
// The sensor's figures (noise, stuck pixels, NETD) are judged over the last 32
// readings of each pixel, several seconds of frames: judging them again every 5 s
// (not with every state) spares a median per pixel and changes what is published
// only by that much later.
constexpr int kHealthIntervalMs = 5000;
// The clip buffer holds at most this much, whatever pre_s says.
constexpr size_t kRingMaxBytes = 32u << 20;

// Joins a fixed prefix, the MQTT topic base and the module name with dashes, then turns every '/'
// into '-'. A topic base "site/a" and module "m1" end in "-site-a-m1", so each module under the
// same broker gets its own client id.
std::string ClientId(const TMqttConfig &mqtt, const std::string &module) {
    std::string id = "korvale-" + mqtt.TopicBase() + "-" + module;
    for (char &c : id)
        if (c == '/')
            c = '-';
    return id;
}

}  // namespace

// The ring's span is PreSeconds in microseconds, so 5 s gives 5,000,000; kRingMaxBytes caps it
// whatever the span. fDifferences is derived from the config once here and reused on every frame.
TMonitoredModule::TMonitoredModule(const TModuleConfig &module, const TMonitorConfig &config,
                                   TMonitorBoard &board, std::string version, QObject *parent)
    : QObject(parent), fModule(module), fConfig(config), fBoard(board), fVersion(std::move(version)),
      fTopics(config.Mqtt, module.Name), fLink(module, this), fDifferences(ModuleDifferences(module)),
      fRing(int64_t(config.Record.PreSeconds * 1e6), kRingMaxBytes) {
    // One watch per configured alarm, in config order; UpdateBoardAlarms and the republishing
    // loops follow that order.
    for (const TAlarmConfig &alarm : module.Alarms)
        fAlarms.emplace_back(alarm);
    // The tap sees every chunk the link receives, so the ring, the clip and the live stream all
    // get the raw bytes.
    fLink.SetChunkTap([this](const uint8_t *data, size_t len) { OnChunk(data, len); });
    connect(&fLink, &TModuleLink::FrameReady, this, &TMonitoredModule::OnFrame);
    connect(&fLink, &TModuleLink::OnlineChanged, this, &TMonitoredModule::OnOnline);
    // Only the computed rate is kept. It feeds PublishState and is mirrored on the board together
    // with the link's received-frame count.
    connect(&fLink, &TModuleLink::RatesUpdated, this, [this](int, int computed) {
        fFramesPerSecond = computed;
        const uint64_t received = fLink.FramesReceived();
        fBoard.Update(fModule.Name, [&](TModuleView &v) {
            v.FramesPerSecond = computed;
            v.FramesReceived = received;
        });
    });
}

// Teardown order: the camera, then the link so no chunk or frame arrives, then WaitIdle so queued
// writer jobs, which capture `this`, finish before the members they use are destroyed.
TMonitoredModule::~TMonitoredModule() {
    if (fVisible)
        fVisible->Stop();
    fLink.Stop();
    fWriter.WaitIdle();
}

void TMonitoredModule::Log(const QString &text) const {
    std::fprintf(stderr, "korvale-monitor: %s: %s\n", fModule.Name.c_str(), text.toLocal8Bit().constData());
}

// MQTT is set up only when it is enabled. A password file that cannot be read returns its reason
// before any client exists, and a client that fails to start returns false before the link is
// started.
bool TMonitoredModule::Start(std::string *error) {
    if (fConfig.Mqtt.Enabled) {
        TMqttSettings s;
        s.Host = fConfig.Mqtt.Host;
        s.Port = fConfig.Mqtt.Port;
        s.Tls = fConfig.Mqtt.Tls;
        s.CaFile = fConfig.Mqtt.CaFile;
        s.Username = fConfig.Mqtt.Username;
        std::string why;
        // An empty PasswordFile leaves the password unset rather than failing.
        if (!fConfig.Mqtt.PasswordFile.empty() &&
            !ReadMqttPassword(fConfig.Mqtt.PasswordFile, s.Password, why)) {
            if (error)
                *error = why;
            return false;
        }
        s.ClientId = ClientId(fConfig.Mqtt, fModule.Name);
        s.KeepAliveSeconds = fConfig.Mqtt.KeepAliveSeconds;
        // The broker publishes this "offline" on the status topic if the connection is lost
        // without a clean close.
        s.WillTopic = fTopics.Status();
        s.WillPayload = "offline";
        fMqtt = std::make_unique<TMqttClient>(s);
        connect(fMqtt.get(), &TMqttClient::Connected, this, &TMonitoredModule::OnMqttConnected);
        connect(fMqtt.get(), &TMqttClient::MessageReceived, this, &TMonitoredModule::OnMqttMessage);
        connect(fMqtt.get(), &TMqttClient::Failed, this, &TMonitoredModule::OnMqttFailed);
        fMqtt->Subscribe(fTopics.HomeAssistantStatus());
        if (!fMqtt->Start(error))
            return false;
    }
    // The link and the camera start only after fMqtt is in place, so the first online change and
    // the first frames can already publish.
    fLink.Start();
    StartVisible();
    return true;
}

// A Visible setting beginning with "/dev/" is treated as a camera device; any other text is
// treated as a pipeline description. Queued connections run the slots in this object's event loop.
// If Start fails, the reason goes to the log and the board, and the source is released, so
// OnVisibleFrame and OnVisibleState return early.
void TMonitoredModule::StartVisible() {
    if (fModule.Visible.empty())
        return;
    fVisibleLayer = ModuleVisibleLayer(fModule);
    TVisibleSourceSettings settings;
    const QString text = QString::fromStdString(fModule.Visible);
    if (text.startsWith(QStringLiteral("/dev/"))) {
        settings.kind = TVisibleSourceSettings::TKind::Camera;
        settings.device = text;
    } else {
        settings.kind = TVisibleSourceSettings::TKind::Pipeline;
        settings.pipeline = text;
    }
    fVisible = std::make_unique<TVisibleSource>();
    connect(fVisible.get(), &TVisibleSource::frameArrived, this, &TMonitoredModule::OnVisibleFrame,
            Qt::QueuedConnection);
    connect(fVisible.get(), &TVisibleSource::stateChanged, this, &TMonitoredModule::OnVisibleState,
            Qt::QueuedConnection);
    QString why;
    if (!fVisible->Start(settings, &why)) {
        // The thermal picture goes on alone.
        Log(QStringLiteral("visible camera: ") + why);
        fBoard.Update(fModule.Name, [&](TModuleView &v) { v.VisibleStatus = why.toStdString(); });
        fVisible.reset();
    }
}

// Frames with no size are ignored. The RGB buffer is wrapped as packed 24-bit rows, so a
// 640-pixel-wide frame has 1920-byte lines.
void TMonitoredModule::OnVisibleFrame() {
    TVisibleFrame frame;
    if (!fVisible || !fVisible->Latest(frame) || frame.width < 1 || frame.height < 1)
        return;
    // A deep copy: the frame's buffer is this call's own.
    QImage image =
        QImage(frame.rgb.data(), frame.width, frame.height, frame.width * 3, QImage::Format_RGB888).copy();
    fVisibleLayer.Image = image;
    // The alignment is recomputed from each frame's own size, so a resolution change takes effect
    // on the next frame.
    fVisibleLayer.Alignment = ModuleAlignment(fModule, frame.width, frame.height);
    const TVisibleLayer layer = fVisibleLayer;
    fBoard.Update(fModule.Name, [&](TModuleView &v) {
        v.Visible = layer;
        // The bumped sequence lets board readers tell a new picture from the one they already
        // have.
        ++v.VisibleSequence;
    });
}

// Failed is logged once per failure run; it clears the layer's image and bumps the sequence so the
// board shows the thermal picture only. Running after a failure logs the recovery. Every state's
// message ends up as the board's status text.
void TMonitoredModule::OnVisibleState() {
    if (!fVisible)
        return;
    const TVisibleState state = fVisible->State();
    const QString message = fVisible->Message();
    if (state == TVisibleState::Failed) {
        // The picture goes back to the thermal one until the camera is back.
        if (!fVisibleFailLogged)
            Log(QStringLiteral("visible camera: ") + message);
        fVisibleFailLogged = true;
        fVisibleLayer.Image = QImage();
        const TVisibleLayer layer = fVisibleLayer;
        fBoard.Update(fModule.Name, [&](TModuleView &v) {
            v.Visible = layer;
            ++v.VisibleSequence;
            v.VisibleStatus = message.toStdString();
        });
        return;
    }
    if (state == TVisibleState::Running) {
        if (fVisibleFailLogged)
            Log(QStringLiteral("visible camera: running again"));
        fVisibleFailLogged = false;
    }
    fBoard.Update(fModule.Name, [&](TModuleView &v) { v.VisibleStatus = message.toStdString(); });
}

// fShuttingDown stops OnOnline from republishing status as the link closes. The retained "offline"
// (QoS 1) is queued before any module waits in FinishShutdown. An open clip is handed to the
// writer with what it has.
void TMonitoredModule::BeginShutdown() {
    fShuttingDown = true;
    fLink.Stop();
    if (fMqtt)
        fMqtt->Publish(fTopics.Status(), "offline", 1, true);
    // A clip under way keeps what it has.
    if (fClip)
        FinishClip();
}

void TMonitoredModule::FinishShutdown(int timeoutMs) {
    if (fMqtt)
        fMqtt->Stop(timeoutMs);
}

// A single timestamp serves both the ring and the clip. When Add returns false the clip is closed
// at once. The calibration goes to the live capture once per online period, and only after the
// link has it.
void TMonitoredModule::OnChunk(const uint8_t *data, size_t len) {
    const int64_t now = SteadyMicros();
    if (fConfig.Record.Enabled)
        fRing.Append(now, data, len);
    if (fClip && !fClip->Add(now, data, len))
        FinishClip();
    if (TLiveCapture *live = fBoard.Live(fModule.Name)) {
        // The calibration, once the module has sent it (before it is online, which
        // waits for the parameters too): a live client that joined in between gets it.
        if (!fLiveHasCalibration) {
            const std::vector<uint16_t> calibration = fLink.Calibration();
            if (!calibration.empty()) {
                live->SetModuleState(calibration, fLink.Parameters());
                fLiveHasCalibration = true;
            }
        }
        live->Publish(data, len);
    }
}

// Going online hands the current calibration and parameters to any live capture. Going offline
// interrupts the alarms, clears the ring so no clip spans the gap, closes any clip, and zeroes the
// rate on the board.
void TMonitoredModule::OnOnline(bool online, const QString &why) {
    Log(online ? QStringLiteral("online") : QStringLiteral("offline: ") + why);
    if (online)
        if (TLiveCapture *live = fBoard.Live(fModule.Name))
            live->SetModuleState(fLink.Calibration(), fLink.Parameters());
    if (!online) {
        fLiveHasCalibration = false;  // a module that comes back is read afresh
        // An alarm that is on stays on (the status topic says the module is away);
        // the frames after its return decide.
        for (TAlarmWatch &alarm : fAlarms)
            alarm.Interrupt();
        fRing.Clear();
        if (fClip)
            FinishClip();
    }
    fBoard.Update(fModule.Name, [&](TModuleView &v) {
        v.Up = online;
        if (!online)
            v.FramesPerSecond = 0;
    });
    // During shutdown BeginShutdown has already published "offline", and a status from here could
    // overwrite it.
    if (!fShuttingDown)
        PublishStatus();
    UpdateBoardCounters();
}

// For each frame: read it, count it, feed the health tracker and the alarms, update the board,
// then publish on throttled intervals. The -1000000 starting values make the first frame publish
// state, health and image at once.
void TMonitoredModule::OnFrame(std::shared_ptr<const TMLX90640Published> frame) {
    const TModuleReading reading = ReadFrame(*frame, fModule.Regions, fDifferences);
    ++fFrames;
    const double seconds = double(SteadyMicros()) / 1e6;
    fHealth.AddFrame(*frame, seconds);
    for (TAlarmWatch &alarm : fAlarms) {
        // TurnedOn publishes the alarm, may open a clip and updates the board; TurnedOff only
        // publishes and updates the board.
        switch (alarm.Update(seconds, WatchedValue(reading, alarm.Config().Watch))) {
        case TAlarmWatch::TChange::TurnedOn:
            PublishAlarm(alarm);
            AlarmTurnedOn(alarm, frame);
            UpdateBoardAlarms();
            break;
        case TAlarmWatch::TChange::TurnedOff:
            PublishAlarm(alarm);
            UpdateBoardAlarms();
            break;
        case TAlarmWatch::TChange::None: break;
        }
    }
    fBoard.Update(fModule.Name, [&](TModuleView &v) {
        v.Frame = frame;
        v.Reading = reading;
        v.Frames = fFrames;
    });
    UpdateBoardCounters();
    const int64_t nowMs = SteadyMicros() / 1000;
    if (nowMs - fLastStateMs >= StateIntervalMs) {
        fLastStateMs = nowMs;
        // Health is tested only inside the state branch. With a 1000 ms state interval, for
        // example, the figures are refreshed at the first state publication at least 5000 ms after
        // the last refresh.
        if (nowMs - fLastHealthMs >= kHealthIntervalMs) {
            fLastHealthMs = nowMs;
            fHealth.SetFailedCheckWords(fLink.FailedChecks());
            fSensor = SensorFigures(fHealth.Report());
            fBoard.Update(fModule.Name, [&](TModuleView &v) { v.Sensor = fSensor; });
        }
        PublishState(reading, fSensor);
    }
    if (nowMs - fLastImageMs >= kImageIntervalMs) {
        fLastImageMs = nowMs;
        PublishImage();
    }
    // A fresh time is read here so the work done above this frame counts toward the clip's end.
    if (fClip && fClip->Complete(SteadyMicros()))
        FinishClip();
}

// Without MQTT the MQTT counters are zero and the failure map is empty; the check-error count
// always comes from the link.
void TMonitoredModule::UpdateBoardCounters() {
    const uint64_t checkErrors = fLink.FailedChecks();
    const uint64_t dropped = fMqtt ? fMqtt->Dropped() : 0;
    const uint64_t connects = fMqtt ? fMqtt->Connects() : 0;
    const std::map<std::string, uint64_t> failures =
        fMqtt ? fMqtt->Failures() : std::map<std::string, uint64_t>{};
    fBoard.Update(fModule.Name, [&](TModuleView &v) {
        v.MqttConnectFailures = failures;
        v.CheckErrors = checkErrors;
        v.MqttDropped = dropped;
        v.MqttConnects = connects;
    });
}

// Rebuilds the whole alarm list in config order rather than patching one entry.
void TMonitoredModule::UpdateBoardAlarms() {
    std::vector<TAlarmView> views;
    for (const TAlarmWatch &alarm : fAlarms)
        views.push_back({alarm.Config().Name, alarm.Active()});
    fBoard.Update(fModule.Name, [&](TModuleView &v) { v.Alarms = views; });
}

void TMonitoredModule::PublishState(const TModuleReading &reading, const TSensorFigures &sensor) {
    if (!fMqtt)
        return;
    TStateExtras extras;
    extras.Sensor = sensor;
    extras.FramesPerSecond = fFramesPerSecond;
    extras.CheckErrors = fLink.FailedChecks();
    extras.Frames = fFrames;
    extras.UnixMillis = UnixMillis();
    fMqtt->Publish(fTopics.State(), StateJson(reading, extras), 0, false);
}

// Publishes only while connected. The image is the board's current JPEG, so it matches what the
// HTTP side serves; the frame number is not used.
void TMonitoredModule::PublishImage() {
    if (!fMqtt || !fMqtt->IsConnected())
        return;
    const auto [jpeg, frameNumber] = fBoard.Jpeg(fModule.Name);
    if (jpeg && !jpeg->empty())
        fMqtt->Publish(fTopics.Image(), QByteArray(jpeg->data(), qsizetype(jpeg->size())), 0, false);
}

// Retained with QoS 1, reflecting the link's current state.
void TMonitoredModule::PublishStatus() {
    if (fMqtt)
        fMqtt->Publish(fTopics.Status(), fLink.Online() ? "online" : "offline", 1, true);
}

// Since() is on the steady clock in seconds and is turned into wall-clock milliseconds. At steady
// time 100.0 s with Since 95.5 s the alarm changed 4.5 s ago, so `since` is the current Unix time
// minus 4500. Both topics are retained, so a new subscriber sees the current alarm.
void TMonitoredModule::PublishAlarm(const TAlarmWatch &alarm) {
    if (!fMqtt)
        return;
    const int64_t now = UnixMillis();
    const int64_t since = now - int64_t((double(SteadyMicros()) / 1e6 - alarm.Since()) * 1000.0);
    fMqtt->Publish(fTopics.Alarm(alarm.Config().Name), alarm.Active() ? "ON" : "OFF", 1, true);
    fMqtt->Publish(fTopics.AlarmAttr(alarm.Config().Name),
                   AlarmAttrJson(alarm.Config(), alarm.LastValue(), alarm.Active(), since), 1, true);
}

void TMonitoredModule::PublishDiscovery() {
    if (fMqtt)
        fMqtt->Publish(fTopics.Discovery(), DiscoveryJson(fModule, fTopics, fVersion), 1, true);
}

// A new reason, or a failure after having been connected, is logged; a repeat of the same reason
// only updates the counters.
void TMonitoredModule::OnMqttFailed(const TMqttFailure &failure, bool wasConnected) {
    // One line per failure: the same reason again while it persists is only counted
    // (korvale_mqtt_connect_failures_total), a new reason is logged.
    if (wasConnected || failure.Label != fLastMqttFailure)
        Log(QString::fromStdString("MQTT " + failure.Text + "; trying again (1 s, 2 s ... every 30 s)"));
    fLastMqttFailure = failure.Label;
    UpdateBoardCounters();
}

void TMonitoredModule::OnMqttConnected() {
    // Clearing the label makes the next failure log again, even if its reason is the same as
    // before.
    fLastMqttFailure.clear();
    Log(QStringLiteral("MQTT connected to %1:%2")
            .arg(QString::fromStdString(fConfig.Mqtt.Host))
            .arg(fConfig.Mqtt.Port));
    // Everything retained again: the broker may have restarted without its store.
    PublishDiscovery();
    PublishStatus();
    for (const TAlarmWatch &alarm : fAlarms)
        PublishAlarm(alarm);
    UpdateBoardCounters();
}

void TMonitoredModule::OnMqttMessage(const QString &topic, const QByteArray &payload) {
    // When the subscribed status topic announces "online", everything retained is republished,
    // because the listener may have come up without it.
    if (topic.toStdString() == fTopics.HomeAssistantStatus() && payload.trimmed() == "online") {
        PublishDiscovery();
        PublishStatus();
        for (const TAlarmWatch &alarm : fAlarms)
            PublishAlarm(alarm);
    }
}

void TMonitoredModule::AlarmTurnedOn(const TAlarmWatch &alarm,
                                     const std::shared_ptr<const TMLX90640Published> &frame) {
    // With recording on, only one clip is open at a time. create_directories reports through `ec`,
    // so a directory that cannot be made does not throw here.
    if (!fConfig.Record.Enabled || fClip)
        return;  // one clip at a time: a second alarm during a clip is in the clip already
    std::error_code ec;
    std::filesystem::create_directories(fConfig.Record.Dir, ec);
    const int64_t nowMicros = SteadyMicros();
    const int64_t unixMicros = UnixMillis() * 1000;
    const std::string stem = ClipStem(fConfig.Record.Dir, fModule.Name, alarm.Config().Name, unixMicros);
    fClip.emplace();
    fClip->Alarm = alarm.Config().Name;
    fClip->Path = stem + ".kvc";
    fClip->Calibration = fLink.Calibration();
    fClip->Parameters = fLink.Parameters();
    // Begin takes the ring's stored chunks up to nowMicros and PostSeconds more. The calibration
    // and parameters are copied in now, while the link holds them.
    fClip->Begin(fRing, nowMicros, unixMicros, fConfig.Record.PostSeconds);
    // The frame that fired it, as a picture and as temperatures, beside the clip.
    const std::vector<TRegion> regions = fModule.Regions;
    const TVisibleLayer visible = fVisibleLayer;
    // The job captures copies of the regions, stem and visible layer, and shares the frame, so it
    // reads nothing the service thread may change meanwhile.
    fWriter.Post([this, frame, regions, stem, visible] {
        const TBitmap24 picture = ComposeThermalPicture(*frame, regions, &visible);
        std::string why;
        if (!WriteJpeg(stem + ".jpg", picture.Bits(), picture.Width(), picture.Height(),
                       picture.BytesPerLine(), true, 95, &why))
            fWriter.Reply([this, why] { Log(QString::fromStdString("alarm picture: " + why)); });
        // Failures of the temperature file arrive as exceptions; like the JPEG failure above, they
        // are logged through Reply.
        try {
            SaveTemperatureFile(stem + ".txt", frame->Pixs_Origin, ".");
        } catch (const std::exception &e) {
            const std::string message = e.what();
            fWriter.Reply([this, message] { Log(QString::fromStdString("alarm temperatures: " + message)); });
        }
    });
}

void TMonitoredModule::FinishClip() {
    if (!fClip)
        return;
    // The clip moves into a shared_ptr that the writer job and its reply share. fClip is emptied
    // at once, so the next alarm can open a new clip.
    auto clip = std::make_shared<TClipCapture>(std::move(*fClip));
    fClip.reset();
    const std::string dir = fConfig.Record.Dir;
    // For example, MaxMegabytes 500 gives 524,288,000 bytes.
    const uint64_t maxBytes = uint64_t(fConfig.Record.MaxMegabytes * 1024 * 1024);
    fWriter.Post([this, clip, dir, maxBytes] {
        const TClipResult result = WriteClip(*clip);
        // Pruning runs only after a successful write and is passed the new clip's path.
        if (result.Written)
            PruneClips(dir, maxBytes, clip->Path);
        fWriter.Reply([this, clip, result] {
            // On a failed write the event and ClipFinished carry an empty file name along with the
            // error.
            const std::string file = result.Written ? clip->Path : std::string();
            if (!result.Error.empty())
                Log(QString::fromStdString(result.Error));
            if (fMqtt)
                fMqtt->Publish(
                    fTopics.Event(),
                    ClipEventJson(clip->Alarm, file, result.DurationSeconds, UnixMillis(), result.Error), 1,
                    false);
            emit ClipFinished(QString::fromStdString(file), QString::fromStdString(result.Error));
        });
    });
}
