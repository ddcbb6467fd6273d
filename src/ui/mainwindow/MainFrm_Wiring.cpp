// The form's handler connections and the wiring between the panels. Each goes
// through Guarded(), the program-wide error handler (ui/widgets/HandlerWiring.h):
// an error a handler raises is shown in a dialog and the program continues.

#include "pipeline/MLX90640.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/analysis/AnalysisController.h"
#include "ui/bigview/BigViewController.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PhotoPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/export/ExportController.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/liveview/HiddenOptionsPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/visible/VisibleController.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QShortcut>
#include <QTimer>

void TForm_Main::ConnectDisplayHandlers() {
    // The display options: the hidden scale list sizes the picture; the hidden
    // double-frame box runs the automatic range's handler as well. (A temperature file
    // on show is drawn again with an option changed: ConnectRecordPlay.)
    connect(fDisplay, &TDisplayOptionsPanel::PictureHeightChosen, this, [this](int height) {
        fPicture->SetPictureHeight(height);
        UpdateScrollExtent();
    });
    connect(fHidden, &THiddenOptionsPanel::DoubleFrameUpdateToggled, this,
            Guarded(this, [this] { fDisplay->chk_Temperature_UpLowAutoClick(fHidden); }));
    connect(fHidden, &THiddenOptionsPanel::EffectsChanged, fPicture, &TPictureArea::SetEffects);
    connect(fHidden, &THiddenOptionsPanel::EdgePanelsShown, fPicture, &TPictureArea::chk_HideMaignInterClick);
    fPicture->SetMarkOptionsSource([d = fDisplay] {
        return TMarkOptions{d->ShowTargets(), d->ShowTargetNames(), d->MarkParams()};
    });
    ConnectPictureArea();
    ConnectAnalysis();
}

void TForm_Main::ConnectLinkHandlers() {
    // The feed's frames to the picture area (before the device panels' labels, connected
    // later), its rates to the status bar; its subpage rule follows the hidden check box.
    connect(fFeed, &TLiveFeed::FrameReady, fPicture, [this](const auto &frame) {
        Guarded(this, [this, &frame] { fPicture->FeedFrameReady(frame); })();
    });
    connect(fFeed, &TLiveFeed::RatesUpdated, this,
            [this](const TLinkRates &rates) { Guarded(this, [this, &rates] { FeedRates(rates); })(); });
    // A picture no longer live (the module went away or fell silent): the alarm frame
    // goes, the picture (and with it the big view) is marked, the recording waits.
    connect(fFeed, &TLiveFeed::LiveChanged, this, [this](bool live, const QDateTime &lastFrame) {
        Guarded(this, [this, live, &lastFrame] {
            fAnalysisCtl->SetPictureLive(live);
            fRecordPlay->SetModuleLive(live);
            fPicture->SetLive(live, lastFrame.toLocalTime());
        })();
    });
    fFeed->SetWaitForBothSubpages(fHidden->DoubleFrameUpdate());
    connect(fHidden, &THiddenOptionsPanel::DoubleFrameUpdateToggled, fFeed,
            &TLiveFeed::SetWaitForBothSubpages);
}

void TForm_Main::ConnectPictureArea() {
    // What the picture area shows goes to the readouts, notices, rates and big view.
    TPictureArea *p = fPicture;
    connect(p, &TPictureArea::ReadoutsShown, fReadouts, &TReadoutsPanel::ShowReadouts);
    connect(p, &TPictureArea::CursorTempShown, this,
            [this](std::optional<double> t) { fReadouts->ShowCursorTemp(LanguageNum, t); });
    connect(p, &TPictureArea::FrameNotice, this, [this](const QString &text) { ShowFrameNotice(text); });
    TBigViewController *big = fBigViewCtl;
    big->SetContentSource([p] {
        return TBigViewContent{p->Picture().Shown(), p->ShownFrame(), p->Legend().Picture(),
                               p->LegendLabels(), nullptr};
    });
    connect(p, &TPictureArea::ReadoutsShown, big, &TBigViewController::SetReadouts);
    connect(p, &TPictureArea::PictureDrawn, big, &TBigViewController::Refresh);
    connect(big, &TBigViewController::SnapshotRequested, p,
            Guarded(this, [p] { p->Image1DblClick(&p->Picture()); }));
    connect(p, &TPictureArea::Refreshed, this, [this] {
        ++picUpdateRate;
        if (const auto frame = fPicture->ShownFrame())
            fDisplay->ShowRangeInForce(frame->Temperature_LowerLimit, frame->Temperature_UpperLimit);
    });
    connect(p, &TPictureArea::Notice, this, &TForm_Main::ShowNotice);
    connect(fExport, &TExportController::Notice, this, &TForm_Main::ShowNotice);
}

void TForm_Main::ConnectRecordPlay() {
    TRecordPlayPanel *p = fRecordPlay;
    connect(fRecordKey, &QShortcut::activated, p, Guarded(this, [p] { p->RecordKeyPressed(); }));
    connect(fOpenKey, &QShortcut::activated, p, Guarded(this, [p] { p->OpenKeyPressed(); }));
    // A temperature file on show is drawn again with a display option changed.
    connect(fDisplay, &TDisplayOptionsPanel::StillPictureOptionChanged, p,
            Guarded(this, [p] { p->RedrawTemperatureFile(); }));
    // What a file that opens needs of the rest of the window: the links closed, the
    // module commands off (and back when it closes), the picture shown now, the notices.
    connect(p, &TRecordPlayPanel::LinksMustClose, fPort, Guarded(this, [this] { fPort->CloseLinks(); }));
    connect(p, &TRecordPlayPanel::ModuleCommandsAllowed, fPort, &TPortPanel::SetModuleCommandsAllowed);
    connect(p, &TRecordPlayPanel::ModuleCommandsAllowed, fCameraPars,
            &TCameraParsPanel::SetModuleCommandsAllowed);
    connect(p, &TRecordPlayPanel::ModuleCommandsAllowed, fPhoto, &TPhotoPanel::SetModuleCommandsAllowed);
    connect(p, &TRecordPlayPanel::PictureWanted, this, Guarded(this, [this] { Timer1Timer(Timer1); }));
    connect(p, &TRecordPlayPanel::Notice, this, &TForm_Main::ShowNotice);
    // A file now shows: what it shows is no module's, nothing is lost.
    connect(p, &TRecordPlayPanel::NoticeHoldReset, this, [this] {
        fHoldConnectionLostNotice = false;
        Guarded(this, [this] { fFeed->ForgetLostSignal(); })();
    });
}

void TForm_Main::ConnectDevicePanels() {
    // What the panels want shown: status panels 0 to 4, the lost link's notice held in
    // panel 6 after the picture still ready; a connect closes what playback has open.
    connect(fPort, &TPortPanel::StatusText, StatusBar1, &TStatusPanels::SetPanelText);
    connect(fPort, &TPortPanel::ConnectionStarting, fRecordPlay,
            Guarded(this, [this] { fRecordPlay->CloseOpenedFiles(); }));
    connect(fPort, &TPortPanel::PortConnected, this, [this] { fHoldConnectionLostNotice = false; });
    connect(fPort, &TPortPanel::LinkLost, this, [this](const QString &notice) {
        Guarded(this, [this, &notice] {
            Timer1Timer(Timer1);
            fHoldConnectionLostNotice = true;
            StatusBar1->SetPanelText(6, notice);
        })();
    });
    connect(fCameraPars, &TCameraParsPanel::SavedPhotoNumShown, fPhoto, &TPhotoPanel::SavedPhotoNumShown);

    // The live feed: receive news, the module's labels after each frame shown (the
    // form's own FrameReady connection runs first), the module's state.
    connect(fFeed, &TLiveFeed::ReceiveNews, fPort, [this](const TLinkStatus &status) {
        Guarded(this, [this, &status] { fPort->ShowReceiveStatus(status); })();
    });
    connect(fFeed, &TLiveFeed::FrameReady, fCameraPars, Guarded(this, [this] {
                fCameraPars->ShowModuleLabels(fSession.Intake().Status());
                fPhoto->ShowPhotoStamp(fSession.Intake().Status());
            }));
    connect(fFeed, &TLiveFeed::ModuleStateChanged, fCameraPars, [this](bool parameters, bool calibration) {
        Guarded(this, [this, parameters, calibration] {
            fCameraPars->ModuleStateChanged(parameters, calibration);
            fPhoto->ModuleStateChanged(parameters, calibration);
        })();
    });

    // The session's reports. The decoding worker waits while a "SYS" block is shown;
    // the guard keeps an error from reaching it.
    connect(&fSession, &TModuleSession::LinkLost, fPort, Guarded(this, [this] { fPort->Comm1LinkLost(); }));
    // A command for a module watched over the network was not sent: panel 6 says so
    // (unless it holds a lost link's notice).
    connect(&fSession, &TModuleSession::CommandRefused, this, [this](const QString &why) {
        if (!fHoldConnectionLostNotice)
            StatusBar1->SetPanelText(6, why);
    });
    connect(&fSession, &TModuleSession::AlternativeLinkLost, fPort,
            Guarded(this, [this] { fPort->nrComm1LinkLost(); }));
    connect(&fSession, &TModuleSession::SysParsReceived, fCameraPars, [this](const TUINT16s &pars) {
        Guarded(this, [this, &pars] { fCameraPars->UpdateSysParsShow(pars); })();
    });
    connect(&fSession, &TModuleSession::TypeReplyReceived, fPort,
            Guarded(this, [this] { fPort->btn_GetCalibInfoClick(nullptr); }));
}

void TForm_Main::ConnectAnalysis() {
    // The analysis measures each frame shown, puts its isotherm, regions and alarm
    // frame into the picture's scene, and
    // has the frame on screen drawn again when its regions or isotherm change.
    TAnalysisController *a = fAnalysisCtl;
    fPicture->SetFrameShownHook([a](const TMLX90640Published &frame) { a->FrameShown(frame); });
    fPicture->SetSceneSource([a](TPictureScene &scene, const TPictureValues &values, bool absolute) {
        a->FillScene(scene, values, absolute);
    });
    fAlarmNotice = [a] { return a->AlarmNotice(); };
    connect(a, &TAnalysisController::RedrawRequested, this,
            Guarded(this, [p = fPicture] { p->RedrawPicture(); }));
}

void TForm_Main::ConnectVisible() {
    // The visible camera: its notices to panel 6; its alignments from the user's file.
    connect(fVisible, &TVisibleController::Notice, this, &TForm_Main::ShowNotice);
    fVisible->SetStorePath(TVisibleController::DefaultStorePath());
    // Recordings get the camera's track; playback shows it.
    fVisible->SetSession(&fSession);
}
