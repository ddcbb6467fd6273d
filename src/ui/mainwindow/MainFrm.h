#pragma once
// The program's single window, Form_Main.
//
// The window owns its controls, or the panels that own them (each control carries
// its name as objectName, which is how tests find them), and the periodic timer
// thread myTimer. It shows what the live feed tells
// (Timer1 and Timer2 are the feed's) and talks to the module through the session;
// it owns neither.
//
// Panels so far (each builds its controls at their stored place, connects them in
// its constructor and talks outward by signals):
//   device/PortPanel                grp_COMSet, btn_Connect2, Timer3: the port and its connection
//   device/CameraParsPanel          grp_CameraPars, the module's parameters
//   device/PhotoPanel               the photo column
//   liveview/DisplayOptionsPanel    grp_CalcAndShow, the display options
//   liveview/ReadoutsPanel          grp_RTDatas, the readouts
//   analysis/AnalysisController     btn_Analysis, the regions' gestures, overlays, the analysis window
//
// Source files:
//   mainwindow/MainFrm.cpp              construction, FormCreate, FormResize, lifetime
//   mainwindow/MainFrm_Build*.cpp       the controls not yet in a panel, with their stored content
//   mainwindow/MainFrm_Wiring.cpp       handler connections and the wiring between the roles
//   mainwindow/MainFrm_Captions.cpp     UpdateLanguageShow and the title
//   mainwindow/MainFrm_Notices.cpp      status panel 5 (Timer2's rates) and 6: which notice shows
//   mainwindow/MainFrm_Forwarders.cpp   the members tests call, forwarded to their panels
//   mainwindow/MainFrm_Analysis.cpp     the analysis controller and the picture's hooks
//   liveview/MainFrm_LiveView.cpp       what the live feed tells: picture, readouts, target markers
//   liveview/MainFrm_Legend.cpp         DrawColorLegend
//   liveview/MainFrm_Grid.cpp           InitGrid, DatasUpdateToGrid, StringGrid1DrawCell
//   liveview/MainFrm_Snapshot.cpp       snapshots of the picture and its legend
//   playback/MainFrm_Playback.cpp       recording, playback, opening temperature files

#include "link/LinkStatus.h"
#include "pipeline/ColorMap.h"
#include "pipeline/PixelTypes.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPoint>
#include <QStyle>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QShortcut;
class TForm_BigView;
class QSlider;
class QTimer;
class QWidget;
class TMLX90640;
class TModuleSession;
class TPictureBox;
class TCursorTracker;
class TStatusPanels;
class TStringGrid;
class TAnalysis;
class TForm_Analysis;
class TLiveFeed;
class TDisplayOptionsPanel;
class TReadoutsPanel;
class TAnalysisController;
class TCommandSender;
class TPortPanel;
class TCameraParsPanel;
class TPhotoPanel;
class QImage;
struct TPictureValues;
struct TLinkRates;
class TZorvikTimer;
struct TMLX90640Published;
struct TMarkParams;
struct TMarkPoint;

class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    // The window shows `image` and talks to the module through `session`; both must
    // outlive it.
    TForm_Main(TModuleSession &session, TMLX90640 &image, QWidget *parent = nullptr);
    ~TForm_Main() override;

    TModuleSession &Session() { return fSession; }
    // What the window shows of the session: frames, news, module state, rates.
    TLiveFeed &Feed() { return *fFeed; }
    TMLX90640 &Image() { return fImage; }
    // Language of every user-visible text: 0 Chinese, any other value English. The
    // program keeps English for the whole run; the next resize applies a change to
    // the captions, messages follow it at once.
    int32_t GetLanguageNum() const { return LanguageNum; }
    void SetLanguageNum(int32_t languageNum);
    // The program's folder (followed by "/"), where snapshots go.
    QString GetApplicationPathStr() const { return ApplicationPathStr; }
    void SetApplicationPathStr(const QString &path) { ApplicationPathStr = path; }
    // Captions of btn_Connect while disconnected and while connected.
    QString GetConnectPortCaption() const;
    QString GetDisConnectPortCaption() const;
    // The last cursor position over the picture, in picture pixels.
    QPoint GetMouseIndex_InImage1() const { return QPoint(MouseXIndex_InImage1, MouseYIndex_InImage1); }
    // Pictures shown since Timer2 last took the rate.
    int32_t GetpicUpdateRate() const { return picUpdateRate; }
    // The periodic timer thread; created disabled by FormCreate.
    TZorvikTimer *GetmyTimer() const { return myTimer; }
    // The published frame whose picture Image1 shows; nullptr before the first one.
    std::shared_ptr<const TMLX90640Published> GetShownFrame() const { return fShownFrame; }
    // The regions, trend, isotherm and alarm of the picture, and their window (nullptr
    // until btn_Analysis first opens it).
    TAnalysis &Analysis();
    TForm_Analysis *AnalysisWindow() const;

    // ---- Start-up and layout
    void FormCreate(QObject *Sender);
    void FormResize(QObject *Sender);
    // Opens maximised on a screen at most 1500 pixels wide, else centred at 1500 x 760.
    void PlaceOnScreen(const QRect &screenGeometry, const QRect &availableGeometry);

    // ---- Bilingual captions
    void UpdateLanguageShow(int32_t lanNum);
    // The title for a language: head, version, middle and build time of the program file.
    QString BuildTitle(int32_t lanNum) const;

    // ---- Colour legend and data grid
    void DrawColorLegend();
    void InitGrid();
    void DatasUpdateToGrid();
    void StringGrid1DrawCell(QPainter *Canvas, int ACol, int ARow, const QRect &Rect, QStyle::State State);

    // ---- Live view. Timer1Timer and Timer2Timer run one tick of the live feed and
    // take its rates now (the feed's timers run them while the session is active).
    void Timer1Timer(QObject *Sender);
    void DoTimer(QObject *Sender);
    void UpdateTargetImg();
    bool MouseIsInImage1();
    // A refresh with the newest picture, taken from the feed (which clears the image
    // object's flags): the picture copy (with the hidden effects when `withEffects`),
    // grid, legend, readouts and markers, and picUpdateRate counted. Run by
    // TThreadUpdatePic.
    void UpdatePicture(bool withEffects);

    // ---- Analysis: the picture shown again (the frame on screen with its markers,
    // isotherm and regions as they are now), after a region or a setting changed.
    void RedrawPicture();
    void btn_AnalysisClick(QObject *Sender);

    // ---- The big view (mainwindow/MainFrm_BigView.cpp): btn_BigView opens it; it
    // shows each picture as this window does. nullptr until first opened.
    void btn_BigViewClick(QObject *Sender);
    // "Export…" (mainwindow/MainFrm_Export.cpp): the open recording or the frame on
    // screen to an open format, through the export dialog.
    void btn_ExportClick(QObject *Sender);
    TForm_BigView *BigView() const { return fBigView; }

    // ---- Snapshots
    void Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName);

    // ---- Module status
    // The module's system-parameter block into the device-parameter controls.
    void UpdateSysParsShow(const TUINT16s &pars);

    // ---- Handlers of the controls, timers and the session, connected in MainFrm_Wiring.cpp.
    void Image1MouseEnter(QObject *Sender);
    void Image1MouseLeave(QObject *Sender);
    void Image1DblClick(QObject *Sender);
    void chk_HideMaignInterClick(QObject *Sender);
    void chk_SluggClick(QObject *Sender);
    void Timer2Timer(QObject *Sender);

    // ---- Recording and playback (playback/MainFrm_Playback.cpp).
    void btn_RecordClick(QObject *Sender);
    void btn_OpenCaptureClick(QObject *Sender);
    void btn_PlayPauseClick(QObject *Sender);
    void cbb_PlaySpeedChange(QObject *Sender);
    void sld_PlaybackChange(QObject *Sender);
    // Paused: plays on until the next picture is shown (the right-arrow key).
    void StepPlaybackFrame();
    // Opens `path` as btn_OpenCapture does once a file is chosen: a temperature file
    // (".txt" without the capture magic) is shown, anything else is played as a
    // recording. False, with the error shown, when it could not be opened.
    bool OpenFile(const QString &path);
    bool PlayRecording(const QString &path);
    bool ShowTemperatureFile(const QString &path);
    // The temperature file on show (empty when none).
    QString GetShownTemperatureFile() const { return fStillFile; }
    // Who picks the file for btn_OpenCapture; by default a file dialog. Returning an
    // empty text cancels.
    void SetOpenFileChooser(std::function<QString()> chooser) { fChooseFile = std::move(chooser); }
    // Shows `text` in status panel 6 and keeps it there for `holdMs` milliseconds
    // (-1: until the next notice), over the readout notices of new pictures.
    void ShowNotice(const QString &text, int holdMs);

signals:
    // The module's commands are allowed (false while a recording plays); the device
    // panels follow.
    void ModuleCommandsAllowed(bool allowed);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Controls with their stored content (MainFrm_Build*.cpp).
    void CreateControls();
    void BuildPictureArea();
    void BuildHiddenColumn();
    void BuildRecordPlay();
    void BuildStatusBar();
    void BuildTimers();
    // Handler connections (MainFrm_Wiring.cpp).
    void ConnectDisplayHandlers();
    void ConnectLinkHandlers();
    void ConnectDevicePanels();
    void ConnectPlaybackHandlers();
    // The English captions, hints and items of the controls (MainFrm_Captions.cpp).
    void ApplyEnglishCaptions();
    // The scrolled surface follows the controls' extent.
    void UpdateScrollExtent();
    // What the live feed tells: a frame to show, the rates (the receive status and
    // the module's state go to the device panels).
    void ShowFrame(const std::shared_ptr<const TMLX90640Published> &frame, bool withEffects);
    void FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame);
    void FeedRates(const TLinkRates &rates);
    // Playback and recording: captions and enabled states that follow them.
    void ShowPlaybackState();
    void UpdateRecordInfo();
    void PlaybackPositionChanged();
    void PlaybackFinished();
    void RecordingFailed(const QString &why);
    // Ends the recording and says where it went.
    void FinishRecording();
    // Closes playback and the temperature file on show (a port is about to connect).
    void CloseOpenedFiles();
    // Disconnects a connected port as btn_Connect would (a file is about to play).
    void DisconnectForFile();
    // Shows the temperature file again (a display option changed).
    void RedrawTemperatureFile();
    bool NoticeHeld() const;
    // The frame's bitmap into Image1 (with the hidden effects when `withEffects`).
    void ShowFramePicture(const TMLX90640Published &frame, bool withEffects);
    // The target markers into Image1's picture.
    void PaintTargets(const TPixel &minPix, const TPixel &maxPix, const TPixel &centre,
                      const std::optional<TMarkPoint> &cursor, double cursorTemp, bool absolute,
                      const TMarkParams &params);
    // The analysis controller: built with the controls; its hooks on the picture and
    // its redraw request connected.
    void BuildAnalysis();
    void ConnectAnalysis();
    // Panel 6 after a frame was shown: `frameNotice` (the supply voltage's) unless a
    // lost link, an alarm or a held notice outranks it.
    void ShowFrameNotice(const QString &frameNotice);

    TModuleSession &fSession;
    TMLX90640 &fImage;

    // Window-wide state of the window itself.
    int32_t LanguageNum = 1;
    QString ApplicationPathStr;  // program folder + "/"
    int32_t picUpdateRate = 0;   // pictures shown in the current second
    int32_t MouseXIndex_InImage1 = 0;
    int32_t MouseYIndex_InImage1 = 0;
    TCursorTracker *fCursor = nullptr;  // the cursor as this window last saw it
    // Panel 6 keeps the lost-connection notice until the next connect: a frame that
    // was still being decoded when the line went must not replace it.
    bool fHoldConnectionLostNotice = false;
    // A notice that stays in panel 6 until its deadline.
    QString fHeldNotice;
    QDeadlineTimer fNoticeDeadline;
    // The temperature file on show; empty while frames come from a module or a recording.
    QString fStillFile;
    std::function<QString()> fChooseFile;

    // ---- Client area
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *ScrollBox1Content = nullptr;  // the scrolled surface holding the controls
    TStatusPanels *StatusBar1 = nullptr;

    // ---- Picture area
    TPictureBox *Image1 = nullptr;
    TPictureBox *img_ColorLegend = nullptr;
    std::array<QLabel *, 11> lbl_ColorLegend{};  // lbl_ColorLegend1 .. lbl_ColorLegend11
    TStringGrid *StringGrid1 = nullptr;
    QLabel *Panel1 = nullptr;
    QLabel *Panel2 = nullptr;
    QLabel *Panel3 = nullptr;
    QLabel *Panel4 = nullptr;

    // ---- The device panels: the port group (with btn_Connect2 and Timer3), the
    // device parameters, the photo column; the send path they share.
    TCommandSender *fCommands = nullptr;
    TPortPanel *fPort = nullptr;
    TCameraParsPanel *fCameraPars = nullptr;
    TPhotoPanel *fPhoto = nullptr;

    // ---- Group grp_CalcAndShow: the display options panel
    TDisplayOptionsPanel *fDisplay = nullptr;

    // ---- Group grp_RTDatas: the readouts panel; the analysis button below it
    TReadoutsPanel *fReadouts = nullptr;

    // ---- Group grp_RecordPlay
    QGroupBox *grp_RecordPlay = nullptr;
    QPushButton *btn_Record = nullptr;
    QLabel *lbl_RecordInfo = nullptr;
    QPushButton *btn_OpenCapture = nullptr;
    QPushButton *btn_PlayPause = nullptr;
    QComboBox *cbb_PlaySpeed = nullptr;
    QSlider *sld_Playback = nullptr;
    QLabel *lbl_PlayPosition = nullptr;
    QShortcut *fStepShortcut = nullptr;  // the right-arrow key while paused
    QShortcut *fPlayShortcut = nullptr;  // Space while a recording is open

    // ---- The big view and the keys (mainwindow/MainFrm_BigView.cpp)
    QPushButton *btn_BigView = nullptr;
    QPushButton *btn_Export = nullptr;
    TForm_BigView *fBigView = nullptr;
    QString fBigViewReadouts;  // the readouts' line of the picture on screen
    void BuildBigViewAndKeys();
    // The picture on screen, the legend and `readouts` into the big view, when it shows.
    void ShowInBigView(const QString &readouts);
    bool BigViewShows() const;

    // ---- Hidden option column
    QCheckBox *chk_Sharpen = nullptr;
    QCheckBox *chk_Blur = nullptr;
    QCheckBox *chk_Negative = nullptr;
    QCheckBox *chk_Exposure = nullptr;
    QCheckBox *chk_HideMaignInter = nullptr;
    QCheckBox *chk_DouFrameUpdate = nullptr;
    QCheckBox *chk_Slugg = nullptr;

    // ---- UI-thread timers
    TLiveFeed *fFeed = nullptr;
    QTimer *Timer1 = nullptr;  // 5 ms, live view (the feed's)
    QTimer *Timer2 = nullptr;  // 1000 ms, rates (the feed's)

    // The 32 x 24 grid the data grid paints: that of the frame whose texts it holds,
    // or the object's initial grid before the first frame.
    std::shared_ptr<const TPixels> fGridPixels;
    // The frame on screen: readouts, markers and snapshot temperatures come from it.
    std::shared_ptr<const TMLX90640Published> fShownFrame;
    TZorvikTimer *myTimer = nullptr;
    TAnalysisController *fAnalysisCtl = nullptr;
    // The picture's hooks: a frame was shown; drawn under and over the markers; the
    // alarm's notice (set by ConnectAnalysis).
    std::function<void(const TMLX90640Published &)> fOnFrameShown;
    std::function<void(QImage &, const TPictureValues &)> fPaintUnderMarkers;
    std::function<void(QImage &, bool)> fPaintOverMarkers;
    std::function<std::optional<QString>()> fAlarmNotice;
    bool fPlacedAfterShow = false;
    // The colours the legend bar shows, so a refresh with the same ones skips it.
    bool fLegendDrawn = false;
    TColorTable fLegendColors;
};
