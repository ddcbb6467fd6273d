#pragma once
// One watched module: its link, the reading of every frame, its alarms, the clip
// buffer, its MQTT connection (its own, so the connection's last will can say
// "offline" for it) and its entry on the board the HTTP side reads.
//
// Threads: the service's thread; clips are written on a worker of the module's own.

#include "analysis/SensorHealth.h"
#include "monitor/config/MonitorConfig.h"
#include "monitor/module/AlarmWatch.h"
#include "monitor/module/ClipBuffer.h"
#include "monitor/module/ModuleLink.h"
#include "monitor/mqtt/MqttClient.h"
#include "monitor/mqtt/Topics.h"
#include "monitor/reading/ModuleReading.h"
#include "monitor/reading/MonitorBoard.h"
#include "monitor/threads/WorkerThread.h"
#include "session/VisibleSource.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMonitoredModule : public QObject {
    Q_OBJECT
public:
    TMonitoredModule(const TModuleConfig &module, const TMonitorConfig &config, TMonitorBoard &board,
                     std::string version, QObject *parent = nullptr);
    ~TMonitoredModule() override;

    // Starts the MQTT connection and the module's link; false with a reason when the
    // MQTT client cannot be made.
    bool Start(std::string *error);
    // The service stops, in two steps so every module's "offline" is out before any
    // waits: the link closes and "offline" is published; then the messages in flight
    // get up to timeoutMs and the connection closes.
    void BeginShutdown();
    void FinishShutdown(int timeoutMs);

    const std::string &Name() const { return fModule.Name; }
    TModuleLink &Link() { return fLink; }
    TMqttClient *Mqtt() { return fMqtt.get(); }

signals:
    // A clip was written (or could not be, `error` says why).
    void ClipFinished(const QString &file, const QString &error);

private:
    void OnFrame(std::shared_ptr<const TMLX90640Published> frame);
    void OnOnline(bool online, const QString &why);
    void OnChunk(const uint8_t *data, size_t len);
    void OnMqttConnected();
    void OnMqttFailed(const TMqttFailure &failure, bool wasConnected);
    void OnMqttMessage(const QString &topic, const QByteArray &payload);
    void PublishDiscovery();
    void PublishStatus();
    void PublishAlarm(const TAlarmWatch &alarm);
    void PublishState(const TModuleReading &reading, const TSensorFigures &sensor);
    void PublishImage();
    void AlarmTurnedOn(const TAlarmWatch &alarm, const std::shared_ptr<const TMLX90640Published> &frame);
    void FinishClip();
    void UpdateBoardAlarms();
    void UpdateBoardCounters();
    void Log(const QString &text) const;
    void StartVisible();
    void OnVisibleFrame();
    void OnVisibleState();

    TModuleConfig fModule;
    TMonitorConfig fConfig;
    TMonitorBoard &fBoard;
    bool fLiveHasCalibration = false;  // handed to the board's live stream
    std::string fVersion;
    TModuleTopics fTopics;
    TModuleLink fLink;
    std::unique_ptr<TMqttClient> fMqtt;
    std::vector<TAlarmWatch> fAlarms;
    std::vector<TDifference> fDifferences;  // those the alarms watch, each read every frame
    TChunkRing fRing;
    TSensorHealth fHealth;  // the sensor's noise and faults, from every frame
    std::optional<TClipCapture> fClip;
    TWorkerThread fWriter;
    uint64_t fFrames = 0;
    double fFramesPerSecond = 0.0;
    int64_t fLastStateMs = -1000000;
    int64_t fLastHealthMs = -1000000;
    TSensorFigures fSensor;  // the sensor's figures as last judged (every few seconds)
    int64_t fLastImageMs = -1000000;
    bool fShuttingDown = false;
    std::string fLastMqttFailure;  // the reason last logged, empty once connected
    // The visible camera (when configured): its newest frame goes into the board's
    // picture; a camera that fails leaves the module running and is tried again.
    std::unique_ptr<TVisibleSource> fVisible;
    TVisibleLayer fVisibleLayer;
    bool fVisibleFailLogged = false;  // one log line per failure until it runs again
};
