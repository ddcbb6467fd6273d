#pragma once
// The port and its connection (group grp_COMSet and the hidden btn_Connect2): the
// port list, the speed, the read time-out, the connection indicator, the connect
// buttons, the read-parameters action (also run by Timer3 once after connecting and
// by the module's "TYPE" reply), the free command line, and the receive news of
// status panels 2 to 4. The panel owns its controls and Timer3; the status bar and
// what playback has open are the window's, told by signals.

#include "link/LinkStatus.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TCommandSender;
class TModuleSession;
class TShapeCircle;

class TPortPanel : public QObject {
    Q_OBJECT
public:
    // The group goes into `container` at its stored place, btn_Connect2 (hidden) into
    // `container` itself. `session` and `sender` must outlive the panel.
    TPortPanel(QWidget *container, TModuleSession &session, TCommandSender &sender, QObject *parent);

    QGroupBox *Group() const { return grp_COMSet; }
    // Captions of btn_Connect while disconnected and while connected.
    QString GetConnectPortCaption() const { return ConnectPortCaption; }
    QString GetDisConnectPortCaption() const { return DisConnectPortCaption; }
    // The captions in language `lanNum`; in English also the group's texts, the
    // connect button's caption and status panel 0.
    void UpdateLanguageShow(int32_t lanNum);
    // The language of the panel's messages and status texts from now on (its captions
    // follow at the next UpdateLanguageShow).
    void SetLanguageNum(int32_t lanNum) { LanguageNum = lanNum; }

    // ---- Handlers, connected in the constructor.
    void btn_ConnectClick(QObject *Sender);
    void btn_Connect2Click(QObject *Sender);
    void Timer3Timer(QObject *Sender);
    void edt_ComTimeoutChange(QObject *Sender);
    void btn_SendCmdClick(QObject *Sender);
    // The read-parameters action; also what the module's "TYPE" reply starts.
    void btn_GetCalibInfoClick(QObject *Sender);

    // ---- What the session tells: Comm1's / nrComm1's device went away.
    void Comm1LinkLost();
    void nrComm1LinkLost();
    // What the live feed tells: receive counters, frame type and check words.
    void ShowReceiveStatus(const TLinkStatus &status);

    // Closes whatever link is open, as its connect button would (a file is about to
    // be shown or played).
    void CloseLinks();
    // Off while a recording plays: the read-parameters and send buttons.
    void SetModuleCommandsAllowed(bool allowed);

signals:
    // Status panel `panel` (0 the connection, 1 the bytes sent, 2 to 4 the receive
    // news, 3 also "sending") is to show `text`.
    void StatusText(int panel, const QString &text);
    // A connect is about to open a link: what playback has open gives way.
    void ConnectionStarting();
    // btn_Connect opened its port.
    void PortConnected();
    // Comm1's link was lost: the picture still ready is to be shown, then `notice`
    // held in the notice panel until the next connect.
    void LinkLost(const QString &notice);

private:
    void Build(QWidget *container);
    void Connect(QWidget *errorParent);
    // The sender's line into edt_Tx and the status bar.
    void ShowSending(const QString &line);
    void ShowSent(int64_t txByteCount);

    TModuleSession &fSession;
    TCommandSender &fSender;
    QWidget *fErrorParent = nullptr;
    int32_t LanguageNum = 1;
    QString ConnectPortCaption;     // btn_Connect while disconnected
    QString DisConnectPortCaption;  // btn_Connect while connected

    QGroupBox *grp_COMSet = nullptr;
    QLabel *lbl_ComPort_Text = nullptr;
    QComboBox *cbb_Port = nullptr;
    QLabel *lbl_Baud_Text = nullptr;
    QComboBox *cbb_Baud = nullptr;
    QLineEdit *edt_ComTimeout = nullptr;
    TShapeCircle *shp_led = nullptr;
    QLabel *Label64 = nullptr;
    TShapeCircle *shp_TX = nullptr;
    QLabel *Label65 = nullptr;
    TShapeCircle *shp_RX = nullptr;
    QPushButton *btn_Connect = nullptr;
    QPushButton *btn_GetCalibInfo = nullptr;
    QLineEdit *edt_Tx = nullptr;
    QPushButton *btn_SendCmd = nullptr;
    QPushButton *btn_Connect2 = nullptr;  // in the container, hidden
    QTimer *Timer3 = nullptr;             // 100 ms, stopped; read parameters after connecting
};
