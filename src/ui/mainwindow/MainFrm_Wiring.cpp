// The form's handler connections and the wiring between the panels. Each goes
// through Guarded(), the program-wide error handler (ui/widgets/HandlerWiring.h):
// an error a handler raises is shown in a dialog and the program continues.

#include "pipeline/MLX90640.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/bigview/BigViewController.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/liveview/HiddenOptionsPanel.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/playback/RecordPlayPanel.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/EditableList.h"
#include "ui/widgets/HandlerWiring.h"
#include "ui/widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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
    // Live view and snapshots: the feed's news.
    connect(fFeed, &TLiveFeed::FrameReady, this,
            [this](const std::shared_ptr<const TMLX90640Published> &frame) {
                Guarded(this, [this, &frame] { FeedFrameReady(frame); })();
            });
    connect(fFeed, &TLiveFeed::ReceiveNews, this, [this](const TLinkStatus &status) {
        Guarded(this, [this, &status] { ShowReceiveStatus(status); })();
    });
    connect(fFeed, &TLiveFeed::ModuleStateChanged, this, [this](bool parameters, bool calibration) {
        Guarded(this, [this, parameters, calibration] { FeedModuleState(parameters, calibration); })();
    });
    connect(fFeed, &TLiveFeed::RatesUpdated, this,
            [this](const TLinkRates &rates) { Guarded(this, [this, &rates] { FeedRates(rates); })(); });
    // myTimer's tick handler DoTimer is set by FormCreate, which creates the timer.

    // Connection and module status.
    OnClick(this, this, btn_Connect, &TForm_Main::btn_ConnectClick);
    OnClick(this, this, btn_Connect2, &TForm_Main::btn_Connect2Click);
    OnTimeout(this, this, Timer3, &TForm_Main::Timer3Timer);
    OnTextChange(this, this, edt_ComTimeout, &TForm_Main::edt_ComTimeoutChange);

    // Commands.
    OnClick(this, this, btn_GetCalibInfo, &TForm_Main::btn_GetCalibInfoClick);
    OnClick(this, this, btn_SendCmd, &TForm_Main::btn_SendCmdClick);
    OnClick(this, this, btn_SaveOnePhoto, &TForm_Main::btn_SaveOnePhotoClick);
    OnClick(this, this, btn_ReadOnePhoto, &TForm_Main::btn_ReadOnePhotoClick);
    OnClick(this, this, btn_ReadLastPhoto, &TForm_Main::btn_ReadLastPhotoClick);
    OnClick(this, this, btn_ReadPrivPhoto, &TForm_Main::btn_ReadPrivPhotoClick);
    OnClick(this, this, btn_ReadNextPhoto, &TForm_Main::btn_ReadNextPhotoClick);
    OnClick(this, this, btn_ClearAllPhoto, &TForm_Main::btn_ClearAllPhotoClick);
    OnClick(this, this, btn_Reboot, &TForm_Main::btn_RebootClick);
    OnClick(this, this, btn_SetParsDef, &TForm_Main::btn_SetParsDefClick);
    OnClick(this, this, btn_SetDT, &TForm_Main::btn_SetDTClick);
    OnListChange(this, this, cbb_ADCResolution, &TForm_Main::cbb_ADCResolutionChange, TOnRevert::Nothing);
    OnListChange(this, this, cbb_RefreshRate, &TForm_Main::cbb_RefreshRateChange, TOnRevert::Nothing);
    OnListChange(this, this, cbb_ArrangeMode, &TForm_Main::cbb_ArrangeModeChange, TOnRevert::Nothing);
    OnListChange(this, this, cbb_OutPortNum, &TForm_Main::cbb_OutPortNumChange, TOnRevert::Nothing);
    OnListChange(this, this, cbb_OutBaud, &TForm_Main::cbb_OutBaudChange, TOnRevert::Nothing);
    OnToggle(this, this, chk_AutoSend, &TForm_Main::chk_AutoSendClick);
    OnToggle(this, this, chk_LedEN, &TForm_Main::chk_LedENClick);
    OnToggle(this, this, chk_FrmHalf, &TForm_Main::chk_FrmHalfClick);
    OnTextChange(this, this, edt_DelayMs, &TForm_Main::edt_DelayMsChange);
    OnTextChange(this, this, edt_CurrentPhotoNum, &TForm_Main::edt_CurrentPhotoNumChange);

    // The session's reports. The decoding worker waits while a "SYS" block is shown;
    // the guard keeps an error from reaching it.
    connect(&fSession, &TModuleSession::LinkLost, this, Guarded(this, [this] { Comm1LinkLost(); }));
    connect(&fSession, &TModuleSession::AlternativeLinkLost, this,
            Guarded(this, [this] { nrComm1LinkLost(); }));
    connect(&fSession, &TModuleSession::SysParsReceived, this,
            [this](const TUINT16s &pars) { Guarded(this, [this, &pars] { UpdateSysParsShow(pars); })(); });
    connect(&fSession, &TModuleSession::TypeReplyReceived, this,
            Guarded(this, [this] { btn_GetCalibInfoClick(btn_GetCalibInfo); }));
    // The feed's subpage rule and the decoder's same-subpage skip follow the (hidden)
    // check box.
    fFeed->SetWaitForBothSubpages(fHidden->DoubleFrameUpdate());
    connect(fHidden, &THiddenOptionsPanel::DoubleFrameUpdateToggled, fFeed,
            &TLiveFeed::SetWaitForBothSubpages);
}

void TForm_Main::ConnectPictureArea() {
    // What the picture area shows goes to the readouts, the notices, the rates and the
    // big view.
    TPictureArea *p = fPicture;
    connect(p, &TPictureArea::ReadoutsShown, fReadouts, &TReadoutsPanel::ShowReadouts);
    connect(p, &TPictureArea::CursorTempShown, this,
            [this](std::optional<double> t) { fReadouts->ShowCursorTemp(LanguageNum, t); });
    connect(p, &TPictureArea::FrameNotice, this, [this](const QString &text) { ShowFrameNotice(text); });
    // The big view shows what the picture area shows.
    TBigViewController *big = fBigViewCtl;
    big->SetContentSource([p] {
        return TBigViewContent{p->Picture().Shown(), p->ShownFrame(), p->Legend().Picture(),
                               p->LegendLabels()};
    });
    connect(p, &TPictureArea::ReadoutsShown, big, &TBigViewController::SetReadouts);
    connect(p, &TPictureArea::PictureDrawn, big, &TBigViewController::Refresh);
    connect(big, &TBigViewController::SnapshotRequested, p,
            Guarded(this, [p] { p->Image1DblClick(&p->Picture()); }));
    connect(p, &TPictureArea::Refreshed, this, [this] { ++picUpdateRate; });
    connect(p, &TPictureArea::Notice, this, &TForm_Main::ShowNotice);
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
    connect(p, &TRecordPlayPanel::LinksMustClose, this, Guarded(this, [this] { DisconnectForFile(); }));
    connect(p, &TRecordPlayPanel::ModuleCommandsAllowed, this,
            [this](bool allowed) { Guarded(this, [this, allowed] { AllowModuleCommands(allowed); })(); });
    connect(p, &TRecordPlayPanel::PictureWanted, this, Guarded(this, [this] { Timer1Timer(Timer1); }));
    connect(p, &TRecordPlayPanel::Notice, this, &TForm_Main::ShowNotice);
    connect(p, &TRecordPlayPanel::NoticeHoldReset, this, [this] { fHoldConnectionLostNotice = false; });
}

void TForm_Main::DisconnectForFile() {
    if (fSession.IsConnected())
        btn_ConnectClick(btn_Connect);
    if (fSession.AlternativeActive())
        btn_Connect2Click(btn_Connect2);
}

void TForm_Main::AllowModuleCommands(bool allowed) {
    std::vector<QWidget *> commands{btn_GetCalibInfo, btn_SendCmd};
    if (!allowed) {
        commands = DeviceParameterControls();
        for (QWidget *w : PhotoControls())
            commands.push_back(w);
        commands.push_back(btn_GetCalibInfo);
        commands.push_back(btn_SendCmd);
    }
    for (QWidget *w : commands)
        w->setEnabled(allowed);
}
