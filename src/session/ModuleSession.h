#pragma once
// TModuleSession: the program's session with the thermal-imaging module. It owns
// the serial components (Comm1 on termios, the alternative nrComm1 on Qt
// SerialPort), the frame intake that their receive handlers feed, the built-in
// virtual module "SIM", and the connection state: connected or not, which component
// is in use, the bytes sent, the read-parameters protection, what the module has
// reported. The window reads its controls and calls the session; the session tells
// the window what happened through signals. It decides nothing about controls or
// texts.
//
// Threads: created and used on the thread that owns it (the UI thread of a window,
// the main thread of a service). The intake's decoding workers call back through
// the session's dispatcher; every signal is emitted on the owning thread.
//
// The session needs no display: it uses Qt Core and Qt SerialPort only.

#include "link/FrameIntake.h"
#include "protocol/SysParsBlock.h"
#include "session/CaptureRecorder.h"
#include "session/LiveUrlPort.h"
#include "session/PortSettings.h"
#include "session/SimPort.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TCapturePlayer;
class TComm;
class TMLX90640;
class TnrComm;
struct TMLX90640Published;

// The serial component in use (portType): 0 Comm1, 1 nrComm1.
enum TPortKind : int32_t { PK_Comm1 = 0, PK_nrComm1 = 1 };

// Why opening the port failed; empty when it succeeded.
struct TPortOpenFailure {
    QString Reason;  // the component's own text
    int Errno = 0;   // errno of the failed open when the system gave one
    bool IsFailure() const { return !Reason.isEmpty(); }
};

class TModuleSession : public QObject {
    Q_OBJECT
public:
    // Starts a decoding worker's body on some thread; false when it cannot.
    using TStartWorker = std::function<bool(std::function<void()>)>;

    // Decoded calibration and frames go to `image`, which must outlive the session.
    // Each frame is decoded by a worker on a kept thread (TReusedThreads), or where
    // `startWorker` starts it when one is given.
    explicit TModuleSession(TMLX90640 &image, QObject *parent = nullptr, TStartWorker startWorker = {});
    ~TModuleSession() override;

    // ---- Comm1: a serial device, "SIM", the built-in virtual module, or a module
    // watched over the network (a service's http://HOST:PORT/modules/NAME/live.kvc).
    // Closes the port and stops the virtual module (the connect step begins so).
    void StopPort();
    // Opens `portText` (a device, "COMn", "SIM" or a stream address) with `settings`; on success the
    // session is connected. A failure leaves it disconnected.
    // Playback stops and its file closes first.
    TPortOpenFailure OpenPort(const TPortSettings &settings, const QString &portText);
    // Disconnects: closes the port, stops the virtual module.
    void ClosePort();
    bool IsConnected() const { return fConnected; }
    TPortKind GetportType() const { return fPortType; }
    // The read interval time-out of Comm1, applied at once when the port is open.
    void SetReadIntervalTimeout(uint32_t milliseconds);

    // ---- nrComm1, reached only through a hidden button; it opens its own stored
    // port. SetAlternativeActive(true) throws when the port cannot be opened.
    void SetAlternativeActive(bool active);
    bool AlternativeActive() const;

    // ---- Sending. The bytes go to the component in use; with no port open they go
    // nowhere but are counted all the same. While a recording is open for playback
    // nothing is sent or counted: there is no module to command. A module watched
    // over the network is never commanded: nothing is sent or counted and
    // CommandRefused tells.
    void SendBytes(const std::string &bytes);
    int32_t TXByteCount() const { return fTXByteCount; }

    // ---- The read-parameters protection (ReadParsIsBusy): while it is up, the
    // device-parameter controls send nothing when the module's answer changes them.
    // Nested holders (an action started by the module's "TYPE" reply while another
    // runs, the language switch) each hold it; it drops when the last lets go.
    void BeginReadPars() { ++fReadParsDepth; }
    void EndReadPars() {
        if (fReadParsDepth > 0)
            --fReadParsDepth;
    }
    bool ReadParsIsBusy() const { return fReadParsDepth > 0; }

    // ---- What the module has reported.
    bool CalibrationReceived() const { return fIntake->CalibrationReceived(); }  // EEIsOK
    bool ParametersReceived() const { return fIntake->ParametersReceived(); }    // SYSIsOK
    // The last system-parameter block, from a "SYS" frame or a frame's block.
    std::optional<TSysParsBlock> ModuleParameters() const { return fIntake->Status().Block; }
    // Photos saved in the module, as last reported (0 before any report).
    int32_t SavedPhotoCount() const;

    // ---- Recording: every chunk Comm1 or nrComm1 receives goes to the capture file
    // with its arrival time; the calibration and the parameter block received so far
    // go first. False with a message when the file cannot be made.
    bool StartRecording(const QString &path, QString *error);
    // Ends the recording; false with a message when its last bytes could not be written.
    bool StopRecording(QString *error);
    bool IsRecording() const { return fRecorder.IsRecording(); }
    const TCaptureRecorder &Recorder() const { return fRecorder; }
    // The words of the last "SYS" frame (empty before the first).
    const TUINT16s &LastSysWords() const { return fLastSysWords; }

    // ---- Playback: a recording played into the intake as if a module sent it.
    TCapturePlayer &Player() { return *fPlayer; }
    // A recording is open for playback (playing, paused or at its end).
    bool PlaybackOpen() const;

    // ---- Activity: a port is open (Comm1 or nrComm1) or a recording is open for
    // playback. Only then does anything arrive that a live feed must take.
    bool IsActive() const;

    // ---- Told of each frame rather than polling: `notice` runs on a decoding worker
    // each time one has done with its frame and the decoder is free (any thread, never
    // under the intake's locks); it should only wake the owner's thread, which then
    // takes what came (TLiveFeed's frame-driven mode). While a notice is set, every
    // picture the image object publishes from a frame is also kept, in order, for
    // TakePublishedFrames: none is lost when two are published before the owner wakes.
    // Empty: nothing is called or kept.
    void SetWorkerDoneNotice(std::function<void()> notice);
    // Every picture kept for TakePublishedFrames also without a notice (a polled
    // owner that wants each picture, not only the newest at its tick).
    void SetKeepPublishedFrames(bool keep);
    // The pictures kept since the last call, oldest first (owner's thread). At most
    // PublishedKeptMax wait; beyond that the oldest go and are counted.
    static constexpr size_t PublishedKeptMax = 16;
    std::vector<std::shared_ptr<const TMLX90640Published>> TakePublishedFrames();
    uint64_t PublishedFramesDropped() const;

    // ---- The frame intake and the virtual module (the live view and tests).
    TFrameIntake &Intake() { return *fIntake; }
    const TFrameIntake &Intake() const { return *fIntake; }
    TSimPort &Sim() { return fSim; }
    // The relay of a module watched over the network.
    TLiveUrlPort &LiveUrl() { return fLive; }
    bool WatchingOverNetwork() const { return fConnected && fLive.IsRunning(); }
    // Why the last lost link was lost, when the relay knows ("the stream from ...
    // ended"); empty for a serial port.
    const QString &LinkLostReason() const { return fLinkLostReason; }
    TComm &Comm1() { return *fComm1; }
    TnrComm &nrComm1() { return *fnrComm1; }

signals:
    // Comm1's device went away or its line failed; the session has closed the port
    // and stopped the virtual module.
    void LinkLost();
    // nrComm1's device went away; the component has closed itself.
    void AlternativeLinkLost();
    // A "SYS" frame: the module's 32-word parameter block (UpdateSysParsShow). The
    // decoding worker waits until the handlers have run.
    void SysParsReceived(const TUINT16s &pars);
    // The module's type reply ("TYPE..."): it has just started and wants asking.
    void TypeReplyReceived();
    // Writing the recording failed; it has ended, the file keeps what was written whole.
    void RecordingFailed(const QString &why);
    // A recording began or ended (stopped, failed, or the session went away with it).
    void RecordingChanged(bool recording);
    // A chunk went to the intake: from the port, the alternative link or a recording
    // played back (a front end that hands the port's chunks on itself is not told).
    void ChunkTaken();
    // Bytes to send were not sent: the module is watched over the network, where
    // nothing may change it. `why` is the text to show.
    void CommandRefused(const QString &why);
    // IsActive() changed: a port opened, closed or was lost, or a recording was
    // opened or closed for playback.
    void ActivityChanged(bool active);

private:
    void Comm1ReceiveData(const uint8_t *buffer, uint16_t length);
    void nrComm1AfterReceive(const uint8_t *buffer, uint32_t received);
    void Comm1LinkLost();
    void Record(const uint8_t *buffer, size_t length);
    // Emits ActivityChanged when IsActive() differs from what was last told.
    void UpdateActivity();

    TMLX90640 &fImage;
    TComm *fComm1 = nullptr;      // child of the session
    TnrComm *fnrComm1 = nullptr;  // child of the session
    std::unique_ptr<TFrameIntake> fIntake;
    TSimPort fSim;
    TLiveUrlPort fLive;
    QString fLinkLostReason;
    bool fConnected = false;
    TPortKind fPortType = PK_Comm1;
    int32_t fTXByteCount = 0;
    int fReadParsDepth = 0;
    TCaptureRecorder fRecorder;
    TUINT16s fLastSysWords;
    // The worker-done notice and the pictures kept for the owner, shared with the
    // decoding workers under their own lock.
    struct TWorkerNotice {
        std::mutex Mutex;
        std::function<void()> Notice;
        bool Keep = false;        // a notice is set, or KeepAlways
        bool KeepAlways = false;  // SetKeepPublishedFrames
        uint64_t LastKept = 0;    // frame number of the last picture kept
        uint64_t Dropped = 0;
        std::deque<std::shared_ptr<const TMLX90640Published>> Kept;
    };
    std::shared_ptr<TWorkerNotice> fWorkerNotice = std::make_shared<TWorkerNotice>();
    TCapturePlayer *fPlayer = nullptr;  // child of the session
    bool fToldActive = false;
};

// Holds the read-parameters protection for its lifetime.
class TReadParsHold {
public:
    explicit TReadParsHold(TModuleSession &session) : fSession(session) { fSession.BeginReadPars(); }
    ~TReadParsHold() { fSession.EndReadPars(); }
    TReadParsHold(const TReadParsHold &) = delete;
    TReadParsHold &operator=(const TReadParsHold &) = delete;

private:
    TModuleSession &fSession;
};
