#pragma once
// The program's single window, Form_Main.
//
// The window owns its controls, or the panels that own them (each control carries
// its name as objectName, which is how tests find them), the read-parameters timer
// Timer3 and the periodic timer thread myTimer. It shows what the live feed tells
// (Timer1 and Timer2 are the feed's) and talks to the module through the session;
// it owns neither.
//
// Panels so far (each builds its controls at their stored place, connects them in
// its constructor and talks outward by signals):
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
//   mainwindow/MainFrm_Notices.cpp      status panel 6: which notice shows
//   mainwindow/MainFrm_Analysis.cpp     the analysis controller and the picture's hooks
//   device/MainFrm_Connect.cpp          connecting, disconnecting, the lost link
//   device/MainFrm_ConnectStatus.cpp    Timer2's rates, Timer3, the read time-out, UpdateSysParsShow
//   device/MainFrm_Commands.cpp         CommSendStr, the read-parameters action, device parameters
//   device/MainFrm_CommandsPhoto.cpp    the module's photo store and the photo number box
//   liveview/MainFrm_LiveView.cpp       what the live feed tells the module's controls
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
class QLineEdit;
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
class TShapeCircle;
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
    // program keeps English for the whole run; the next resize applies a change.
    int32_t GetLanguageNum() const { return LanguageNum; }
    void SetLanguageNum(int32_t languageNum) { LanguageNum = languageNum; }
    // The program's folder (followed by "/"), where snapshots go.
    QString GetApplicationPathStr() const { return ApplicationPathStr; }
    void SetApplicationPathStr(const QString &path);
    // Captions of btn_Connect while disconnected and while connected.
    QString GetConnectPortCaption() const { return ConnectPortCaption; }
    QString GetDisConnectPortCaption() const { return DisConnectPortCaption; }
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

    // ---- Commands: the one send path.
    void CommSendStr(const QString &str);
    void CommSendStr(const std::string &str) { CommSendStr(QString::fromStdString(str)); }
    void CommSendBytes(const uint8_t *bytes, int32_t count);

    // ---- Module status
    // The module's system-parameter block into the device-parameter controls.
    void UpdateSysParsShow(const TUINT16s &pars);

    // ---- Handlers of the controls, timers and the session, connected in MainFrm_Wiring.cpp.
    void btn_GetCalibInfoClick(QObject *Sender);
    void btn_ReadOnePhotoClick(QObject *Sender);
    void btn_SaveOnePhotoClick(QObject *Sender);
    void btn_ReadLastPhotoClick(QObject *Sender);
    void btn_ReadPrivPhotoClick(QObject *Sender);
    void btn_ReadNextPhotoClick(QObject *Sender);
    void btn_ClearAllPhotoClick(QObject *Sender);
    void btn_RebootClick(QObject *Sender);
    void btn_SetParsDefClick(QObject *Sender);
    void btn_SetDTClick(QObject *Sender);
    void btn_SendCmdClick(QObject *Sender);
    void cbb_ADCResolutionChange(QObject *Sender);
    void cbb_ArrangeModeChange(QObject *Sender);
    void cbb_OutBaudChange(QObject *Sender);
    void cbb_OutPortNumChange(QObject *Sender);
    void cbb_RefreshRateChange(QObject *Sender);
    void chk_AutoSendClick(QObject *Sender);
    void chk_FrmHalfClick(QObject *Sender);
    void chk_LedENClick(QObject *Sender);
    void edt_DelayMsChange(QObject *Sender);
    void edt_CurrentPhotoNumChange(QObject *Sender);
    void btn_ConnectClick(QObject *Sender);
    void btn_Connect2Click(QObject *Sender);
    void Timer2Timer(QObject *Sender);
    void Timer3Timer(QObject *Sender);
    void edt_ComTimeoutChange(QObject *Sender);
    // The session reports that Comm1's / nrComm1's device went away.
    void Comm1LinkLost();
    void nrComm1LinkLost();

    // ---- Record and play: the panel's (playback/RecordPlayPanel.h), forwarded.
    bool PlayRecording(const QString &path);
    bool ShowTemperatureFile(const QString &path);
    QString GetShownTemperatureFile() const;
    void SetOpenFileChooser(std::function<QString()> chooser);
    // Shows `text` in status panel 6 and keeps it there for `holdMs` milliseconds
    // (-1: until the next notice), over the readout notices of new pictures.
    void ShowNotice(const QString &text, int holdMs);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Controls with their stored content (MainFrm_Build*.cpp).
    void CreateControls();
    void BuildComSet();
    void BuildCameraPars();
    void BuildPhotoColumn();
    void BuildStatusBar();
    void BuildTimers();
    // Handler connections (MainFrm_Wiring.cpp).
    void ConnectDisplayHandlers();
    void ConnectLinkHandlers();
    void ConnectRecordPlay();
    // The English captions, hints and items of the controls (MainFrm_Captions.cpp).
    void ApplyEnglishCaptions();
    // The scrolled surface follows the controls' extent.
    void UpdateScrollExtent();
    // Sends a device parameter unless the read-parameters protection is up; a list's
    // value only when its text is one of its items.
    void SendDeviceParameter(int parameter, int64_t value);
    void SendDeviceListItem(int parameter, QComboBox *list);
    // What the live feed tells: a frame to show, the receive status, the module's
    // state (which enables the device and photo controls), the rates.
    void FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame);
    void FeedModuleState(bool parametersReceived, bool calibrationReceived);
    void FeedRates(const TLinkRates &rates);
    void ShowReceiveStatus(const TLinkStatus &status);
    void ShowModuleLabels(const TLinkStatus &status);
    // The count of saved photos has been shown anew: the photo number box settles on
    // it (once the photo controls are enabled).
    void SavedPhotoNumShown();
    // The device-parameter controls (enabled once the module reported its parameters)
    // and the photo controls (enabled once it sent its calibration).
    std::vector<QWidget *> DeviceParameterControls() const;
    std::vector<QWidget *> PhotoControls() const;
    // Record and play, forwarded: the recording's info line (once a second while
    // recording); playback and the temperature file on show close (a port is about to
    // connect).
    void UpdateRecordInfo();
    void CloseOpenedFiles();
    // Disconnects a connected port as btn_Connect would (a file is about to play).
    void DisconnectForFile();
    // Module commands off while a recording is open; the command buttons back when it
    // closes (the module's other controls come back as it reports).
    void AllowModuleCommands(bool allowed);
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
    QString ConnectPortCaption;         // btn_Connect while disconnected
    QString DisConnectPortCaption;      // btn_Connect while connected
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

    // ---- Group grp_COMSet
    QGroupBox *grp_COMSet = nullptr;
    QLabel *lbl_ComPort_Text = nullptr;
    QComboBox *cbb_Port = nullptr;
    QLabel *lbl_Baud_Text = nullptr;
    QComboBox *cbb_Baud = nullptr;
    QLineEdit *edt_ComTimeout = nullptr;
    TShapeCircle *shp_led = nullptr;
    QLabel *Label64 = nullptr;
    TShapeCircle *shp_TX = nullptr;
    QLabel *Label65 = nullptr;
    TShapeCircle *shp_RX = nullptr;
    QPushButton *btn_Connect = nullptr;
    QPushButton *btn_GetCalibInfo = nullptr;
    QLineEdit *edt_Tx = nullptr;
    QPushButton *btn_SendCmd = nullptr;
    QPushButton *btn_Connect2 = nullptr;  // in ScrollBox1, hidden

    // ---- Group grp_CameraPars
    QGroupBox *grp_CameraPars = nullptr;
    QLabel *lbl_ADCResolution_Text = nullptr;
    QComboBox *cbb_ADCResolution = nullptr;
    QLabel *lbl_RefreshRate_Text = nullptr;
    QComboBox *cbb_RefreshRate = nullptr;
    QLabel *lbl_ArrangeMode_Text = nullptr;
    QComboBox *cbb_ArrangeMode = nullptr;
    QCheckBox *chk_AutoSend = nullptr;
    QComboBox *cbb_OutPortNum = nullptr;
    QLabel *lbl_DelayMs_Text = nullptr;
    QLineEdit *edt_DelayMs = nullptr;
    QComboBox *cbb_OutBaud = nullptr;
    QCheckBox *chk_LedEN = nullptr;
    QCheckBox *chk_FrmHalf = nullptr;
    QLabel *lbl_Cell = nullptr;
    QLabel *lbl_RTC = nullptr;
    QLabel *lbl_SavedPhotoNum_Caption = nullptr;
    QLabel *lbl_SavedPhotoNum = nullptr;
    QLabel *Label9 = nullptr;

    // ---- Photo column
    QPushButton *btn_SaveOnePhoto = nullptr;
    QPushButton *btn_ReadLastPhoto = nullptr;
    QLineEdit *edt_CurrentPhotoNum = nullptr;
    QPushButton *btn_ReadOnePhoto = nullptr;
    QLabel *lbl_CurrentPhotoDate = nullptr;
    QLabel *lbl_CurrentPhotoTime = nullptr;
    QPushButton *btn_ReadPrivPhoto = nullptr;
    QPushButton *btn_ReadNextPhoto = nullptr;
    QPushButton *btn_ClearAllPhoto = nullptr;
    QPushButton *btn_Reboot = nullptr;
    QPushButton *btn_SetParsDef = nullptr;
    QPushButton *btn_SetDT = nullptr;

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
    QTimer *Timer3 = nullptr;  // 100 ms, stopped; read parameters after connecting

    TZorvikTimer *myTimer = nullptr;
    TAnalysisController *fAnalysisCtl = nullptr;
    // The alarm's notice (set by ConnectAnalysis).
    std::function<std::optional<QString>()> fAlarmNotice;
    bool fPlacedAfterShow = false;
};
