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
//   liveview/PictureArea            picture, legend, data grid, edge panels, markers, snapshots
//   liveview/HiddenOptionsPanel     the hidden option column (effects, edge panels, smoothing)
//   analysis/AnalysisController     btn_Analysis, the regions' gestures, overlays, the analysis window
//   playback/RecordPlayPanel        grp_RecordPlay, recording, playback and temperature files, Space
//                                   and the right-arrow key
//
// Source files:
//   mainwindow/MainFrm.cpp              construction, FormCreate, FormResize, lifetime
//   mainwindow/MainFrm_Build*.cpp       the controls not yet in a panel, with their stored content
//   mainwindow/MainFrm_Wiring.cpp       handler connections and the wiring between the roles
//   mainwindow/MainFrm_Captions.cpp     UpdateLanguageShow and the title
//   mainwindow/MainFrm_Notices.cpp      status panel 5 (Timer2's rates) and 6: which notice shows
//   mainwindow/MainFrm_Forwarders.cpp   the members tests call, forwarded to their panels
//   mainwindow/MainFrm_Analysis.cpp     the analysis controller and the picture's hooks
//   mainwindow/MainFrm_Forwarders.cpp   the handler names kept on the form, forwarded to panels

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
class TBigViewController;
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
class THiddenOptionsPanel;
class TPictureArea;
class TReadoutsPanel;
class TAnalysisController;
class TRecordPlayPanel;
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
    void SetApplicationPathStr(const QString &path);
    // Captions of btn_Connect while disconnected and while connected.
    QString GetConnectPortCaption() const;
    QString GetDisConnectPortCaption() const;
    // The last cursor position over the picture, in picture pixels.
    QPoint GetMouseIndex_InImage1() const;
    // Pictures shown since Timer2 last took the rate.
    int32_t GetpicUpdateRate() const { return picUpdateRate; }
    // The periodic timer thread; created disabled by FormCreate.
    TZorvikTimer *GetmyTimer() const { return myTimer; }
    // The published frame whose picture Image1 shows; nullptr before the first one.
    std::shared_ptr<const TMLX90640Published> GetShownFrame() const;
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

    // ---- Colour legend and data grid (the picture area's)
    void DrawColorLegend();
    void DatasUpdateToGrid();

    // ---- Live view. Timer1Timer and Timer2Timer run one tick of the live feed and
    // take its rates now (the feed's timers run them while the session is active).
    void Timer1Timer(QObject *Sender);
    void DoTimer(QObject *Sender);
    bool MouseIsInImage1();
    // A refresh with the newest picture, taken from the feed (which clears the image
    // object's flags): the picture copy (with the hidden effects when `withEffects`),
    // grid, legend, readouts and markers, and picUpdateRate counted.
    void UpdatePicture(bool withEffects);
    void btn_AnalysisClick(QObject *Sender);

    // ---- The big view (mainwindow/MainFrm_BigView.cpp): btn_BigView opens it; it
    // shows each picture as this window does. nullptr until first opened.
    // "Export…" (mainwindow/MainFrm_Export.cpp): the open recording or the frame on
    // screen to an open format, through the export dialog.
    void btn_ExportClick(QObject *Sender);
    TForm_BigView *BigView() const;

    // ---- Snapshots (the picture area's)
    void Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName);

    // ---- Module status
    // The module's system-parameter block into the device-parameter controls.
    void UpdateSysParsShow(const TUINT16s &pars);

    // ---- Handlers of the controls, timers and the session, connected in MainFrm_Wiring.cpp.
    void Timer2Timer(QObject *Sender);

    // ---- Record and play: the panel's (playback/RecordPlayPanel.h), forwarded.
    bool PlayRecording(const QString &path);
    bool ShowTemperatureFile(const QString &path);
    QString GetShownTemperatureFile() const;
    void SetOpenFileChooser(std::function<QString()> chooser);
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
    void BuildStatusBar();
    void BuildTimers();
    // Handler connections (MainFrm_Wiring.cpp).
    void ConnectDisplayHandlers();
    void ConnectLinkHandlers();
    void ConnectRecordPlay();
    void ConnectDevicePanels();
    // The scrolled surface follows the controls' extent.
    void UpdateScrollExtent();
    void FeedRates(const TLinkRates &rates);
    bool NoticeHeld() const;
    // The analysis controller: built with the controls; its hooks on the picture and
    // its redraw request connected.
    void BuildAnalysis();
    void ConnectAnalysis();
    // The picture area's news to the readouts, the notices, the rates and the big view.
    void ConnectPictureArea();
    // Panel 6 after a frame was shown: `frameNotice` (the supply voltage's) unless a
    // lost link, an alarm or a held notice outranks it.
    void ShowFrameNotice(const QString &frameNotice);

    TModuleSession &fSession;
    TMLX90640 &fImage;

    // Window-wide state of the window itself.
    int32_t LanguageNum = 1;
    QString ApplicationPathStr;         // program folder + "/"
    int32_t picUpdateRate = 0;          // pictures shown in the current second
    TCursorTracker *fCursor = nullptr;  // the cursor as this window last saw it
    // Panel 6 keeps the lost-connection notice until the next connect: a frame that
    // was still being decoded when the line went must not replace it.
    bool fHoldConnectionLostNotice = false;
    // A notice that stays in panel 6 until its deadline.
    QString fHeldNotice;
    QDeadlineTimer fNoticeDeadline;

    // ---- Client area
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *ScrollBox1Content = nullptr;  // the scrolled surface holding the controls
    TStatusPanels *StatusBar1 = nullptr;

    // ---- Picture area: picture, legend, data grid, edge panels, markers, snapshots;
    // and the hidden option column
    TPictureArea *fPicture = nullptr;
    THiddenOptionsPanel *fHidden = nullptr;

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

    // ---- Group grp_RecordPlay: the record-and-play panel; the window's Ctrl+R and
    // Ctrl+O run its handlers
    TRecordPlayPanel *fRecordPlay = nullptr;
    QShortcut *fRecordKey = nullptr;
    QShortcut *fOpenKey = nullptr;

    // ---- The big view and the keys (mainwindow/MainFrm_BigView.cpp)
    QPushButton *btn_Export = nullptr;
    TBigViewController *fBigViewCtl = nullptr;
    void BuildBigViewAndKeys();

    // ---- UI-thread timers
    TLiveFeed *fFeed = nullptr;
    QTimer *Timer1 = nullptr;  // 5 ms, live view (the feed's)
    QTimer *Timer2 = nullptr;  // 1000 ms, rates (the feed's)

    TZorvikTimer *myTimer = nullptr;
    TAnalysisController *fAnalysisCtl = nullptr;
    // The alarm's notice (set by ConnectAnalysis).
    std::function<std::optional<QString>()> fAlarmNotice;
    bool fPlacedAfterShow = false;
};
