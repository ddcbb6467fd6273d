// The module's photo store: save, read, browse and clear, and the photo number box
// that keeps the browsing buttons in step with the count of saved photos; the module
// actions restart, parameters to default and set the clock.

#include "ui/device/PhotoPanel.h"

#include "protocol/Commands.h"
#include "session/ModuleSession.h"
#include "ui/device/CommandSender.h"
#include "ui/device/PhotoBrowse.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

TPhotoPanel::TPhotoPanel(QWidget *container, TModuleSession &session, TCommandSender &sender, QObject *parent)
    : QObject(parent), fSession(session), fSender(sender) {
    setObjectName(QStringLiteral("PhotoPanel"));
    Build(container);
    Connect(container);
}

void TPhotoPanel::Build(QWidget *container) {
    QWidget *box = container;
    btn_SaveOnePhoto = NewButton(box, "btn_SaveOnePhoto", QRect(1362, 126, 113, 28));
    btn_ReadLastPhoto = NewButton(box, "btn_ReadLastPhoto", QRect(1362, 169, 113, 28));
    edt_CurrentPhotoNum =
        NewEdit(box, "edt_CurrentPhotoNum", QRect(1362, 195, 60, 28), QStringLiteral("0001"));
    btn_ReadOnePhoto = NewButton(box, "btn_ReadOnePhoto", QRect(1428, 195, 47, 28));
    lbl_CurrentPhotoDate = NewLabel(box, "lbl_CurrentPhotoDate", 1362, 222);
    lbl_CurrentPhotoTime = NewLabel(box, "lbl_CurrentPhotoTime", 1362, 238);
    btn_ReadPrivPhoto = NewButton(box, "btn_ReadPrivPhoto", QRect(1362, 256, 113, 28));
    btn_ReadNextPhoto = NewButton(box, "btn_ReadNextPhoto", QRect(1362, 287, 113, 28));
    btn_ClearAllPhoto = NewButton(box, "btn_ClearAllPhoto", QRect(1362, 318, 113, 28));
    btn_Reboot = NewButton(box, "btn_Reboot", QRect(1362, 363, 113, 28));
    btn_SetParsDef = NewButton(box, "btn_SetParsDef", QRect(1362, 394, 113, 28));
    btn_SetDT = NewButton(box, "btn_SetDT", QRect(1362, 439, 113, 28));

    // Enabled once the calibration memory has been received.
    for (QWidget *w : PhotoControls())
        w->setEnabled(false);
}

void TPhotoPanel::Connect(QWidget *errorParent) {
    QWidget *e = errorParent;
    OnClick(e, this, btn_SaveOnePhoto, &TPhotoPanel::btn_SaveOnePhotoClick);
    OnClick(e, this, btn_ReadOnePhoto, &TPhotoPanel::btn_ReadOnePhotoClick);
    OnClick(e, this, btn_ReadLastPhoto, &TPhotoPanel::btn_ReadLastPhotoClick);
    OnClick(e, this, btn_ReadPrivPhoto, &TPhotoPanel::btn_ReadPrivPhotoClick);
    OnClick(e, this, btn_ReadNextPhoto, &TPhotoPanel::btn_ReadNextPhotoClick);
    OnClick(e, this, btn_ClearAllPhoto, &TPhotoPanel::btn_ClearAllPhotoClick);
    OnClick(e, this, btn_Reboot, &TPhotoPanel::btn_RebootClick);
    OnClick(e, this, btn_SetParsDef, &TPhotoPanel::btn_SetParsDefClick);
    OnClick(e, this, btn_SetDT, &TPhotoPanel::btn_SetDTClick);
    OnTextChange(e, this, edt_CurrentPhotoNum, &TPhotoPanel::edt_CurrentPhotoNumChange);
}

void TPhotoPanel::UpdateLanguageShow(int32_t lanNum) {
    LanguageNum = lanNum;
    ApplyControlTexts({btn_SaveOnePhoto, btn_ReadLastPhoto, edt_CurrentPhotoNum, btn_ReadOnePhoto,
                       lbl_CurrentPhotoDate, lbl_CurrentPhotoTime, btn_ReadPrivPhoto, btn_ReadNextPhoto,
                       btn_ClearAllPhoto, btn_Reboot, btn_SetParsDef, btn_SetDT},
                      lanNum);
}

std::vector<QWidget *> TPhotoPanel::PhotoControls() const {
    return {btn_SaveOnePhoto,  btn_ReadLastPhoto, edt_CurrentPhotoNum, btn_ReadOnePhoto, btn_ReadPrivPhoto,
            btn_ReadNextPhoto, btn_ClearAllPhoto, btn_Reboot,          btn_SetParsDef,   btn_SetDT};
}

void TPhotoPanel::ModuleStateChanged(bool, bool calibrationReceived) {
    // A recording that plays has no module to command: its calibration switches on
    // nothing.
    if (fSession.PlaybackOpen())
        return;
    if (calibrationReceived && btn_SaveOnePhoto->testAttribute(Qt::WA_Disabled)) {
        for (QWidget *w : PhotoControls())
            w->setEnabled(true);
        // The browsing buttons follow the photo number box: with no photo saved, or
        // at either end of the saved photos, the box switches them off again.
        edt_CurrentPhotoNumChange(edt_CurrentPhotoNum);
    }
}

void TPhotoPanel::SetModuleCommandsAllowed(bool allowed) {
    if (allowed)
        return;  // they come back as the module reports its calibration
    for (QWidget *w : PhotoControls())
        w->setEnabled(false);
}

void TPhotoPanel::ShowPhotoStamp(const TLinkStatus &status) {
    const auto &stamp = status.PhotoStamp;
    lbl_CurrentPhotoDate->setText(stamp ? PhotoDateText(*stamp) : QString());
    lbl_CurrentPhotoTime->setText(stamp ? PhotoTimeText(*stamp) : QString());
}

void TPhotoPanel::btn_SaveOnePhotoClick(QObject *) {
    fSender.Send(SavePhotoCommand());
}

void TPhotoPanel::btn_ClearAllPhotoClick(QObject *) {
    fSender.Send(ClearAllPhotoCommand());
}

void TPhotoPanel::btn_ReadOnePhotoClick(QObject *) {
    // The box's text as it stands, leading zeros included.
    fSender.Send(ReadOnePhotoCommand(edt_CurrentPhotoNum->text().toStdString()));
}

void TPhotoPanel::btn_ReadLastPhotoClick(QObject *) {
    fSender.Send(ReadLastPhotoCommand());
    edt_CurrentPhotoNum->setText(QString::number(fSession.SavedPhotoCount()));
}

void TPhotoPanel::btn_ReadPrivPhotoClick(QObject *) {
    // The number comes from the box before it changes; a text that is not a number
    // raises a conversion error and nothing is sent.
    const TPhotoStep step = PhotoStep(edt_CurrentPhotoNum->text(), PSD_Priv, LanguageNum);
    edt_CurrentPhotoNum->setText(step.BoxText);
    fSender.Send(step.Command);
}

void TPhotoPanel::btn_ReadNextPhotoClick(QObject *) {
    const TPhotoStep step = PhotoStep(edt_CurrentPhotoNum->text(), PSD_Next, LanguageNum);
    edt_CurrentPhotoNum->setText(step.BoxText);
    fSender.Send(step.Command);
}

void TPhotoPanel::btn_RebootClick(QObject *) {
    fSender.Send(ModuleActionCommand(MA_Reboot));
}

void TPhotoPanel::btn_SetParsDefClick(QObject *) {
    fSender.Send(ModuleActionCommand(MA_ParsToDefault));
}

void TPhotoPanel::btn_SetDTClick(QObject *) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    fSender.Send(SetDateTimeCommand({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()}));
}

void TPhotoPanel::SavedPhotoNumShown() {
    // Before the photo controls come on nothing is browsed; enabling them settles the
    // box.
    if (btn_SaveOnePhoto->isEnabled())
        edt_CurrentPhotoNumChange(edt_CurrentPhotoNum);
}

void TPhotoPanel::edt_CurrentPhotoNumChange(QObject *) {
    // Keeps the box between 1 and the count of saved photos and switches the two
    // browsing buttons at the ends; with no photo saved it shows 0 and both are off.
    const auto settled = SettlePhotoNumBox(edt_CurrentPhotoNum->text(), fSession.SavedPhotoCount());
    if (!settled)
        return;
    if (edt_CurrentPhotoNum->text() != settled->Text) {
        const QSignalBlocker blocker(edt_CurrentPhotoNum);
        edt_CurrentPhotoNum->setText(settled->Text);
    }
    btn_ReadPrivPhoto->setEnabled(settled->PrivEnabled);
    btn_ReadNextPhoto->setEnabled(settled->NextEnabled);
}
