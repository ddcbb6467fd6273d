// The form's handler connections and the wiring between the panels. Each goes
// through Guarded(), the program-wide error handler (ui/widgets/HandlerWiring.h):
// an error a handler raises is shown in a dialog and the program continues.

#include "pipeline/MLX90640.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/device/CameraParsPanel.h"
#include "ui/device/PhotoPanel.h"
#include "ui/device/PortPanel.h"
#include "ui/liveview/DisplayOptionsPanel.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/ErrorHandler.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/EditableList.h"
#include "ui/widgets/HandlerWiring.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

void TForm_Main::ConnectDisplayHandlers() {
    // The display options: a temperature file on show is drawn again with an option
    // changed; the hidden scale list sizes the picture; the hidden double-frame box
    // runs the automatic range's handler as well.
    connect(fDisplay, &TDisplayOptionsPanel::StillPictureOptionChanged, this,
            Guarded(this, [this] { RedrawTemperatureFile(); }));
    connect(fDisplay, &TDisplayOptionsPanel::PictureHeightChosen, this, [this](int height) {
        Image1->resize(Image1->width(), height);
        UpdateScrollExtent();
    });
    OnToggle(this, fDisplay, chk_DouFrameUpdate, &TDisplayOptionsPanel::chk_Temperature_UpLowAutoClick);
    OnToggle(this, this, chk_Slugg, &TForm_Main::chk_SluggClick);
    OnToggle(this, this, chk_HideMaignInter, &TForm_Main::chk_HideMaignInterClick);
    ConnectAnalysis();
}

void TForm_Main::ConnectLinkHandlers() {
    // Live view and snapshots: the feed's news.
    connect(fFeed, &TLiveFeed::FrameReady, this,
            [this](const std::shared_ptr<const TMLX90640Published> &frame) {
                Guarded(this, [this, &frame] { FeedFrameReady(frame); })();
            });
    connect(fFeed, &TLiveFeed::RatesUpdated, this,
            [this](const TLinkRates &rates) { Guarded(this, [this, &rates] { FeedRates(rates); })(); });
    // myTimer's tick handler DoTimer is set by FormCreate, which creates the timer.
    connect(Image1, &TPictureBox::MouseEntered, this, Guarded(this, [this] { Image1MouseEnter(Image1); }));
    connect(Image1, &TPictureBox::MouseLeft, this, Guarded(this, [this] { Image1MouseLeave(Image1); }));
    connect(Image1, &TPictureBox::DoubleClicked, this, Guarded(this, [this] { Image1DblClick(Image1); }));

    // The feed's subpage rule and the decoder's same-subpage skip follow the (hidden)
    // check box.
    fFeed->SetWaitForBothSubpages(chk_DouFrameUpdate->isChecked());
    connect(chk_DouFrameUpdate, &QCheckBox::toggled, this,
            [this](bool checked) { fFeed->SetWaitForBothSubpages(checked); });
}

void TForm_Main::ConnectDevicePanels() {
    // What the panels want shown: status panels 0 to 4, the lost link's notice held in
    // panel 6 after the picture still ready; a connect closes what playback has open.
    connect(fPort, &TPortPanel::StatusText, StatusBar1, &TStatusPanels::SetPanelText);
    connect(fPort, &TPortPanel::ConnectionStarting, this, Guarded(this, [this] { CloseOpenedFiles(); }));
    connect(fPort, &TPortPanel::PortConnected, this, [this] { fHoldConnectionLostNotice = false; });
    connect(fPort, &TPortPanel::LinkLost, this, [this](const QString &notice) {
        Guarded(this, [this, &notice] {
            Timer1Timer(Timer1);
            fHoldConnectionLostNotice = true;
            StatusBar1->SetPanelText(6, notice);
        })();
    });
    connect(fCameraPars, &TCameraParsPanel::SavedPhotoNumShown, fPhoto, &TPhotoPanel::SavedPhotoNumShown);
    // No module commands while a recording plays.
    connect(this, &TForm_Main::ModuleCommandsAllowed, fPort, &TPortPanel::SetModuleCommandsAllowed);
    connect(this, &TForm_Main::ModuleCommandsAllowed, fCameraPars,
            &TCameraParsPanel::SetModuleCommandsAllowed);
    connect(this, &TForm_Main::ModuleCommandsAllowed, fPhoto, &TPhotoPanel::SetModuleCommandsAllowed);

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
    connect(&fSession, &TModuleSession::AlternativeLinkLost, fPort,
            Guarded(this, [this] { fPort->nrComm1LinkLost(); }));
    connect(&fSession, &TModuleSession::SysParsReceived, fCameraPars, [this](const TUINT16s &pars) {
        Guarded(this, [this, &pars] { fCameraPars->UpdateSysParsShow(pars); })();
    });
    connect(&fSession, &TModuleSession::TypeReplyReceived, fPort,
            Guarded(this, [this] { fPort->btn_GetCalibInfoClick(nullptr); }));
}
