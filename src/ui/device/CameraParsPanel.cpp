// The device-parameter controls: each sends its value to the module unless the
// read-parameters protection is up, and shows what the module reports. The command
// lines come from the protocol (protocol/Commands.h); the sender queues them.

#include "ui/device/CameraParsPanel.h"

#include "protocol/Commands.h"
#include "protocol/SysParsBlock.h"
#include "session/ModuleSession.h"
#include "ui/device/CommandSender.h"
#include "ui/device/SysParsShow.h"
#include "ui/support/Convert.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TCameraParsPanel::TCameraParsPanel(QWidget *container, TModuleSession &session, TCommandSender &sender,
                                   QObject *parent)
    : QObject(parent), fSession(session), fSender(sender) {
    setObjectName(QStringLiteral("CameraParsPanel"));
    Build(container);
    Connect(container);
}

void TCameraParsPanel::Build(QWidget *container) {
    grp_CameraPars = NewGroup(container, "grp_CameraPars", QRect(752, 8, 723, 102));
    QWidget *g = grp_CameraPars;

    lbl_ADCResolution_Text = NewLabel(g, "lbl_ADCResolution_Text", 11, 28);
    cbb_ADCResolution = NewList(g, "cbb_ADCResolution", QRect(89, 25, 76, 28), 2);
    lbl_RefreshRate_Text = NewLabel(g, "lbl_RefreshRate_Text", 11, 61);
    cbb_RefreshRate = NewList(g, "cbb_RefreshRate", QRect(89, 57, 76, 28), 2);
    lbl_ArrangeMode_Text = NewLabel(g, "lbl_ArrangeMode_Text", 177, 28);
    cbb_ArrangeMode = NewList(g, "cbb_ArrangeMode", QRect(273, 25, 100, 28), 1);
    chk_AutoSend = NewCheck(g, "chk_AutoSend", QRect(177, 63, 90, 17), false);
    cbb_OutPortNum = NewList(g, "cbb_OutPortNum", QRect(273, 58, 100, 28), 1);
    lbl_DelayMs_Text = NewLabel(g, "lbl_DelayMs_Text", 379, 28);
    edt_DelayMs = NewEdit(g, "edt_DelayMs", QRect(432, 25, 35, 28), QStringLiteral("3"));
    cbb_OutBaud = NewList(g, "cbb_OutBaud", QRect(379, 58, 88, 28), 2);
    chk_LedEN = NewCheck(g, "chk_LedEN", QRect(472, 30, 49, 17), false);
    chk_FrmHalf = NewCheck(g, "chk_FrmHalf", QRect(473, 63, 72, 17), false);
    lbl_Cell = NewLabel(g, "lbl_Cell", 527, 20);
    lbl_RTC = NewLabel(g, "lbl_RTC", 527, 40);
    lbl_SavedPhotoNum_Caption = NewLabel(g, "lbl_SavedPhotoNum_Caption", 547, 61);
    lbl_SavedPhotoNum = NewLabel(g, "lbl_SavedPhotoNum", 634, 61);
    Label9 = NewLabel(g, "Label9", 674, 61);

    // Enabled once the module has reported its parameters.
    for (QWidget *w : DeviceParameterControls())
        w->setEnabled(false);
}

void TCameraParsPanel::Connect(QWidget *errorParent) {
    QWidget *e = errorParent;
    OnListChange(e, this, cbb_ADCResolution, &TCameraParsPanel::cbb_ADCResolutionChange, TOnRevert::Nothing);
    OnListChange(e, this, cbb_RefreshRate, &TCameraParsPanel::cbb_RefreshRateChange, TOnRevert::Nothing);
    OnListChange(e, this, cbb_ArrangeMode, &TCameraParsPanel::cbb_ArrangeModeChange, TOnRevert::Nothing);
    OnListChange(e, this, cbb_OutPortNum, &TCameraParsPanel::cbb_OutPortNumChange, TOnRevert::Nothing);
    OnListChange(e, this, cbb_OutBaud, &TCameraParsPanel::cbb_OutBaudChange, TOnRevert::Nothing);
    OnToggle(e, this, chk_AutoSend, &TCameraParsPanel::chk_AutoSendClick);
    OnToggle(e, this, chk_LedEN, &TCameraParsPanel::chk_LedENClick);
    OnToggle(e, this, chk_FrmHalf, &TCameraParsPanel::chk_FrmHalfClick);
    OnTextChange(e, this, edt_DelayMs, &TCameraParsPanel::edt_DelayMsChange);
}

void TCameraParsPanel::UpdateLanguageShow(int32_t lanNum) {
    LanguageNum = lanNum;
    if (lanNum == 0)
        return;
    // The lists are relabelled while their handlers send nothing; a read-parameters
    // action that is running (and waits with the event loop going) keeps its own hold
    // on the protection.
    const TReadParsHold hold(fSession);
    ApplyControlTexts({grp_CameraPars}, lanNum);
}

std::vector<QWidget *> TCameraParsPanel::DeviceParameterControls() const {
    return {cbb_ADCResolution, cbb_RefreshRate, cbb_ArrangeMode, chk_AutoSend,
            cbb_OutPortNum,    cbb_OutBaud,     chk_LedEN,       chk_FrmHalf};
}

void TCameraParsPanel::ModuleStateChanged(bool parametersReceived, bool) {
    // A recording that plays has no module to command: its parameters switch on
    // nothing.
    if (fSession.PlaybackOpen())
        return;
    if (parametersReceived && cbb_ADCResolution->testAttribute(Qt::WA_Disabled)) {
        for (QWidget *w : DeviceParameterControls())
            w->setEnabled(true);
    }
}

void TCameraParsPanel::SetModuleCommandsAllowed(bool allowed) {
    if (allowed)
        return;  // they come back as the module reports its parameters
    for (QWidget *w : DeviceParameterControls())
        w->setEnabled(false);
}

void TCameraParsPanel::UpdateSysParsShow(const TUINT16s &pars) {
    const auto block = DecodeSysParsBlock(pars);
    if (!block)
        return;
    const TSysParsShow s = SysParsShow(*block, LanguageNum);
    // Item indexes are set without running the lists' handlers; a check box or the
    // interval edit that changes runs its handler, which sends the value back to the
    // module unless ReadParsIsBusy is set.
    for (const TSysParsField field : SysParsApplyOrder()) {
        switch (field) {
        case SPF_ADCResolution: SelectItemQuiet(cbb_ADCResolution, s.ADCResolutionIndex); break;
        case SPF_RefreshRate: SelectItemQuiet(cbb_RefreshRate, s.RefreshRateIndex); break;
        case SPF_ArrangeMode: SelectItemQuiet(cbb_ArrangeMode, s.ArrangeModeIndex); break;
        case SPF_AutoSend: chk_AutoSend->setChecked(s.AutoSend); break;
        case SPF_OutPortNum: SelectItemQuiet(cbb_OutPortNum, s.OutPortNumIndex); break;
        case SPF_Cell: lbl_Cell->setText(s.CellText); break;
        case SPF_RTC: lbl_RTC->setText(s.RTCText); break;
        case SPF_LedEN: chk_LedEN->setChecked(s.LedEN); break;
        case SPF_DelayMs: edt_DelayMs->setText(s.DelayMsText); break;
        case SPF_FrmHalf: chk_FrmHalf->setChecked(s.FrmHalf); break;
        case SPF_SavedPhotoNum:
            lbl_SavedPhotoNum->setText(s.SavedPhotoNumText);
            emit SavedPhotoNumShown();
            break;
        case SPF_OutBaud: SelectItemQuiet(cbb_OutBaud, s.OutBaudIndex); break;
        }
    }
}

void TCameraParsPanel::ShowModuleLabels(const TLinkStatus &status) {
    // The battery, clock and photo count of the last block the module reported;
    // empty while the module has reported none.
    const auto &b = status.Block;
    lbl_Cell->setText(b ? CellVoltageText(b->CellMillivolts, status.BlockSource, LanguageNum) : QString());
    lbl_RTC->setText(b ? RtcText(*b) : QString());
    const QString photos = b ? QString::number(b->SavedPhotoNum) : QString();
    if (lbl_SavedPhotoNum->text() != photos) {
        lbl_SavedPhotoNum->setText(photos);
        emit SavedPhotoNumShown();
    }
}

// ---- Device-parameter controls: each sends its value unless ReadParsIsBusy is set.
// A list sends only an item it holds: typed text that matches none sends nothing (the
// list returns to its last item when editing ends).

void TCameraParsPanel::SendDeviceParameter(int parameter, int64_t value) {
    if (!fSession.ReadParsIsBusy())
        fSender.Send(SetParCommand(parameter, value));
}

void TCameraParsPanel::SendDeviceListItem(int parameter, QComboBox *list) {
    const int item = ItemIndex(list);
    if (item >= 0)
        SendDeviceParameter(parameter, item);
}

void TCameraParsPanel::cbb_ADCResolutionChange(QObject *) {
    SendDeviceListItem(SPN_ADCResolution, cbb_ADCResolution);
}

void TCameraParsPanel::cbb_RefreshRateChange(QObject *) {
    SendDeviceListItem(SPN_RefreshRate, cbb_RefreshRate);
}

void TCameraParsPanel::cbb_ArrangeModeChange(QObject *) {
    SendDeviceListItem(SPN_ArrangeMode, cbb_ArrangeMode);
}

void TCameraParsPanel::cbb_OutPortNumChange(QObject *) {
    SendDeviceListItem(SPN_OutPortNum, cbb_OutPortNum);
}

void TCameraParsPanel::cbb_OutBaudChange(QObject *) {
    // Only a speed of the list: a typed digit on its way to a speed would otherwise
    // set the module to a speed of 0 and cut the link.
    if (fSession.ReadParsIsBusy() || ItemIndex(cbb_OutBaud) < 0)
        return;
    // The module takes its speed in hundreds.
    SendDeviceParameter(SPN_OutBaud, StrToInt(cbb_OutBaud->currentText(), LanguageNum) / 100);
}

void TCameraParsPanel::chk_AutoSendClick(QObject *) {
    SendDeviceParameter(SPN_AutoSend, chk_AutoSend->isChecked() ? 1 : 0);
}

void TCameraParsPanel::chk_LedENClick(QObject *) {
    SendDeviceParameter(SPN_LedEN, chk_LedEN->isChecked() ? 1 : 0);
}

void TCameraParsPanel::chk_FrmHalfClick(QObject *) {
    SendDeviceParameter(SPN_FrmHalf, chk_FrmHalf->isChecked() ? 1 : 0);
}

void TCameraParsPanel::edt_DelayMsChange(QObject *) {
    // An empty box, a text that is not a number or a number the module's 16-bit
    // parameter cannot hold (negative, above 65535) sends nothing, silently.
    int32_t value = 0;
    if (TryStrToInt(edt_DelayMs->text(), value) && value >= 0 && value <= 0xFFFF)
        SendDeviceParameter(SPN_DelayMs, value);
}
