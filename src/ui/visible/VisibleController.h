#pragma once
// The visible camera in the window: runs the camera the panel names (TVisibleSource),
// hands its newest frame, the chosen fusion and the alignment to the picture area as
// its visible layer, and aligns the camera on the picture.
//
// Align mode (btn_FusionAlign): an event filter on the picture (found by its object
// name "Image1") takes the mouse while the mode is on: a drag moves the visible layer,
// the wheel scales it about the cursor, and four clicks make a two-point alignment -
// a feature in the thermal picture, the same feature in the visible picture (shown
// alone for that click), then a second pair - solved by fusion::SolveTwoPoints.
// Leaving the mode saves the alignment in the alignment store under the module, the
// camera and the distance preset; "Save" stores it under the preset's name.
//
// Recording (the session's capture) while a camera is on writes the camera's frames
// beside the capture as its visible track (TVisibleTrackWriter, "name.visible.mkv",
// never over an existing file); a camera that stops leaves a gap in the track and the
// capture running. A recording played back that has a track shows the track's frame
// of each moment instead of the camera, fused as live was.
//
// Readings never come from here: the layer only changes the picture's colours.
// A camera that stops (unplugged, a pipeline that ends) takes its picture off the
// layer at once and is tried again by the source; the thermal view goes on.

#include "compose/PictureComposer.h"
#include "fusion/Alignment.h"
#include "session/VisibleAlignmentStore.h"
#include "session/VisibleSource.h"
#include "session/VisibleTrack.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QWidget;
class TModuleSession;
class TPictureArea;
class TPictureBox;
class TVisiblePanel;

class TVisibleController : public QObject {
    Q_OBJECT
public:
    // `panel`, `area` and `container` (which holds the picture "Image1") must outlive the
    // controller. `module` names the module the alignments belong to (asked each time).
    TVisibleController(TVisiblePanel &panel, TPictureArea &area, QWidget *container,
                       std::function<QString()> module, QObject *parent);
    ~TVisibleController() override;

    // The alignments' file: read now (a damaged file is reported and left alone), and
    // written whenever an alignment is saved. Empty: kept in memory only.
    void SetStorePath(const QString &path);
    static QString DefaultStorePath();
    const TVisibleAlignmentStore &Store() const { return fStore; }

    // The session whose recordings get the visible track and whose playback shows it.
    void SetSession(TModuleSession *session);
    // The visible track being written (null when none), and the one playing.
    const TVisibleTrackWriter *Track() const { return fTrack.get(); }
    bool TrackPlaying() const { return fReplay != nullptr; }

    TVisibleSource &Source() { return *fSource; }
    // The camera as the store keys it: its device, its pipeline, or empty for none.
    QString CameraKey() const;
    // A camera is chosen (whether or not it delivers now).
    bool SourceOn() const { return fSettings.kind != TVisibleSourceSettings::TKind::None; }
    // The camera's newest frame (none: null), as fused into the picture now.
    QImage NewestImage() const { return fLayer.Image; }
    // The newest frame as the source holds it; false while none.
    bool NewestFrame(TVisibleFrame &out) const;
    // The camera frame fused into the picture now: its sequence number (0: none) and
    // arrival time.
    uint64_t LayerSequence() const { return fLayerSequence; }
    std::chrono::steady_clock::time_point LayerArrival() const { return fLayerArrival; }
    const TVisibleLayer &Layer() const { return fLayer; }
    const fusion::TAlignment &Alignment() const { return fAlignment; }
    // Which click the two-point alignment waits for: 0 none, 1..4 thermal, visible,
    // thermal, visible.
    int TwoPointStep() const { return fAligning ? int(fClicks.size()) + 1 : 0; }

    // Frames arrived are taken into the layer now (tests; otherwise as they arrive, at
    // most one per kCoalesceMs).
    void TakeNewestFrame();

    static constexpr int kCoalesceMs = 30;  // camera frames drawn at most this often
    static constexpr int kTrackAlignmentSaveMs = 250;

signals:
    // Status panel 6: `text` for `holdMs` milliseconds.
    void Notice(const QString &text, int holdMs);
    // The visible layer changed (a new frame, mode, amount or alignment).
    void LayerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SourceChosen(const TVisibleSourceSettings &settings);
    void SourceStateChanged();
    void FrameArrived();
    void AlignToggled(bool on);
    void PresetChosen(const QString &name);
    void PresetSaveRequested(const QString &name);
    // The alignment stored for the module, camera and preset shown, else the camera's
    // picture stretched over the whole field.
    void LoadAlignment();
    bool SaveAlignment(const QString &preset);
    void ShowPresets();
    // The layer to the picture area; a camera's new frame goes with the next thermal
    // picture when those keep up.
    void Apply(bool cameraFrame = false);
    // A position in the picture control as sensor coordinates (0..32, 0..24).
    fusion::TPoint SensorAt(const QPointF &pos) const;
    void Clicked(const QPointF &pos);
    void Dragged(const QPointF &from, const QPointF &to);
    void Wheeled(const QPointF &at, int angleDelta);
    QString Tr(const char *chinese, const char *english) const;
    // Recording: the track follows the session's recording (SyncTrack, also keeping
    // the track's timer running while there is one to follow); the newest frame written.
    void SyncTrack();
    void WriteTrack();
    void CloseTrack();
    // The alignment beside the track: started with the track, each change added, the
    // file written at most every kTrackAlignmentSaveMs and when the track closes.
    void StartTrackAlignment(const QString &capture);
    void NoteTrackAlignment();
    void SaveTrackAlignment();
    // Playback: the alignment the recording's camera was fused with at the position
    // (false: none recorded, or the user aligns now).
    bool RecordedAlignment(fusion::TAlignment &out) const;
    // Playback: the track of the recording opened, and its frame at the position.
    void PlaybackOpenChanged(bool open);
    void PlaybackMoved();
    bool OpenReplay();

    TVisiblePanel &fPanel;
    TPictureArea &fArea;
    TPictureBox *fPicture = nullptr;
    std::function<QString()> fModule;
    std::unique_ptr<TVisibleSource> fSource;
    TVisibleSourceSettings fSettings;
    TVisibleAlignmentStore fStore;
    QString fStorePath;
    TVisibleLayer fLayer;  // what the picture area was handed
    QImage fCameraImage;   // the camera's newest frame (null: none)
    uint64_t fLayerSequence = 0;
    std::chrono::steady_clock::time_point fLayerArrival{};
    TModuleSession *fSession = nullptr;
    std::unique_ptr<TVisibleTrackWriter> fTrack;
    QString fTrackCapture;  // the capture the track belongs to
    QString fTrackRefused;  // a capture whose track failed: not tried again
    std::chrono::steady_clock::time_point fTrackLast{};
    QTimer *fTrackTimer = nullptr;
    TVisibleTrackAlignment fTrackAlignment;  // the track's alignments so far
    QString fTrackAlignmentPath;             // where they go (empty: not written)
    bool fTrackAlignmentDirty = false;
    QElapsedTimer fTrackAlignmentSaved;
    TVisibleTrackAlignment fReplayAlignment;  // the recording played back's
    std::unique_ptr<TVisibleTrackReader> fReplay;
    TVisibleTrackFrame fReplayNext;
    bool fReplayHasNext = false;
    int64_t fReplayShownUs = -1;
    QImage fReplayImage;
    fusion::TAlignment fAlignment;
    QTimer *fCoalesce = nullptr;
    QElapsedTimer fLastTaken;  // since a frame was last taken into the layer
    TVisibleState fLastState = TVisibleState::Off;

    bool fAligning = false;
    bool fPressed = false;
    bool fDragged = false;
    QPointF fPressAt, fLastAt;
    std::vector<fusion::TPoint> fClicks;  // thermal, visible, thermal, visible
};
