#pragma once
// The module's parameters (group grp_CameraPars): resolution, refresh rate, arrange
// mode, live output and its port, frame interval, output speed, LED and half frames,
// each sent to the module when changed; and what the module reports: its parameter
// block, battery voltage, clock and count of saved photos. The controls come on once
// the module has reported its parameters, and never while a recording plays. The
// panel owns its controls; outward it tells only by signals.

#include "link/LinkStatus.h"
#include "pipeline/PixelTypes.h"

#include <QObject>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;
class TCommandSender;
class TModuleSession;

class TCameraParsPanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its stored place. `session` and `sender` must
    // outlive the panel.
    TCameraParsPanel(QWidget *container, TModuleSession &session, TCommandSender &sender, QObject *parent);

    QGroupBox *Group() const { return grp_CameraPars; }
    void UpdateLanguageShow(int32_t lanNum);
    // The language of the panel's messages and status texts from now on (its captions
    // follow at the next UpdateLanguageShow).
    void SetLanguageNum(int32_t lanNum) { LanguageNum = lanNum; }

    // The module's system-parameter block into the controls.
    void UpdateSysParsShow(const TUINT16s &pars);
    // The battery, clock and photo count of the last block the module reported.
    void ShowModuleLabels(const TLinkStatus &status);
    // The module's parameters have arrived: the controls come on (not while a
    // recording plays).
    void ModuleStateChanged(bool parametersReceived, bool calibrationReceived);
    // Off while a recording plays; allowed again, they come back as the module reports.
    void SetModuleCommandsAllowed(bool allowed);

    // ---- Handlers, connected in the constructor.
    void cbb_ADCResolutionChange(QObject *Sender);
    void cbb_RefreshRateChange(QObject *Sender);
    void cbb_ArrangeModeChange(QObject *Sender);
    void cbb_OutPortNumChange(QObject *Sender);
    void cbb_OutBaudChange(QObject *Sender);
    void chk_AutoSendClick(QObject *Sender);
    void chk_LedENClick(QObject *Sender);
    void chk_FrmHalfClick(QObject *Sender);
    void edt_DelayMsChange(QObject *Sender);

signals:
    // The count of saved photos has been shown anew.
    void SavedPhotoNumShown();

private:
    void Build(QWidget *container);
    void Connect(QWidget *errorParent);
    // The controls enabled once the module reported its parameters.
    std::vector<QWidget *> DeviceParameterControls() const;
    // Sends a device parameter unless the read-parameters protection is up; a list's
    // value only when its text is one of its items.
    void SendDeviceParameter(int parameter, int64_t value);
    void SendDeviceListItem(int parameter, QComboBox *list);

    TModuleSession &fSession;
    TCommandSender &fSender;
    int32_t LanguageNum = 1;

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
};
