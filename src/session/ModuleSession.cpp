#include "session/ModuleSession.h"

#include "link/MLX90640Sink.h"
#include "link/ReusedThreads.h"
#include "pipeline/MLX90640.h"
#include "serial/SPComm.h"
#include "serial/nrComm.h"
#include "session/CapturePlayer.h"
#include "session/QtUiDispatcher.h"

#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>

namespace {

// Hands the words to the image object and, while the owner wants each picture, keeps
// the picture the frame made. Runs under the intake's hand-off lock, so pictures are
// kept in the order they were published.
class TKeepingSink : public TFrameSink {
public:
    using TKeep = std::function<void(TMLX90640 &)>;
    TKeepingSink(TMLX90640 &image, TKeep keep)
        : fInner(MakeMLX90640Sink(image)), fImage(image), fKeep(std::move(keep)) {}
    void SetEEPROMArr(const TUINT16s &words) override { fInner->SetEEPROMArr(words); }
    void SetRAMArr(const TUINT16s &words) override {
        fInner->SetRAMArr(words);
        fKeep(fImage);
    }

private:
    std::shared_ptr<TFrameSink> fInner;
    TMLX90640 &fImage;
    TKeep fKeep;
};

void ApplyPortSettings(TComm &comm, const TPortSettings &s, const QString &commName) {
    comm.SetCommName(commName);
    comm.SetBaudRate(s.BaudRate);
    comm.SetParity(TParity::None);
    comm.SetByteSize(TByteSize::_8);
    comm.SetParityCheck(s.ParityCheck);
    comm.SetStopBits(TStopBits::_1);
    comm.SetReadIntervalTimeout(s.ReadIntervalTimeout);
    comm.SetReadTotalTimeoutConstant(s.ReadTotalTimeoutConstant);
    comm.SetReadTotalTimeoutMultiplier(s.ReadTotalTimeoutMultiplier);
    comm.SetReadGatherLimitUs(s.ReadGatherLimitUs);
    comm.SetInx_XonXoffFlow(s.Inx_XonXoffFlow);
    comm.SetOutx_XonXoffFlow(s.Outx_XonXoffFlow);
}

// StartComm's verdict; an error it raises counts as a failure too.
QString TryStartComm(TComm &comm) {
    try {
        return comm.StartComm();
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        return why.isEmpty() ? QStringLiteral("StartComm") : why;
    } catch (...) {
        return QStringLiteral("StartComm");
    }
}

}  // namespace

TModuleSession::TModuleSession(TMLX90640 &image, QObject *parent, TStartWorker startWorker)
    : QObject(parent), fImage(image) {
    setObjectName(QStringLiteral("ModuleSession"));
    // Comm1 as the window holds it: DTR and RTS off; the rest is set on connecting.
    fComm1 = new TComm(this);
    fComm1->setObjectName(QStringLiteral("Comm1"));
    fComm1->SetDtrControl(TDtrControl::DtrDisable);
    fComm1->SetRtsControl(TRtsControl::RtsDisable);
    fnrComm1 = new TnrComm(this);
    fnrComm1->setObjectName(QStringLiteral("nrComm1"));

    TLinkHooks hooks;
    hooks.Sink = std::make_shared<TKeepingSink>(fImage, [notice = fWorkerNotice](TMLX90640 &image) {
        {
            std::lock_guard<std::mutex> lock(notice->Mutex);
            if (!notice->Keep)
                return;
        }
        std::shared_ptr<const TMLX90640Published> frame = image.GetPublished();
        std::lock_guard<std::mutex> lock(notice->Mutex);
        if (!frame || frame->FrameNumber == notice->LastKept)
            return;  // the frame made no new picture (the first subpage after a calibration)
        notice->LastKept = frame->FrameNumber;
        if (notice->Kept.size() >= PublishedKeptMax) {
            notice->Kept.pop_front();
            ++notice->Dropped;
        }
        notice->Kept.push_back(std::move(frame));
    });
    hooks.Dispatcher = std::make_shared<TQtUiDispatcher>();
    hooks.UpdateSysParsShow = [this](const TUINT16s &pars) {
        fLastSysWords = pars;
        emit SysParsReceived(pars);
    };
    hooks.ReadParsAction = [this] {
        // A recorded type reply asks a module that is not there.
        if (!PlaybackOpen())
            emit TypeReplyReceived();
    };
    // Decoding workers run on kept threads: starting a thread per frame (64 a second)
    // costs a stack mapped, its thread storage set up and both undone again.
    hooks.StartThread = startWorker ? std::move(startWorker) : [](std::function<void()> job) {
        return TReusedThreads::Shared().Start(std::move(job));
    };
    hooks.WorkerDone = [notice = fWorkerNotice] {
        std::lock_guard<std::mutex> lock(notice->Mutex);
        if (notice->Notice)
            notice->Notice();
    };
    fIntake = std::make_unique<TFrameIntake>(std::move(hooks));
    fPlayer = new TCapturePlayer(
        [this](const uint8_t *data, size_t len) {
            fIntake->Comm1ReceiveData(data, uint16_t(len));
            emit ChunkTaken();
        },
        [this] { fIntake->DiscardBuffered(); }, this);
    fPlayer->setObjectName(QStringLiteral("CapturePlayer"));
    fIntake->SetDropFailedFrames(true);

    fComm1->SetOnReceiveData(
        [this](TComm *, const uint8_t *buffer, uint16_t length) { Comm1ReceiveData(buffer, length); });
    fnrComm1->SetOnAfterReceive([this](TnrComm *, const uint8_t *buffer, uint32_t received) {
        nrComm1AfterReceive(buffer, received);
    });
    fComm1->SetOnRequestHangup([this](TComm *) { Comm1LinkLost(); });
    fnrComm1->SetOnDeviceLost([this](TnrComm *) {
        UpdateActivity();
        emit AlternativeLinkLost();
    });
    connect(fPlayer, &TCapturePlayer::OpenChanged, this, [this] { UpdateActivity(); });
}

TModuleSession::~TModuleSession() {
    // Listeners are told nothing more: they may be going away with the session (the
    // recording's end included).
    disconnect(fPlayer, nullptr, this, nullptr);
    const QSignalBlocker quiet(this);
    QString ignored;
    StopRecording(&ignored);
    delete fPlayer;
    fPlayer = nullptr;
    // The components go first: after them no receive event reaches the intake. The
    // intake then waits for its workers (the image object is still there), and the
    // virtual module stops last.
    delete fComm1;
    fComm1 = nullptr;
    delete fnrComm1;
    fnrComm1 = nullptr;
    fIntake.reset();
    fSim.Stop();
    fLive.Stop();
}

void TModuleSession::SetWorkerDoneNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(fWorkerNotice->Mutex);
    fWorkerNotice->Keep = bool(notice) || fWorkerNotice->KeepAlways;
    fWorkerNotice->Notice = std::move(notice);
    if (!fWorkerNotice->Keep)
        fWorkerNotice->Kept.clear();
}

void TModuleSession::SetKeepPublishedFrames(bool keep) {
    std::lock_guard<std::mutex> lock(fWorkerNotice->Mutex);
    fWorkerNotice->KeepAlways = keep;
    fWorkerNotice->Keep = keep || bool(fWorkerNotice->Notice);
    if (!fWorkerNotice->Keep)
        fWorkerNotice->Kept.clear();
}

std::vector<std::shared_ptr<const TMLX90640Published>> TModuleSession::TakePublishedFrames() {
    std::lock_guard<std::mutex> lock(fWorkerNotice->Mutex);
    std::vector<std::shared_ptr<const TMLX90640Published>> frames(
        std::make_move_iterator(fWorkerNotice->Kept.begin()),
        std::make_move_iterator(fWorkerNotice->Kept.end()));
    fWorkerNotice->Kept.clear();
    return frames;
}

uint64_t TModuleSession::PublishedFramesDropped() const {
    std::lock_guard<std::mutex> lock(fWorkerNotice->Mutex);
    return fWorkerNotice->Dropped;
}

void TModuleSession::StopPort() {
    fComm1->StopComm();
    fSim.Stop();
    fLive.Stop();
}

TPortOpenFailure TModuleSession::OpenPort(const TPortSettings &settings, const QString &portText) {
    fPlayer->Close();
    fPortType = PK_Comm1;
    QString commName = settings.CommName;
    TPortOpenFailure failure;
    if (IsSimPortName(portText)) {
        // The virtual module: a fresh one on its own pseudo-terminal.
        const QString device = fSim.Start(&failure.Reason);
        if (device.isEmpty()) {
            if (failure.Reason.isEmpty())
                failure.Reason = QStringLiteral("SIM");
            return failure;
        }
        commName = QStringLiteral("//./") + device;
    } else if (IsLiveUrlPortName(portText)) {
        // A module watched over the network: the relay's terminal stands for its line.
        const QString device = fLive.Start(portText.trimmed(), &failure.Reason);
        if (device.isEmpty()) {
            if (failure.Reason.isEmpty())
                failure.Reason = portText;
            return failure;
        }
        commName = QStringLiteral("//./") + device;
    }
    ApplyPortSettings(*fComm1, settings, commName);
    failure.Reason = TryStartComm(*fComm1);
    if (failure.IsFailure()) {
        failure.Errno = fComm1->LastOpenErrno();
        fSim.Stop();
        fLive.Stop();
        return failure;
    }
    fConnected = true;
    UpdateActivity();
    return failure;
}

void TModuleSession::ClosePort() {
    fPortType = PK_Comm1;
    StopPort();
    fConnected = false;
    UpdateActivity();
}

void TModuleSession::SetReadIntervalTimeout(uint32_t milliseconds) {
    fComm1->SetReadIntervalTimeout(milliseconds);
}

void TModuleSession::SetAlternativeActive(bool active) {
    fPortType = PK_nrComm1;
    struct TTell {
        TModuleSession &session;
        ~TTell() { session.UpdateActivity(); }
    } tell{*this};  // also when opening throws
    fnrComm1->SetActive(active);
}

bool TModuleSession::AlternativeActive() const {
    return fnrComm1->GetActive();
}

void TModuleSession::SendBytes(const std::string &bytes) {
    if (PlaybackOpen())
        return;
    if (WatchingOverNetwork()) {
        if (!bytes.empty())
            emit CommandRefused(tr("Not sent: the module is watched over the network (%1), where nothing may "
                                   "change it")
                                    .arg(fLive.Url()));
        return;
    }
    // Counted as queued, whether or not a port takes them.
    fTXByteCount = int32_t(uint32_t(fTXByteCount) + uint32_t(bytes.size()));
    if (bytes.empty())
        return;
    if (fPortType == PK_nrComm1) {
        fnrComm1->SendData(bytes.data(), uint32_t(bytes.size()));
        return;
    }
    // One queued block holds at most 65535 bytes; a longer text goes in several.
    constexpr size_t kMaxBlock = std::numeric_limits<uint16_t>::max();
    for (size_t offset = 0; offset < bytes.size(); offset += kMaxBlock) {
        const size_t n = std::min(kMaxBlock, bytes.size() - offset);
        fComm1->WriteCommData(bytes.data() + offset, uint16_t(n));
    }
}

int32_t TModuleSession::SavedPhotoCount() const {
    const auto block = ModuleParameters();
    return block ? int32_t(block->SavedPhotoNum) : 0;
}

void TModuleSession::Comm1ReceiveData(const uint8_t *buffer, uint16_t length) {
    if (!buffer)
        return;
    Record(buffer, length);
    fIntake->Comm1ReceiveData(buffer, length);
    emit ChunkTaken();
}

void TModuleSession::nrComm1AfterReceive(const uint8_t *buffer, uint32_t received) {
    if (!buffer)
        return;
    Record(buffer, received);
    fIntake->nrComm1AfterReceive(buffer, received);
    emit ChunkTaken();
}

void TModuleSession::Record(const uint8_t *buffer, size_t length) {
    if (!fRecorder.IsRecording())
        return;
    std::string why;
    if (!fRecorder.Append(buffer, length, &why)) {
        emit RecordingFailed(QString::fromStdString(why));
        emit RecordingChanged(fRecorder.IsRecording());
    }
}

bool TModuleSession::StartRecording(const QString &path, QString *error) {
    // The calibration the sensor image object took, the parameter block last received.
    std::vector<uint16_t> calibration;
    if (CalibrationReceived())
        calibration = fImage.GetEEPROMArr();
    std::vector<uint16_t> parameters;
    if (ParametersReceived())
        parameters.assign(fLastSysWords.begin(), fLastSysWords.end());
    std::string why;
    if (!fRecorder.Start(path.toStdString(), calibration, parameters, &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    emit RecordingChanged(true);
    return true;
}

bool TModuleSession::StopRecording(QString *error) {
    const bool was = fRecorder.IsRecording();
    std::string why;
    const bool ok = fRecorder.Stop(&why);
    if (!ok && error)
        *error = QString::fromStdString(why);
    if (was)
        emit RecordingChanged(fRecorder.IsRecording());
    return ok;
}

bool TModuleSession::PlaybackOpen() const {
    return fPlayer && fPlayer->IsOpen();
}

bool TModuleSession::IsActive() const {
    return fConnected || AlternativeActive() || PlaybackOpen();
}

void TModuleSession::UpdateActivity() {
    const bool active = IsActive();
    if (active == fToldActive)
        return;
    fToldActive = active;
    emit ActivityChanged(active);
}

void TModuleSession::Comm1LinkLost() {
    if (!fComm1->IsOpen())
        return;  // already closed (a notice of an earlier session)
    fLinkLostReason = fLive.IsRunning() ? fLive.EndReason() : QString();
    fComm1->StopComm();
    fSim.Stop();
    fLive.Stop();
    fConnected = false;
    UpdateActivity();
    emit LinkLost();
}
