#pragma once
// The program's single window, Form_Main: the switchboard of its panels. It builds
// them in the stored order (each builds its controls at their stored place, connects
// them in its constructor and talks outward by signals), wires one role to another
// (MainFrm_Wiring.cpp, the only place that does), owns the status bar and which notice
// shows (MainFrm_Notices.cpp), has each panel apply its texts (MainFrm_Captions.cpp)
// and places the window (MainFrm.cpp). It shows what the live feed tells and talks to
// the module through the session; it owns neither. The handler names tests and the
// program's entry use are kept as one-line forwarders (MainFrm_Forwarders.cpp).
//
// Panels: device/PortPanel, device/CameraParsPanel, device/PhotoPanel,
// liveview/PictureArea, liveview/DisplayOptionsPanel, liveview/ReadoutsPanel,
// liveview/HiddenOptionsPanel, playback/RecordPlayPanel, analysis/AnalysisController,
// bigview/BigViewController, export/ExportController, visible/VisiblePanel and its
// VisibleController.

#include "link/LinkStatus.h"
#include "pipeline/PixelTypes.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QShortcut;
class TForm_BigView;
class TBigViewController;
class TExportController;
class QTimer;
class QWidget;
class TMLX90640;
class TModuleSession;
class TCursorTracker;
class TStatusPanels;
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
class TVisiblePanel;
class TVisibleController;
struct TLinkRates;
class TZorvikTimer;
struct TMLX90640Published;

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
    // The picture area: where a visible camera's image is handed in (SetVisibleLayer).
    TPictureArea &PictureArea() const { return *fPicture; }
    // The visible camera's controller (its source, layer and alignment).
    TVisibleController &Visible() const { return *fVisible; }

    void FormCreate(QObject *Sender);
    void FormResize(QObject *Sender);
    // Opens maximised on a screen at most 1500 pixels wide, else centred at 1500 x 760.
    void PlaceOnScreen(const QRect &screenGeometry, const QRect &availableGeometry);
    void UpdateLanguageShow(int32_t lanNum);
    // The title for a language: head, version, middle and build time of the program file.
    QString BuildTitle(int32_t lanNum) const;

    // Forwarded to the panels that own them (MainFrm_Forwarders.cpp). Timer1Timer and
    // Timer2Timer run one tick of the live feed and take its rates now (the feed's
    // timers run them while the session is active); UpdatePicture refreshes with the
    // feed's newest picture; BigView is nullptr until the big view first opens.
    void Timer1Timer(QObject *Sender);
    void Timer2Timer(QObject *Sender);
    void DoTimer(QObject *Sender);
    void UpdatePicture(bool withEffects);
    bool MouseIsInImage1();
    void DrawColorLegend();
    void DatasUpdateToGrid();
    void Snapscreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QString &FileName);
    void btn_AnalysisClick(QObject *Sender);
    TForm_BigView *BigView() const;
    void UpdateSysParsShow(const TUINT16s &pars);
    bool PlayRecording(const QString &path);
    bool ShowTemperatureFile(const QString &path);
    QString GetShownTemperatureFile() const;
    void SetOpenFileChooser(std::function<QString()> chooser);
    // Shows `text` in status panel 6 and keeps it there for `holdMs` milliseconds
    // (-1: until the next notice), over the readout notices of new pictures; for its
    // first FreshNoticeMs (at most its hold) over an alarm's notice too: the outcome
    // of what the user just did is seen. Only a lost link outranks it.
    void ShowNotice(const QString &text, int holdMs);
    static constexpr int FreshNoticeMs = 4000;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    // The wiring between the roles (MainFrm_Wiring.cpp); the export button, the big view's
    // button and the window's keys (MainFrm_Keys.cpp).
    void ConnectDisplayHandlers();
    void ConnectLinkHandlers();
    void ConnectRecordPlay();
    void ConnectDevicePanels();
    void ConnectAnalysis();
    void ConnectPictureArea();
    void ConnectVisible();
    void BuildBigViewAndKeys();
    void UpdateScrollExtent();
    // The status bar: panel 5's rates, and panel 6 after a frame was shown: `frameNotice`
    // (the supply voltage's) unless a lost link, a fresh notice, an alarm or a held
    // notice outranks it.
    void FeedRates(const TLinkRates &rates);
    bool NoticeHeld() const;
    // A fresh notice's time is up: an alarm's notice returns.
    void FreshNoticeEnded();
    void ShowFrameNotice(const QString &frameNotice);

    TModuleSession &fSession;
    TMLX90640 &fImage;
    int32_t LanguageNum = 1;
    QString ApplicationPathStr;  // program folder + "/"
    int32_t picUpdateRate = 0;   // pictures shown in the current second
    bool fPlacedAfterShow = false;
    // Panel 6 keeps the lost-connection notice until the next connect (a frame still
    // being decoded when the line went must not replace it), and a held notice until
    // its deadline.
    bool fHoldConnectionLostNotice = false;
    QString fHeldNotice;
    QDeadlineTimer fNoticeDeadline;
    QDeadlineTimer fFreshNoticeDeadline;  // the held notice outranks an alarm's until then
    QTimer *fFreshNoticeTimer = nullptr;
    std::function<std::optional<QString>()> fAlarmNotice;  // the analysis's

    QScrollArea *ScrollBox1 = nullptr;
    QWidget *ScrollBox1Content = nullptr;  // the scrolled surface holding the controls
    TStatusPanels *StatusBar1 = nullptr;
    TCursorTracker *fCursor = nullptr;  // the cursor as this window last saw it
    TLiveFeed *fFeed = nullptr;
    QTimer *Timer1 = nullptr;  // 5 ms, live view (the feed's)
    QTimer *Timer2 = nullptr;  // 1000 ms, rates (the feed's)
    TZorvikTimer *myTimer = nullptr;
    QShortcut *fRecordKey = nullptr;  // Ctrl+R and Ctrl+O: the record-and-play panel's
    QShortcut *fOpenKey = nullptr;

    // The panels, in the order they are built.
    TCommandSender *fCommands = nullptr;  // the device panels' one send path
    TPortPanel *fPort = nullptr;
    TCameraParsPanel *fCameraPars = nullptr;
    TPhotoPanel *fPhoto = nullptr;
    TPictureArea *fPicture = nullptr;
    TDisplayOptionsPanel *fDisplay = nullptr;
    TReadoutsPanel *fReadouts = nullptr;
    TRecordPlayPanel *fRecordPlay = nullptr;
    TAnalysisController *fAnalysisCtl = nullptr;
    TExportController *fExport = nullptr;
    TBigViewController *fBigViewCtl = nullptr;
    THiddenOptionsPanel *fHidden = nullptr;
    TVisiblePanel *fVisiblePanel = nullptr;
    TVisibleController *fVisible = nullptr;
};
