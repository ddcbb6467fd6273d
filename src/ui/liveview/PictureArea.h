#pragma once
// The picture area: the data grid StringGrid1, the picture Image1, the colour legend
// img_ColorLegend with its eleven labels, and the edge panels Panel1..Panel4 over the
// picture's edges. It shows each frame the live feed hands it (picture with the hidden
// effects, grid, legend, target markers) and saves snapshots of it. Others draw over
// the picture through its hooks; outward it tells only by signals (the readouts of the
// frame on screen, the cursor's temperature, the frame's notice, a refresh done, a
// snapshot's notice).
//
// Source files: PictureArea.cpp (controls, layout, a frame shown), PictureMarkers.cpp
// (readouts, target markers, the cursor), PictureGrid.cpp, PictureLegend.cpp,
// PictureSnapshot.cpp.

#include "compose/PictureComposer.h"
#include "pipeline/ColorMap.h"
#include "pipeline/PixelTypes.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/TargetMarks.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QStyle>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QLabel;
class QPainter;
class QWidget;
class TCursorTracker;
class TLiveFeed;
class TMLX90640;
class TPictureBox;
class TStringGrid;
struct TMLX90640Published;
struct TPictureValues;

// The hidden picture effects, applied to a copy of each live picture.
struct TPictureEffects {
    bool Sharpen = false;
    bool Blur = false;
    bool Negative = false;
    bool Exposure = false;
};

// How the target markers are drawn; read at every refresh.
struct TMarkOptions {
    bool ShowTargets = false;
    bool ShowNames = false;
    TMarkParams Params;
};

class TPictureArea : public QObject {
    Q_OBJECT
public:
    // The controls go into `container` at their stored places. `feed` hands the newest
    // frame, `image` the settings before the first one; `cursor` is the window's cursor.
    // All must outlive the panel.
    TPictureArea(QWidget *container, TLiveFeed &feed, TMLX90640 &image, const TCursorTracker &cursor,
                 QObject *parent);

    TPictureBox &Picture() const { return *Image1; }
    TPictureBox &Legend() const { return *img_ColorLegend; }
    // The legend's labels from the top (the upper limit) down.
    QStringList LegendLabels() const;
    // The published frame whose picture Image1 shows; nullptr before the first one.
    std::shared_ptr<const TMLX90640Published> ShownFrame() const { return fShownFrame; }
    // The last cursor position over the picture, in picture pixels.
    QPoint MouseIndex() const { return QPoint(MouseXIndex_InImage1, MouseYIndex_InImage1); }

    // ---- Hooks the form fills: a frame was shown; what others put into the picture's
    // scene (isotherm, regions, alarm frame: TPictureScene, drawn by the composer with
    // the markers in their fixed order); the markers' options; where snapshots go (the
    // program's folder + "/").
    void SetFrameShownHook(std::function<void(const TMLX90640Published &)> hook) {
        fOnFrameShown = std::move(hook);
    }
    void SetSceneSource(std::function<void(TPictureScene &, const TPictureValues &, bool)> source) {
        fSceneSource = std::move(source);
    }
    // A visible camera's image and how it is fused into each picture shown from now on
    // ("thermal only" by default: the false colours alone). The frame on screen is
    // drawn again with it.
    void SetVisibleLayer(const TVisibleLayer &layer);
    // The same for a camera's new frame: drawn at once, or with the next thermal
    // picture when those come at least as often as a camera's (then never later than
    // one thermal frame, and the picture is not composed twice for one frame).
    void SetVisibleFrame(const TVisibleLayer &layer);
    const TVisibleLayer &VisibleLayer() const { return fVisible; }
    void SetMarkOptionsSource(std::function<TMarkOptions()> source) { fMarkOptions = std::move(source); }
    // Where each picture goes instead of Image1, for a front end that composes it
    // itself at its own size (the workspace's tiles): the false colours (with the
    // effects) and the whole scene over them, each time Image1 would be drawn. While
    // a sink is set nothing is drawn into Image1 (it keeps what it showed last);
    // without one (the default) Image1 shows every picture.
    using TPictureSink = std::function<void(const QImage &falseColours, const TPictureScene &scene)>;
    void SetPictureSink(TPictureSink sink) { fSink = std::move(sink); }
    bool HasPictureSink() const { return bool(fSink); }
    TMarkOptions MarkOptions() const { return fMarkOptions ? fMarkOptions() : TMarkOptions{}; }
    void SetApplicationPathStr(const QString &path) { ApplicationPathStr = path; }
    // The language of the panel's texts and messages; its controls' texts applied.
    void UpdateLanguageShow(int32_t lanNum);

    // ---- Layout: the picture beside the grid, the legend and its labels beside the
    // picture, the edge panels on its edges.
    void Layout();
    // The hidden scale list's picture height.
    void SetPictureHeight(int height);
    // The hidden column: the effects and the edge panels shown or not.
    void SetEffects(const TPictureEffects &effects) { fEffects = effects; }
    void chk_HideMaignInterClick(bool show);

    // ---- Showing frames
    // The feed's frame: shown with the effects.
    void FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame);
    // A refresh with the newest picture, taken from the feed (which clears the image
    // object's flags), with the effects when `withEffects`. Run by TThreadUpdatePic.
    void UpdatePicture(bool withEffects);
    // The periodic timer thread's tick: a refresh on a thread of its own when a new
    // picture waits.
    void DoTimer(QObject *Sender);
    // The frame on screen shown again (its markers, isotherm and regions as they are now).
    void RedrawPicture();
    void UpdateTargetImg();
    // The picture is live, or no longer (`lastFrame`: when the last frame came; invalid
    // when none came): a picture no longer live is shown greyed with a plate saying so
    // until it is live again. Drawn again at once either way.
    void SetLive(bool live, const QDateTime &lastFrame);
    bool Live() const { return fLive; }
    bool MouseIsInImage1();

    // ---- Colour legend and data grid
    void DrawColorLegend();
    void InitGrid();
    void DatasUpdateToGrid();
    void StringGrid1DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, QStyle::State State);

    // ---- Snapshots, and the picture's mouse handlers
    void Image1DblClick(QObject *Sender);
    void Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName);
    void Image1MouseLeave(QObject *Sender);

signals:
    // The readouts of the frame on screen, and the cursor's temperature over the
    // picture (none: the cursor left it).
    void ReadoutsShown(const TLiveReadouts &readouts);
    void CursorTempShown(std::optional<double> temperature);
    // The frame's own notice for status panel 6 (the supply voltage's, or a file's).
    void FrameNotice(const QString &text);
    // The picture and its markers are drawn anew (a refresh, or the frame on screen
    // redrawn).
    void PictureDrawn();
    // A refresh is done: grid, picture, legend and markers show the frame.
    void Refreshed();
    // A notice to hold in status panel 6 for `holdMs` milliseconds.
    void Notice(const QString &text, int holdMs);

private:
    void Build(QWidget *container);
    void ShowFrame(const std::shared_ptr<const TMLX90640Published> &frame, bool withEffects);
    void ShowFramePicture(const TMLX90640Published &frame, bool withEffects);
    TTargetMarks Targets(const TPixel &minPix, const TPixel &maxPix, const TPixel &centre,
                         const std::optional<TMarkPoint> &cursor, double cursorTemp, bool absolute,
                         const TMarkOptions &options) const;
    // The no-signal plate, when the picture is not live and does not carry it yet.
    std::optional<TNoSignalPlate> NoSignalPlate();

    TLiveFeed &fFeed;
    TMLX90640 &fImage;
    const TCursorTracker &fCursor;
    // Where the cursor was last reported when it left the picture: until it is seen
    // anywhere else, it is not over the picture (no cursor readout, no "Mouse" mark).
    std::optional<QPoint> fLeftAt;
    int32_t LanguageNum = 1;
    QString ApplicationPathStr;

    TStringGrid *StringGrid1 = nullptr;
    TPictureBox *Image1 = nullptr;
    TPictureBox *img_ColorLegend = nullptr;
    std::array<QLabel *, 11> lbl_ColorLegend{};  // lbl_ColorLegend1 .. lbl_ColorLegend11
    QLabel *Panel1 = nullptr;
    QLabel *Panel2 = nullptr;
    QLabel *Panel3 = nullptr;
    QLabel *Panel4 = nullptr;

    TPictureEffects fEffects;
    int32_t MouseXIndex_InImage1 = 0;
    int32_t MouseYIndex_InImage1 = 0;
    // The 32 x 24 grid the data grid paints: that of the frame whose texts it holds,
    // or the object's initial grid before the first frame.
    std::shared_ptr<const TPixels> fGridPixels;
    // The frame on screen: readouts, markers and snapshot temperatures come from it.
    std::shared_ptr<const TMLX90640Published> fShownFrame;
    std::function<void(const TMLX90640Published &)> fOnFrameShown;
    std::function<void(TPictureScene &, const TPictureValues &, bool)> fSceneSource;
    TVisibleLayer fVisible;
    bool fVisiblePainted = false;  // the visible layer is in the picture as it is now
    // The thermal pictures' pace, for a camera frame that waits for the next one.
    static constexpr qint64 kCameraPeriodMs = 34;  // a camera at 30 pictures a second
    static constexpr qint64 kBurstSlackMs = 5;     // a burst read a little later than the last
    QElapsedTimer fSinceNewFrame;
    qint64 fNewFrameIntervalMs = -1;  // smoothed; -1 before two frames (0: within a millisecond)
    // The longest recent interval, forgotten over some sixty pictures: a line read in
    // chunks of two or three frames hands the pictures over in bursts, and the gap
    // between bursts is then the wait that counts.
    double fLongIntervalMs = -1.0;
    QTimer *fVisibleDue = nullptr;  // a waiting camera frame is drawn when no thermal one came
    std::function<TMarkOptions()> fMarkOptions;
    TPictureSink fSink;
    QImage fSinkPicture;  // with a sink: the false colours of the picture on screen
    bool fLive = true;
    QDateTime fLastFrame;
    bool fNoSignalPainted = false;  // on the picture as it is now
    // The colours the legend bar shows, so a refresh with the same ones skips it.
    bool fLegendDrawn = false;
    TColorTable fLegendColors;
};
