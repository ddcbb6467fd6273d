#pragma once
// The analysis on the window: the regions drawn on the picture with the mouse (drag
// a box, Shift-drag a line, Ctrl-click a spot, Ctrl+Shift-drag an ellipse, Alt-click
// a polygon's first corner and click the others (double-click or Enter closes it,
// Esc abandons it), click to select, drag a region to move it or its handle to resize it, arrow keys to nudge
// it by a sensor pixel, Delete), what the analysis draws over the picture (isotherm under the markers,
// regions and the alarm frame over them), the alarm's notice, and the analysis window that btn_Analysis opens
// (made once, kept while the main window lives). The controller owns the button and the analysis; it talks
// outward by a signal and through the picture hooks the form calls.

#include "analysis/RegionEdit.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QImage;
class QPushButton;
class QWidget;
class TAnalysis;
struct TPictureScene;
class TForm_Analysis;
class TMLX90640;
class TPictureBox;
struct TMLX90640Published;
struct TPictureValues;

class TAnalysisController : public QObject {
    Q_OBJECT
public:
    // The frame on screen (nullptr before the first), and the language of the texts.
    using TFrameSource = std::function<std::shared_ptr<const TMLX90640Published>()>;
    using TLanguageSource = std::function<int32_t()>;

    // The button goes into `container` at its stored place; the gestures are those of
    // `picture`; the analysis window is a window of its own over `window`.
    TAnalysisController(QWidget *container, TPictureBox &picture, QWidget *window, TFrameSource shownFrame,
                        TLanguageSource language, QObject *parent);

    TAnalysis &Analysis() { return *fAnalysis; }
    // What the analysis window's sensor tab reads besides the frames: the sensor image
    // object (its calibration's defective pixels, the session's correction) and the
    // link's count of failed check words.
    void SetSensorSources(TMLX90640 *image, std::function<uint64_t()> failedChecks);
    TForm_Analysis *Window() const { return fWindow; }

    // The button's and the analysis window's texts in the window's language.
    void UpdateLanguageShow(int32_t lanNum);
    // Handler of btn_Analysis: opens (or raises) the analysis window.
    void btn_AnalysisClick(QObject *Sender);

    // ---- The picture's hooks.
    // A frame was shown: regions, trend and alarm are measured once for it.
    void FrameShown(const TMLX90640Published &frame);
    // Its part of the picture's scene: the isotherm (under the target markers), the
    // regions and the alarm frame (over them).
    void FillScene(TPictureScene &scene, const TPictureValues &values, bool absoluteTemp) const;
    // The picture is live or no longer: on a picture no longer live the alarm frame is
    // not drawn (it would tell of values that are not the object's now).
    void SetPictureLive(bool live) { fPictureLive = live; }
    // The alarm's notice while the alarm is up.
    std::optional<QString> AlarmNotice() const;

    // How near (picture pixels, along either axis) a press must be to a handle.
    static constexpr int kHandleReach = 5;

signals:
    // The regions or the isotherm changed: the frame on screen is to be shown again.
    void RedrawRequested();

private:
    // Seconds since the controller was made: the trend's time.
    double Seconds() const;

    // A region taken with the mouse: its slot, what of it was taken (its body or a
    // handle), where the press was and the region as it was then.
    struct TEdit {
        int Slot = -1;
        TRegionGrip Grip = TRegionGrip::None;
        TRegionPoint From;
        TRegion Original;
        bool Started = false;  // the cursor has gone far enough from the press to count
    };
    // What a press at `p` takes: a handle of the selected region, else the region under it.
    TEdit GrabAt(TRegionPoint p) const;
    void EditTo(TRegionPoint at);
    void Nudge(int dx, int dy);

    TFrameSource fShownFrame;
    TMLX90640 *fImage = nullptr;
    std::function<uint64_t()> fFailedChecks;
    TLanguageSource fLanguage;
    QWidget *fWindowParent = nullptr;
    TAnalysis *fAnalysis = nullptr;
    TForm_Analysis *fWindow = nullptr;
    QPushButton *btn_Analysis = nullptr;
    bool fPictureLive = true;
    std::optional<TEdit> fEdit;
    std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
};
