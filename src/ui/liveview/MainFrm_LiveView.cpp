// What the live feed tells the module's controls: the status texts prepared off the
// UI thread, the module's labels, and the controls enabled once the module has sent
// its parameters and its calibration.

#include "pipeline/MLX90640.h"
#include "pipeline/SysFun.h"
#include "session/LiveFeed.h"
#include "session/ModuleSession.h"
#include "ui/liveview/LiveViewTexts.h"
#include "ui/liveview/LiveViewThread.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/ReadoutsPanel.h"
#include "ui/liveview/TargetMarks.h"
#include "ui/liveview/TargetMarksPaint.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/CursorTracker.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>
#include <optional>

namespace {

bool IsDisabled(const QWidget *w) {
    return w->testAttribute(Qt::WA_Disabled);
}

}  // namespace

void TForm_Main::Timer1Timer(QObject *) {
    fFeed->Tick();
}

void TForm_Main::FeedFrameReady(const std::shared_ptr<const TMLX90640Published> &frame) {
    fPicture->FeedFrameReady(frame);
    ShowModuleLabels(fSession.Intake().Status());
}

void TForm_Main::FeedModuleState(bool parametersReceived, bool calibrationReceived) {
    // A recording that plays has no module to command: its calibration and parameters
    // switch on nothing.
    if (fSession.PlaybackOpen())
        return;

    if (parametersReceived && IsDisabled(cbb_ADCResolution)) {
        for (QWidget *w : DeviceParameterControls())
            w->setEnabled(true);
    }

    if (calibrationReceived && IsDisabled(btn_SaveOnePhoto)) {
        for (QWidget *w : PhotoControls())
            w->setEnabled(true);
        // The browsing buttons follow the photo number box: with no photo saved, or
        // at either end of the saved photos, the box switches them off again.
        edt_CurrentPhotoNumChange(edt_CurrentPhotoNum);
    }
}

void TForm_Main::ShowReceiveStatus(const TLinkStatus &status) {
    StatusBar1->SetPanelText(2, RecvCounterText(fSession.Intake().ReceiveCounters(), LanguageNum));
    StatusBar1->SetPanelText(3, FrameTypeText(status));
    StatusBar1->SetPanelText(4, DataCheckText(status, LanguageNum));
}

void TForm_Main::ShowModuleLabels(const TLinkStatus &status) {
    // The battery, clock and photo count of the last block the module reported, and
    // the date of the last photo it sent; empty while the module has reported none.
    const auto &b = status.Block;
    lbl_Cell->setText(b ? CellVoltageText(b->CellMillivolts, status.BlockSource, LanguageNum) : QString());
    lbl_RTC->setText(b ? RtcText(*b) : QString());
    const QString photos = b ? QString::number(b->SavedPhotoNum) : QString();
    if (lbl_SavedPhotoNum->text() != photos) {
        lbl_SavedPhotoNum->setText(photos);
        SavedPhotoNumShown();
    }
    const auto &stamp = status.PhotoStamp;
    lbl_CurrentPhotoDate->setText(stamp ? PhotoDateText(*stamp) : QString());
    lbl_CurrentPhotoTime->setText(stamp ? PhotoTimeText(*stamp) : QString());
}

std::vector<QWidget *> TForm_Main::DeviceParameterControls() const {
    return {cbb_ADCResolution, cbb_RefreshRate, cbb_ArrangeMode, chk_AutoSend,
            cbb_OutPortNum,    cbb_OutBaud,     chk_LedEN,       chk_FrmHalf};
}

std::vector<QWidget *> TForm_Main::PhotoControls() const {
    return {btn_SaveOnePhoto,  btn_ReadLastPhoto, edt_CurrentPhotoNum, btn_ReadOnePhoto, btn_ReadPrivPhoto,
            btn_ReadNextPhoto, btn_ClearAllPhoto, btn_Reboot,          btn_SetParsDef,   btn_SetDT};
}
