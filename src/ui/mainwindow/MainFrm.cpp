// The main window: construction, FormCreate, FormResize and lifetime.

#include "ui/mainwindow/MainFrm.h"

#include "compose/Fonts.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "timing/utTimer.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/CommandSender.h"
#include "ui/device/PhotoPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/liveview/HiddenOptionsPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/mainwindow/WindowPlacement.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/Priority.h"
#include "ui/visible/VisibleController.h"
#include "ui/visible/VisiblePanel.h"
#include "ui/widgets/AutoSizeLabels.h"
#include "ui/widgets/CursorTracker.h"
#include "ui/widgets/StatusPanels.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

namespace {

constexpr int kOuterWidth = 1500;
constexpr int kOuterHeight = 760;

}  // namespace

TForm_Main::TForm_Main(TModuleSession &session, TMLX90640 &image, QWidget *parent)
    : QMainWindow(parent), fSession(session), fImage(image) {
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Vantrel-MLX90640演示程序"));
    setFont(WindowFont(15));

    CreateControls();
    ConnectDisplayHandlers();
    ConnectLinkHandlers();
    ConnectDevicePanels();
    ConnectRecordPlay();
    ConnectVisible();
    FormCreate(this);
    // The tick's first run, as at start before: an idle session keeps the feed's
    // timers stopped, and what the image object and the intake hold is shown now.
    fFeed->Tick();
    // Panel 5 shows the rates a second after start, as it always has: once, when no
    // port opened meanwhile (then the feed's own timer reports them).
    QTimer::singleShot(Timer2IntervalMs, this, Guarded(this, [this] {
                           if (!fFeed->Running())
                               fFeed->ReportRates();
                       }));
}

TForm_Main::~TForm_Main() {
    // The feed goes first: nothing it tells may reach a window being destroyed.
    delete fFeed;
    fFeed = nullptr;
    // The camera's thread stops (and a track being written closes) before the picture
    // area it draws into goes; nothing it says then reaches this window.
    disconnect(fVisible, nullptr, this, nullptr);
    delete fVisible;
    fVisible = nullptr;
    Timer1 = Timer2 = nullptr;
    delete myTimer;
    myTimer = nullptr;
    // The session outlives the window: its signals must not reach a window being
    // destroyed.
    disconnect(&fSession, nullptr, this, nullptr);
}

void TForm_Main::CreateControls() {
    ScrollBox1 = NewScrollBox(this);
    ScrollBox1Content = NewScrollSurface();
    setCentralWidget(ScrollBox1);
    // The live feed and the cursor first: the picture area shows what they tell.
    fFeed = new TLiveFeed(fSession, fImage, this);
    fCursor = new TCursorTracker(this);

    fCommands = new TCommandSender(fSession, this);
    fPort = new TPortPanel(ScrollBox1Content, fSession, *fCommands, this);
    fCameraPars = new TCameraParsPanel(ScrollBox1Content, fSession, *fCommands, this);
    fPhoto = new TPhotoPanel(ScrollBox1Content, fSession, *fCommands, this);
    fPicture = new TPictureArea(ScrollBox1Content, *fFeed, fImage, *fCursor, this);
    fDisplay = new TDisplayOptionsPanel(ScrollBox1Content, fImage, this);
    fReadouts = new TReadoutsPanel(ScrollBox1Content, this);
    fRecordPlay = new TRecordPlayPanel(
        ScrollBox1Content, fSession, fImage, [this] { return ApplicationPathStr; }, this);
    fAnalysisCtl = new TAnalysisController(
        ScrollBox1Content, fPicture->Picture(), this, [p = fPicture] { return p->ShownFrame(); },
        [this] { return LanguageNum; }, this);
    fAnalysisCtl->SetSensorSources(&fImage, [this] { return fSession.Intake().Status().FailedChecks; });
    BuildBigViewAndKeys();
    fHidden = new THiddenOptionsPanel(ScrollBox1Content, fImage, this);
    fVisiblePanel = new TVisiblePanel(ScrollBox1Content, this);
    // The alignments belong to the module at the port shown.
    fVisible = new TVisibleController(
        *fVisiblePanel, *fPicture, ScrollBox1Content,
        [box = ScrollBox1Content->findChild<QComboBox *>(QStringLiteral("cbb_Port"))] {
            return box ? box->currentText().trimmed() : QString();
        },
        this);
    StatusBar1 = NewStoredStatusBar(this, font());
    setStatusBar(StatusBar1);
    // Timer1 (5 ms) and Timer2 (1 s) are the live feed's: they run while a port is open
    // or a recording is open for playback. (Timer3 is the port panel's.)
    Timer1 = fFeed->TickTimer();
    Timer2 = fFeed->RatesTimer();

    ScrollBox1->setWidget(ScrollBox1Content);
    UpdateScrollExtent();
}

void TForm_Main::FormCreate(QObject *) {
    // 1. Above-normal priority, as far as the system permits.
    RaiseProcessPriority();
    // 2. The program's folder.
    SetApplicationPathStr(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    // 3. The data grid.
    fPicture->InitGrid();
    // 4. The window's display defaults into the sensor image object.
    fDisplay->ApplyStartDefaults();
    // 5. The legend shows 0.0 to 35.0 in the default palette before any frame.
    fPicture->DrawColorLegend();
    // 6. "伪彩2" without running the list's handler.
    fDisplay->SelectStartPalette();
    // 7. Size and place.
    resize(kOuterWidth, kOuterHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        PlaceOnScreen(screen->geometry(), screen->availableGeometry());
    // 8. Rates: the feed counts them afresh whenever it starts.
    picUpdateRate = 0;
    // 9. The periodic timer thread, left disabled: the live view runs from Timer1.
    myTimer = new TZorvikTimer(this);
    myTimer->setObjectName(QStringLiteral("myTimer"));
    myTimer->SetTimeInterval(10);
    myTimer->SetOnTimerDo(
        [this, tick = Guarded(this, [this] { fPicture->DoTimer(myTimer); })](TZorvikTimer *) { tick(); });
    myTimer->SetEnable(false);
    // 10. The half-frame merge buffer is the intake's, sized when it was made.
    // (The port panel filled the port list with the machine's devices when it was made.)
}

void TForm_Main::PlaceOnScreen(const QRect &screenGeometry, const QRect &availableGeometry) {
    PlaceWindow(this, QSize(kOuterWidth, kOuterHeight), screenGeometry, availableGeometry);
}

void TForm_Main::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (fPlacedAfterShow)
        return;
    fPlacedAfterShow = true;
    // The outer size (frame included) 1500 x 760 once the frame is known.
    QTimer::singleShot(0, this,
                       Guarded(this, [this] { CorrectForFrame(this, QSize(kOuterWidth, kOuterHeight)); }));
}

void TForm_Main::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    Guarded(this, [this] { FormResize(this); })();
}

void TForm_Main::FormResize(QObject *) {
    UpdateLanguageShow(LanguageNum);
    fPicture->Layout();

    // Captions may have changed length: labels follow their texts.
    AdjustAutoSizeLabels(ScrollBox1Content);
    for (QGroupBox *group : {fPort->Group(), fCameraPars->Group(), fDisplay->Group(), fReadouts->Group(),
                             fRecordPlay->Group(), fVisiblePanel->Group()})
        AdjustAutoSizeLabels(group);
    UpdateScrollExtent();
}

void TForm_Main::UpdateScrollExtent() {
    FitSurfaceToChildren(ScrollBox1Content);
}
