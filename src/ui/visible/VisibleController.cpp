/*
 * Ties the visible-camera panel, the camera source, the session's recorder and player, and the
 * picture area together. Camera frames come in through FrameArrived and are throttled by a
 * single-shot timer to one every kCoalesceMs. The newest of them becomes fCameraImage. Apply
 * merges that image with the panel's mode and amount and the alignment into fLayer; during
 * playback it uses the replayed track frame instead. It then hands the layer to the area.
 * SyncTrack, driven by frames, a 250 ms timer and recording changes, writes the newest frame to a
 * track beside the capture and logs alignment changes next to it. Mouse input on the picture is
 * taken only while aligning and edits fAlignment.
 */
#include "ui/visible/VisibleController.h"

#include "session/CapturePlayer.h"
#include "session/CaptureRecorder.h"
#include "session/ModuleSession.h"
#include "ui/liveview/PictureArea.h"
#include "ui/visible/VisiblePanel.h"
#include "ui/widgets/PictureBox.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A press and release closer than this (control pixels) is a click, not a drag.
constexpr double kClickSlack = 3.0;
// One wheel notch scales by this much.
constexpr double kWheelStep = 1.05;

}  // namespace

TVisibleController::TVisibleController(TVisiblePanel &panel, TPictureArea &area, QWidget *container,
                                       std::function<QString()> module, QObject *parent)
    : QObject(parent), fPanel(panel), fArea(area), fModule(std::move(module)),
      fSource(std::make_unique<TVisibleSource>()) {
    setObjectName(QStringLiteral("VisibleController"));
    // If the container has no TPictureBox named Image1, fPicture stays null and no filter is
    // installed, so align mode never sees the mouse.
    fPicture = container->findChild<TPictureBox *>(QStringLiteral("Image1"));
    if (fPicture)
        fPicture->installEventFilter(this);
    fLayer = area.VisibleLayer();
    // fSettings is still default-constructed here, so the whole-field fit uses its default width
    // and height until a camera is chosen.
    fAlignment = fusion::FitWholeField(fSettings.width, fSettings.height);

    fCoalesce = new QTimer(this);
    fCoalesce->setObjectName(QStringLiteral("CoalesceTimer"));
    fCoalesce->setSingleShot(true);
    connect(fCoalesce, &QTimer::timeout, this, &TVisibleController::TakeNewestFrame);
    // The source tells on this thread, woken by its own: a frame at once; a change of
    // state (told within Start and Stop too) after the call that made it.
    connect(fSource.get(), &TVisibleSource::frameArrived, this, &TVisibleController::FrameArrived);
    // Queued, so SourceStateChanged runs only after Start or Stop has returned; SourceChosen has
    // by then reset fLastState, and a change reported inside Start is still compared against Off.
    connect(fSource.get(), &TVisibleSource::stateChanged, this, &TVisibleController::SourceStateChanged,
            Qt::QueuedConnection);

    connect(&panel, &TVisiblePanel::SourceChosen, this, &TVisibleController::SourceChosen);
    // A fusion change goes through Apply with cameraFrame false, so the area gets a layer change
    // rather than a per-frame update.
    connect(&panel, &TVisiblePanel::FusionChanged, this, [this] { Apply(); });
    connect(&panel, &TVisiblePanel::AlignToggled, this, &TVisibleController::AlignToggled);
    connect(&panel, &TVisiblePanel::PresetChosen, this, &TVisibleController::PresetChosen);
    connect(&panel, &TVisiblePanel::PresetSaveRequested, this, &TVisibleController::PresetSaveRequested);
    panel.SetCameraLister([] { return ListVisibleCameras(); });
}

TVisibleController::~TVisibleController() {
    if (fPicture)
        fPicture->removeEventFilter(this);
    // Stopping the source before CloseTrack means the track is finished with no camera still
    // delivering; CloseTrack also writes any alignment change not yet saved.
    fSource->Stop();
    CloseTrack();
}

void TVisibleController::SetSession(TModuleSession *session) {
    fSession = session;
    // With null, every recording and playback path stays inactive, because each one checks
    // fSession first.
    if (!session)
        return;
    TCapturePlayer *player = &session->Player();
    connect(player, &TCapturePlayer::OpenChanged, this, &TVisibleController::PlaybackOpenChanged);
    connect(player, &TCapturePlayer::PositionChanged, this, &TVisibleController::PlaybackMoved);
    // While a recording runs (or its track is still open) the track follows it within
    // this, also without camera frames; otherwise nothing runs.
    fTrackTimer = new QTimer(this);
    fTrackTimer->setObjectName(QStringLiteral("VisibleTrackTimer"));
    fTrackTimer->setInterval(250);
    connect(fTrackTimer, &QTimer::timeout, this, &TVisibleController::SyncTrack);
    connect(session, &TModuleSession::RecordingChanged, this, &TVisibleController::SyncTrack);
    // Run once at once, so a recording already in progress gets its track without waiting for a
    // frame or the timer.
    SyncTrack();
}

void TVisibleController::SyncTrack() {
    WriteTrack();
    // The timer runs until the recording has ended and its track is closed.
    const bool wanted = (fSession && fSession->IsRecording()) || fTrack;
    // The isActive check keeps repeated calls from restarting the timer, since QTimer::start on a
    // running timer starts its period over.
    if (fTrackTimer && wanted && !fTrackTimer->isActive())
        fTrackTimer->start();
    else if (fTrackTimer && !wanted)
        fTrackTimer->stop();
}

// Each call writes at most one frame, the source's newest; frames that come and go between calls
// are not written.
void TVisibleController::WriteTrack() {
    const bool recording = fSession && fSession->IsRecording();
    const QString capture = recording ? QString::fromStdString(fSession->Recorder().Path()) : QString();
    // The recorder's path differs both when recording has stopped (empty) and when a new capture
    // has begun, so either case closes the old track.
    if (fTrack && fTrackCapture != capture)
        CloseTrack();
    // Alignment changes are flushed at most every kTrackAlignmentSaveMs: a change noted 100 ms
    // after the last save waits for a call at least 250 ms after it.
    if (fTrack && fTrackAlignmentDirty && fTrackAlignmentSaved.elapsed() >= kTrackAlignmentSaveMs)
        SaveTrackAlignment();
    // A capture in fTrackRefused is never tried again; only a recording under a new path gets a
    // fresh attempt.
    if (!recording || capture == fTrackRefused)
        return;
    TVisibleFrame frame;
    if (!NewestFrame(frame) || frame.width <= 0 || frame.height <= 0)
        return;  // no camera, or one that stopped: a gap in the track
    const auto start = fSession->Recorder().StartTime();
    // fTrackLast stops the same frame from being written twice when a frame arrival and a timer
    // tick both call in before the next frame.
    if (frame.arrival < start || (fTrack && frame.arrival <= fTrackLast))
        return;  // from before the recording, or written already
    QString error;
    if (!fTrack) {
        const QString path = VisibleTrackPath(capture);
        auto track = std::make_unique<TVisibleTrackWriter>();
        // An existing file is never overwritten; the track is refused instead.
        if (QFileInfo::exists(path))
            error = Tr("文件已存在：", "a file of that name exists: ") + path;
        else if (!track->Open(path, frame.width, frame.height, start, &error) && error.isEmpty())
            error = path;
        // IsOpen covers both branches, including the one where Open was never called; an Open that
        // failed without a message reports the bare path.
        if (!track->IsOpen()) {
            fTrackRefused = capture;
            emit Notice(Tr("可见光轨道无法写入：", "The visible track is not recorded: ") + error, 8000);
            return;
        }
        fTrack = std::move(track);
        fTrackCapture = capture;
        StartTrackAlignment(capture);
    }
    if (!fTrack->Write(frame, &error)) {
        // The capture is marked refused before closing, so later frames of the same recording do
        // not reopen and overwrite the partial track.
        fTrackRefused = capture;
        CloseTrack();
        emit Notice(Tr("可见光轨道已停止：", "The visible track stopped: ") + error, 8000);
        return;
    }
    fTrackLast = frame.arrival;
}

void TVisibleController::StartTrackAlignment(const QString &capture) {
    fTrackAlignment.Clear();
    // The entry at time 0 holds the alignment in force when the track opened, so playback from the
    // very start finds one.
    fTrackAlignment.Add(0, fAlignment);
    fTrackAlignmentPath = VisibleAlignmentPath(capture);
    if (QFileInfo::exists(fTrackAlignmentPath)) {
        emit Notice(Tr("对齐未随录像保存，文件已存在：",
                       "The alignment is not recorded, a file of that name exists: ") +
                        fTrackAlignmentPath,
                    8000);
        // With the path cleared, NoteTrackAlignment and SaveTrackAlignment do nothing for the rest
        // of this track.
        fTrackAlignmentPath.clear();
        return;
    }
    SaveTrackAlignment();
}

// Called from every Apply, so each alignment the live picture uses while a track is open is
// logged.
void TVisibleController::NoteTrackAlignment() {
    if (!fTrack || fTrackAlignmentPath.isEmpty() || !fSession)
        return;
    fusion::TAlignment last;
    // Looking up the largest time gives the newest entry; an unchanged alignment adds nothing.
    if (fTrackAlignment.At(std::numeric_limits<int64_t>::max(), last) && last == fAlignment)
        return;
    // Microseconds since the recorder's start, the scale that RecordedAlignment later looks up
    // with the player's position.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                          fSession->Recorder().StartTime())
                        .count();
    if (fTrackAlignment.Add(us, fAlignment))
        fTrackAlignmentDirty = true;
}

void TVisibleController::SaveTrackAlignment() {
    if (fTrackAlignmentPath.isEmpty())
        return;
    QString error;
    if (!fTrackAlignment.Save(fTrackAlignmentPath, &error)) {
        emit Notice(Tr("对齐未随录像保存：", "The alignment is not recorded: ") + error, 8000);
        // After a failed write the path is cleared, so no further saves are tried for this track.
        fTrackAlignmentPath.clear();
        return;
    }
    fTrackAlignmentDirty = false;
    fTrackAlignmentSaved.start();
}

bool TVisibleController::RecordedAlignment(fusion::TAlignment &out) const {
    // False while aligning, so a user editing the alignment during playback sees their own edits
    // rather than the recorded ones.
    if (fAligning || !fReplay || !fSession || !fSession->PlaybackOpen())
        return false;
    return fReplayAlignment.At(int64_t(fSession->Player().Position()), out);
}

void TVisibleController::CloseTrack() {
    if (!fTrack)
        return;
    // The last alignment changes are written before the path is cleared, since the timed flush in
    // WriteTrack would otherwise miss them.
    if (fTrackAlignmentDirty)
        SaveTrackAlignment();
    fTrackAlignmentPath.clear();
    fTrackAlignmentDirty = false;
    QString error;
    if (!fTrack->Close(&error))
        emit Notice(Tr("可见光轨道未完整保存：", "The visible track is not saved whole: ") + error, 8000);
    fTrack.reset();
    fTrackCapture.clear();
    // Reset so the next track accepts any frame after its own start; fTrackRefused is kept.
    fTrackLast = {};
}

bool TVisibleController::OpenReplay() {
    // All replay state is dropped first, so a failure below leaves no stale frame on screen.
    fReplay.reset();
    fReplayHasNext = false;
    fReplayShownUs = -1;
    fReplayImage = QImage();
    if (!fSession || !fSession->PlaybackOpen())
        return false;
    const QString path = VisibleTrackPath(fSession->Player().Path());
    if (!QFileInfo::exists(path))
        return false;
    auto reader = std::make_unique<TVisibleTrackReader>();
    QString error;
    if (!reader->Open(path, &error)) {
        emit Notice(Tr("可见光轨道无法读取：", "The visible track cannot be read: ") + error, 8000);
        return false;
    }
    fReplay = std::move(reader);
    // Reads one frame ahead: fReplayNext holds the first frame not yet shown, which PlaybackMoved
    // compares against the position.
    fReplayHasNext = fReplay->Next(fReplayNext);
    // The alignment it was recorded with; none (a recording made before it was kept):
    // the alignment of now.
    fReplayAlignment.Clear();
    const QString alignment = VisibleAlignmentPath(fSession->Player().Path());
    if (QFileInfo::exists(alignment) && !fReplayAlignment.Load(alignment, &error))
        emit Notice(Tr("录像的对齐无法读取：", "The recording's alignment cannot be read: ") + error, 8000);
    // True even when the alignment file fails to load; the track still plays.
    return true;
}

void TVisibleController::PlaybackOpenChanged(bool) {
    // The open flag is not used; OpenReplay checks PlaybackOpen itself, and PlaybackMoved then
    // shows the frame for the current position.
    OpenReplay();
    PlaybackMoved();
    Apply();
}

void TVisibleController::PlaybackMoved() {
    if (!fReplay)
        return;
    // fSession is not checked here because fReplay is only set while a session exists.
    const int64_t position = int64_t(fSession->Player().Position());
    // Back in time (a seek): the track is read again from its start.
    bool moved = false;
    if (position < fReplayShownUs) {
        moved = true;  // what was shown is gone
        if (!OpenReplay()) {
            Apply();
            return;
        }
    }
    TVisibleTrackFrame shown;
    // Example: frames at 0, 40000 and 80000 µs with the position at 50000 leave the 40000 frame
    // shown and 80000 waiting; a seek back to 30000 reopens the track and stops at the 0 frame.
    while (fReplayHasNext && fReplayNext.us <= position) {
        shown = std::move(fReplayNext);
        moved = true;
        fReplayHasNext = fReplay->Next(fReplayNext);
    }
    if (!moved) {
        fusion::TAlignment recorded;
        if (RecordedAlignment(recorded) && !(recorded == fLayer.Alignment))
            Apply();  // the recording's alignment changed here
        return;
    }
    // Empty when only a reopen moved things and the track's first frame still lies after the
    // position.
    if (shown.rgb.empty()) {
        Apply();  // back before the track's first frame
        return;
    }
    fReplayShownUs = shown.us;
    fReplayImage =
        QImage(shown.rgb.data(), shown.width, shown.height, 3 * shown.width, QImage::Format_RGB888).copy();
    Apply();
}

QString TVisibleController::DefaultStorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/korvale/visible-alignments.json");
}

void TVisibleController::SetStorePath(const QString &path) {
    fStorePath = path;
    QString error;
    // An empty path skips loading; a failed load leaves the store as it was before.
    if (!path.isEmpty() && !fStore.Load(path, &error))
        emit Notice(Tr("对齐文件无法读取：", "The alignments cannot be read: ") + error, 8000);
    LoadAlignment();
    ShowPresets();
    Apply();
}

QString TVisibleController::CameraKey() const {
    switch (fSettings.kind) {
    case TVisibleSourceSettings::TKind::Camera: return fSettings.device;
    case TVisibleSourceSettings::TKind::Pipeline: return fSettings.pipeline.trimmed();
    case TVisibleSourceSettings::TKind::None: break;
    }
    return QString();
}

bool TVisibleController::NewestFrame(TVisibleFrame &out) const {
    // Only a running source counts, so a failed or restarting camera yields no frame and leaves a
    // gap in the track.
    return SourceOn() && fSource->State() == TVisibleState::Running && fSource->Latest(out);
}

QString TVisibleController::Tr(const char *chinese, const char *english) const {
    // Language 0 picks the Chinese text; both strings are read as UTF-8.
    return QString::fromUtf8(fPanel.LanguageNum() == 0 ? chinese : english);
}

void TVisibleController::SourceChosen(const TVisibleSourceSettings &settings) {
    if (fAligning) {
        // Leaving align mode first saves the alignment under the old camera's key, because
        // fSettings still describes that camera here.
        fPanel.SetAligning(false);
        AlignToggled(false);
    }
    fSource->Stop();
    fCoalesce->stop();
    fCameraImage = QImage();
    fLayerSequence = 0;
    fLastState = TVisibleState::Off;
    // Cleared before Start, so a camera that fails to start leaves SourceOn false.
    fSettings = TVisibleSourceSettings{};
    QString error;
    if (settings.kind != TVisibleSourceSettings::TKind::None) {
        if (fSource->Start(settings, &error))
            fSettings = settings;
        else
            emit Notice(Tr("可见光相机无法启动：", "The visible camera cannot start: ") + error, 8000);
    }
    // The alignment and preset list are looked up again under the new camera's key.
    LoadAlignment();
    ShowPresets();
    Apply();
}

void TVisibleController::SourceStateChanged() {
    const TVisibleState state = fSource->State();
    // Compares the state as read now, not as it was when the signal was sent, so repeated queued
    // signals for one change act once.
    if (state == fLastState)
        return;
    fLastState = state;
    if (state == TVisibleState::Failed && SourceOn()) {
        // The picture goes back to the thermal one until the camera is back.
        fCoalesce->stop();
        fCameraImage = QImage();
        fLayerSequence = 0;
        Apply();
        emit Notice(Tr("可见光相机已停止：", "The visible camera stopped: ") + fSource->Message(), 8000);
    }
}

void TVisibleController::FrameArrived() {
    // The track is fed before the display throttle, so recording does not depend on which frames
    // the picture takes.
    SyncTrack();
    if (!SourceOn() || fCoalesce->isActive())
        return;
    // A frame is taken as it arrives, so the picture shows it with the next thermal
    // frame; only one coming sooner than kCoalesceMs after the last taken waits for
    // the rest of that time.
    const qint64 since = fLastTaken.isValid() ? fLastTaken.elapsed() : qint64(kCoalesceMs);
    if (since >= kCoalesceMs)
        TakeNewestFrame();
    else
        fCoalesce->start(int(kCoalesceMs - since));
}

void TVisibleController::TakeNewestFrame() {
    if (!SourceOn() || fSource->State() != TVisibleState::Running)
        return;
    const std::shared_ptr<const TVisibleFrame> frame = fSource->LatestShared();
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    // The image reads the frame's bytes where the source put them (read-only, no copy)
    // and holds the frame until the image's last copy is gone.
    using THeld = std::shared_ptr<const TVisibleFrame>;
    fCameraImage = QImage(
        frame->rgb.data(), frame->width, frame->height, 3 * frame->width, QImage::Format_RGB888,
        [](void *held) { delete static_cast<THeld *>(held); }, new THeld(frame));
    fLayerSequence = frame->sequence;
    fLayerArrival = frame->arrival;
    fLastTaken.start();
    // During playback the camera image is kept but not shown, because Apply then uses the replayed
    // frame.
    if (!(fSession && fSession->PlaybackOpen()))
        Apply(true);
}

void TVisibleController::Apply(bool cameraFrame) {
    // A recording played back shows its own track (or nothing), never the camera of now.
    const bool playing = fSession && fSession->PlaybackOpen();
    // Both images are implicitly shared QImages, so this assignment does not copy pixels.
    fLayer.Image = playing ? fReplayImage : fCameraImage;
    fLayer.Mode = fPanel.Mode();
    fLayer.AmountPercent = fPanel.Amount();
    fLayer.Alignment = fAlignment;
    fusion::TAlignment recorded;
    if (playing && RecordedAlignment(recorded))
        fLayer.Alignment = recorded;  // as the recording's camera was fused live
    // The live alignment, not the recorded one, is logged, so playback never feeds the track it
    // reads back into a new one.
    NoteTrackAlignment();
    // The two-point alignment shows the picture each click is asked in.
    if (fAligning && !fLayer.Image.isNull()) {
        // An odd click count means the next click is a visible one, so that picture is shown
        // alone.
        if (fClicks.size() % 2 == 1)
            fLayer.Mode = fusion::TFusionMode::Visible;
        else if (fLayer.Mode == fusion::TFusionMode::Thermal || fLayer.Mode == fusion::TFusionMode::Visible)
            fLayer.Mode = fusion::TFusionMode::Blend;  // a drag or the wheel shows both
    }
    // While aligning, each change is handed over as a whole layer rather than waiting for the next
    // thermal frame.
    if (cameraFrame && !fAligning)
        fArea.SetVisibleFrame(fLayer);
    else
        fArea.SetVisibleLayer(fLayer);
    emit LayerChanged();
}

void TVisibleController::LoadAlignment() {
    fusion::TAlignment found;
    const TAlignmentKey key{fModule ? fModule() : QString(), CameraKey(), fPanel.Preset()};
    // A stored alignment needs both a camera and a distance name; otherwise the camera's picture
    // is stretched over the whole field.
    if (!key.camera.isEmpty() && !key.distance.isEmpty() && fStore.Find(key, found))
        fAlignment = found;
    else
        fAlignment = fusion::FitWholeField(fSettings.width, fSettings.height);
}

bool TVisibleController::SaveAlignment(const QString &preset) {
    const TAlignmentKey key{fModule ? fModule() : QString(), CameraKey(), preset};
    // With no camera chosen, this returns false without a notice; callers that need one check
    // SourceOn first.
    if (key.camera.isEmpty())
        return false;
    QString error;
    if (preset.isEmpty()) {
        emit Notice(Tr("请先输入距离名称（如“1 m”）", "Name the distance first (e.g. \"1 m\")"), 5000);
        return false;
    }
    // If Put succeeds but the file write fails, the alignment stays in the in-memory store
    // although the user is told it was not saved.
    if (!fStore.Put(key, fAlignment, &error) || (!fStorePath.isEmpty() && !fStore.Save(fStorePath, &error))) {
        emit Notice(Tr("对齐未保存：", "The alignment is not saved: ") + error, 8000);
        return false;
    }
    emit Notice(Tr("对齐已保存：", "Alignment saved: ") + preset, 4000);
    return true;
}

void TVisibleController::ShowPresets() {
    const QString current = fPanel.Preset();
    // The current preset name is passed back so the panel keeps it selected after the list is
    // rebuilt.
    fPanel.SetPresets(fStore.Distances(fModule ? fModule() : QString(), CameraKey()), current);
}

void TVisibleController::PresetChosen(const QString &) {
    // The chosen name is not used; LoadAlignment reads the preset from the panel.
    LoadAlignment();
    Apply();
}

void TVisibleController::PresetSaveRequested(const QString &name) {
    if (!SourceOn()) {
        emit Notice(Tr("未选择可见光相机", "No visible camera is chosen"), 4000);
        return;
    }
    if (SaveAlignment(name))
        ShowPresets();
}

void TVisibleController::AlignToggled(bool on) {
    // Mouse and click state are reset both on entry and on exit, so a half-finished two-point
    // alignment is dropped.
    fPressed = fDragged = false;
    fClicks.clear();
    if (on && !SourceOn()) {
        // Unchecks the panel's toggle again, since align mode needs a camera.
        fPanel.SetAligning(false);
        emit Notice(Tr("未选择可见光相机", "No visible camera is chosen"), 4000);
        return;
    }
    fAligning = on;
    if (on) {
        emit Notice(Tr("对齐：拖动移动，滚轮缩放；或点击热像中的一个特征",
                       "Align: drag to move, wheel to scale; or click a feature in the thermal picture"),
                    -1);
    } else if (SaveAlignment(fPanel.Preset())) {
        ShowPresets();
    }
    Apply();
}

fusion::TPoint TVisibleController::SensorAt(const QPointF &pos) const {
    // max(1, …) keeps a zero-sized control from dividing by zero.
    const double w = std::max(1, fPicture->width());
    const double h = std::max(1, fPicture->height());
    // Maps the control onto a 32 by 24 sensor grid: on a 640 by 480 control, (320, 240) becomes
    // (16, 12).
    return {pos.x() * 32.0 / w, pos.y() * 24.0 / h};
}

void TVisibleController::Dragged(const QPointF &from, const QPointF &to) {
    const fusion::TPoint a = SensorAt(from), b = SensorAt(to);
    // Offsets are in sensor units: a 20-pixel drag on a 640-pixel-wide control moves the layer by
    // 1.0.
    fAlignment.offsetX += b.x - a.x;
    fAlignment.offsetY += b.y - a.y;
    Apply();
}

void TVisibleController::Wheeled(const QPointF &at, int angleDelta) {
    if (angleDelta == 0)
        return;
    // 120 angle units make one notch: +120 scales by 1.05, -120 by 1/1.05, and a fine-grained +60
    // by the square root of 1.05.
    const double factor = std::pow(kWheelStep, angleDelta / 120.0);
    const double scale = fAlignment.scale * factor;
    // A scale outside these bounds is ignored and the alignment is left unchanged.
    if (!std::isfinite(scale) || scale < 0.001 || scale > 10)
        return;
    // The point under the cursor stays where it is.
    const fusion::TPoint p = SensorAt(at);
    const fusion::TPoint v = fusion::SensorToVisible(fAlignment, p);
    fusion::TAlignment next = fAlignment;
    next.scale = scale;
    next.offsetX = next.offsetY = 0;
    // With the offset set to zero, the offset needed is the gap between p and where v now lands;
    // this relies on VisibleToSensor adding the offset as a plain shift.
    const fusion::TPoint moved = fusion::VisibleToSensor(next, v);
    next.offsetX = p.x - moved.x;
    next.offsetY = p.y - moved.y;
    fAlignment = next;
    Apply();
}

void TVisibleController::Clicked(const QPointF &pos) {
    if (fLayer.Image.isNull()) {
        emit Notice(Tr("可见光相机尚无图像", "The visible camera has no picture yet"), 4000);
        return;
    }
    const fusion::TPoint sensor = SensorAt(pos);
    // A visible click is read through the alignment the visible picture is shown with.
    const bool visible = fClicks.size() % 2 == 1;
    // Thermal clicks (even positions) stay in sensor coordinates; visible clicks are converted to
    // visible-picture coordinates through the alignment in force.
    fClicks.push_back(visible ? fusion::SensorToVisible(fAlignment, sensor) : sensor);
    if (fClicks.size() == 4) {
        fusion::TAlignment solved;
        std::string error;
        const bool ok =
            fusion::SolveTwoPoints(fClicks[1], fClicks[3], fClicks[0], fClicks[2], fAlignment.mirror,
                                   fAlignment.visibleWidth, fAlignment.visibleHeight, solved, &error);
        // Cleared whether or not the solve worked, so a failed attempt starts again from the first
        // thermal click.
        fClicks.clear();
        if (ok) {
            fAlignment = solved;
            emit Notice(Tr("两点对齐完成", "Two-point alignment done"), 4000);
        } else {
            emit Notice(Tr("两点对齐失败：", "Two-point alignment failed: ") + QString::fromStdString(error),
                        8000);
        }
    } else {
        static const char *const kAskChinese[] = {"", "请点击可见光图像中的同一特征",
                                                  "请点击热像中的第二个特征", "请点击可见光图像中的同一特征"};
        static const char *const kAskEnglish[] = {"", "Click the same feature in the visible picture",
                                                  "Click a second feature in the thermal picture",
                                                  "Click the same feature in the visible picture"};
        // Indexed by the clicks made so far, 1 to 3 here, so the empty first entry is never shown.
        emit Notice(Tr(kAskChinese[fClicks.size()], kAskEnglish[fClicks.size()]), -1);
    }
    // Re-applies so the picture switches to the view the next click needs.
    Apply();
}

bool TVisibleController::eventFilter(QObject *watched, QEvent *event) {
    if (watched != fPicture || !fAligning)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Other buttons are swallowed while aligning, so they reach neither the picture nor its
        // own handlers.
        if (e->button() != Qt::LeftButton)
            return true;
        fPressed = true;
        fDragged = false;
        fPressAt = fLastAt = e->position();
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!fPressed)
            return false;  // the cursor's readout follows as ever
        const QPointF at = e->position();
        // Movement under kClickSlack in Manhattan distance (for example 1 px right and 1 px down)
        // still counts as a click.
        if (!fDragged && (at - fPressAt).manhattanLength() < kClickSlack)
            return true;
        fDragged = true;
        Dragged(fLastAt, at);
        fLastAt = at;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !fPressed)
            return true;
        fPressed = false;
        if (fDragged)
            Dragged(fLastAt, e->position());
        else
            Clicked(e->position());
        return true;
    }
    case QEvent::MouseButtonDblClick: return true;  // no snapshot, no region while aligning
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // Only the vertical wheel delta is used.
        Wheeled(e->position(), e->angleDelta().y());
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}
