#pragma once
// The service's link with one module: the sensor image object, the module session
// on its serial device (or the virtual module "SIM" on a pseudo-terminal of its own)
// and its live feed, which hands every newly published frame on once. After the port
// opens it asks for the calibration and the parameter block as the window's
// read-parameters step does; the module is online once both have come. A module
// that is lost (its device hangs up, the port cannot be opened, or no frame comes
// for StallSeconds) goes offline and is tried again after 1 s, 2 s, 4 s ... up to
// 30 s; each new try starts with a fresh session and image object, so a module that
// comes back is read afresh.
//
// The link is told of each frame rather than polling: its live feed runs frame-driven,
// frames are decoded on the service's thread as their chunk is taken in, and the feed
// hands them on right after; while frames come nothing wakes the service's thread but
// the line's chunks. The silence watch is one single-shot timer set to the moment the
// module would be late, and an unplugged module has only its retry timer.
//
// Threads: created and used on the service's thread (a Qt event loop), which also
// decodes the module's frames; the serial reading thread hands it the chunks.

#include "monitor/config/MonitorConfig.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLiveFeed;
class TModuleSession;
class TMLX90640;
class TPtySimulator;
struct TMLX90640Published;

// The window's display defaults (mirrored picture, bilinear passes, the second
// pseudo-colour palette) with the module's emissivity and colour range.
void ApplyMonitorDisplaySettings(TMLX90640 &mlx, const TModuleConfig &config);

class TModuleLink : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;
    static constexpr int StallSeconds = 5;

    explicit TModuleLink(TModuleConfig config, QObject *parent = nullptr);
    ~TModuleLink() override;

    // Every chunk of bytes the module sends, as it arrives (the clip buffer).
    using TChunkTap = std::function<void(const uint8_t *data, size_t len)>;
    void SetChunkTap(TChunkTap tap) { fTap = std::move(tap); }

    void Start();  // connects now (and keeps trying)
    void Stop();   // closes; no more tries

    bool Online() const { return fOnline; }
    // The next try's delay after a loss (for tests and the log).
    int RetryDelayMs() const { return fRetryMs; }
    // What the module has sent: its calibration (832 words) and last parameter block (32).
    std::vector<uint16_t> Calibration() const;
    std::vector<uint16_t> Parameters() const;
    // Frames taken from the line for decoding over every session so far (counted as
    // the rates are reported, once a second).
    uint64_t FramesReceived() const { return fFramesReceived; }
    // Failed check words over every session so far.
    uint64_t FailedChecks() const { return fFailedChecksBefore + CurrentFailedChecks(); }
    const TModuleConfig &Config() const { return fConfig; }

signals:
    void FrameReady(std::shared_ptr<const TMLX90640Published> frame);
    void OnlineChanged(bool online, const QString &why);
    // Frames received and computed in the past second.
    void RatesUpdated(int received, int computed);

private:
    void TryConnect();
    void AskModule();
    void OnFrame(std::shared_ptr<const TMLX90640Published> frame);
    void OnModuleState(bool parametersReceived, bool calibrationReceived);
    void Watch();
    void ArmWatch();
    void Lost(const QString &why);
    void Teardown();
    uint64_t CurrentFailedChecks() const;

    TModuleConfig fConfig;
    TChunkTap fTap;
    std::unique_ptr<TMLX90640> fImage;
    std::unique_ptr<TModuleSession> fSession;
    std::unique_ptr<TLiveFeed> fFeed;
    std::unique_ptr<TPtySimulator> fSim;
    bool fDecoded = false;  // a frame was decoded since the feed's last tick
    QTimer fWatchTimer;     // a module that falls silent (single shot)
    QTimer fRetryTimer;
    QTimer fAskTimer;
    bool fRunning = false;
    bool fOnline = false;
    int fRetryMs = FirstRetryMs;
    int fAskStep = 0;
    uint64_t fLastFrame = 0;
    int64_t fLastFrameMs = 0;  // steady milliseconds of the last frame (or of the connect)
    uint64_t fFailedChecksBefore = 0;
    uint64_t fFramesReceived = 0;
};
