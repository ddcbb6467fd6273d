#pragma once
// The photo column: the module's photo store (save, read the last or a numbered
// photo, browse, clear) with the date and time of the photo it last sent, and the
// module actions restart, parameters to default and set the clock. The controls come
// on once the module has sent its calibration, and never while a recording plays.
// The panel owns its controls; it sends through the shared command sender.

#include "link/LinkStatus.h"

#include <QObject>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TCommandSender;
class TModuleSession;

class TPhotoPanel : public QObject {
    Q_OBJECT
public:
    // The controls go into `container` at their stored places. `session` and `sender`
    // must outlive the panel.
    TPhotoPanel(QWidget *container, TModuleSession &session, TCommandSender &sender, QObject *parent);

    void UpdateLanguageShow(int32_t lanNum);
    // The language of the panel's messages and status texts from now on (its captions
    // follow at the next UpdateLanguageShow).
    void SetLanguageNum(int32_t lanNum) { LanguageNum = lanNum; }

    // The count of saved photos has been shown anew: the photo number box settles on
    // it (once the photo controls are enabled).
    void SavedPhotoNumShown();
    // The date and time of the last photo the module sent; empty while it sent none.
    void ShowPhotoStamp(const TLinkStatus &status);
    // The module's calibration has arrived: the controls come on (not while a
    // recording plays).
    void ModuleStateChanged(bool parametersReceived, bool calibrationReceived);
    // Off while a recording plays; allowed again, they come back as the module reports.
    void SetModuleCommandsAllowed(bool allowed);

    // ---- Handlers, connected in the constructor.
    void btn_SaveOnePhotoClick(QObject *Sender);
    void btn_ReadLastPhotoClick(QObject *Sender);
    void btn_ReadOnePhotoClick(QObject *Sender);
    void btn_ReadPrivPhotoClick(QObject *Sender);
    void btn_ReadNextPhotoClick(QObject *Sender);
    void btn_ClearAllPhotoClick(QObject *Sender);
    void btn_RebootClick(QObject *Sender);
    void btn_SetParsDefClick(QObject *Sender);
    void btn_SetDTClick(QObject *Sender);
    void edt_CurrentPhotoNumChange(QObject *Sender);

private:
    void Build(QWidget *container);
    void Connect(QWidget *errorParent);
    // The controls enabled once the module sent its calibration.
    std::vector<QWidget *> PhotoControls() const;

    TModuleSession &fSession;
    TCommandSender &fSender;
    int32_t LanguageNum = 1;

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
};
