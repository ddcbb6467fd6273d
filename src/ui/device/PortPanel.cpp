// Connecting and disconnecting: btn_Connect through Comm1 (a serial device or the
// built-in virtual module "SIM"), the hidden btn_Connect2 through nrComm1, and the
// lost connection the session reports; the read-parameters action and the free
// command line.

#include "ui/device/PortPanel.h"

#include "protocol/Commands.h"
#include "session/ModuleSession.h"
#include "timing/Delay.h"
#include "ui/device/CommandSender.h"
#include "ui/device/PortBoxes.h"
#include "ui/device/PortList.h"
#include "ui/support/ErrorHandler.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/ControlFactory.h"
#include "ui/widgets/ControlTexts.h"
#include "ui/widgets/HandlerWiring.h"
#include "ui/widgets/ShapeCircle.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <optional>

namespace {

// btn_Connect2 keeps its Chinese captions whatever the language.
constexpr int32_t kConnect2Language = 0;
constexpr int kConnectionPanel = 0;
constexpr int kSentPanel = 1;
constexpr int kCountersPanel = 2;
constexpr int kFramePanel = 3;
constexpr int kCheckPanel = 4;

const QColor kOlive(0x80, 0x80, 0x00);

TShapeCircle *NewCircle(QWidget *parent, const char *name, const QRect &geometry, const QColor &color) {
    auto *shape = new TShapeCircle(parent);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setGeometry(geometry);
    shape->SetBrushColor(color);
    return shape;
}

}  // namespace

TPortPanel::TPortPanel(QWidget *container, TModuleSession &session, TCommandSender &sender, QObject *parent)
    : QObject(parent), fSession(session), fSender(sender), fErrorParent(container) {
    setObjectName(QStringLiteral("PortPanel"));
    Build(container);
    Connect(container);
    // The port list offers the machine's serial devices and the virtual module.
    AddPresentPortItems(cbb_Port);
}

void TPortPanel::Build(QWidget *container) {
    grp_COMSet = NewGroup(container, "grp_COMSet", QRect(8, 8, 729, 102));
    QWidget *g = grp_COMSet;

    lbl_ComPort_Text = NewLabel(g, "lbl_ComPort_Text", 16, 27);
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    // A port and a speed may be typed: a device path (/dev/serial/by-id/..., a
    // pseudo-terminal) or a speed the list does not hold stays as typed.
    TEditableList *port = NewList(g, "cbb_Port", QRect(56, 24, 89, 28), 3, ports);  // "COM4"
    port->SetKeepsTypedText(true);
    cbb_Port = port;
    lbl_Baud_Text = NewLabel(g, "lbl_Baud_Text", 160, 27);
    TEditableList *baud = NewList(g, "cbb_Baud", QRect(200, 24, 89, 28), 2);  // "460800"
    baud->SetKeepsTypedText(true);
    cbb_Baud = baud;
    edt_ComTimeout = NewEdit(g, "edt_ComTimeout", QRect(287, 24, 34, 28), QStringLiteral("5"));
    shp_led = NewCircle(g, "shp_led", QRect(325, 27, 24, 20), Qt::black);
    Label64 = NewLabel(g, "Label64", 356, 28);
    shp_TX = NewCircle(g, "shp_TX", QRect(369, 27, 20, 20), kOlive);
    Label65 = NewLabel(g, "Label65", 401, 28);
    shp_RX = NewCircle(g, "shp_RX", QRect(414, 27, 20, 20), kOlive);
    btn_Connect = NewButton(g, "btn_Connect", QRect(454, 22, 121, 32));
    btn_GetCalibInfo = NewButton(g, "btn_GetCalibInfo", QRect(593, 22, 121, 32));
    edt_Tx = NewEdit(g, "edt_Tx", QRect(16, 60, 559, 28), QString());
    btn_SendCmd = NewButton(g, "btn_SendCmd", QRect(593, 60, 121, 32));

    btn_Connect2 = NewButton(container, "btn_Connect2", QRect(480, 155, 121, 32));
    btn_Connect2->setVisible(false);

    // Armed by a successful connect.
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(Timer3IntervalMs);
}

void TPortPanel::Connect(QWidget *errorParent) {
    QWidget *e = errorParent;
    OnClick(e, this, btn_Connect, &TPortPanel::btn_ConnectClick);
    OnClick(e, this, btn_Connect2, &TPortPanel::btn_Connect2Click);
    OnTimeout(e, this, Timer3, &TPortPanel::Timer3Timer);
    OnTextChange(e, this, edt_ComTimeout, &TPortPanel::edt_ComTimeoutChange);
    OnClick(e, this, btn_GetCalibInfo, &TPortPanel::btn_GetCalibInfoClick);
    OnClick(e, this, btn_SendCmd, &TPortPanel::btn_SendCmdClick);
    connect(&fSender, &TCommandSender::Sending, this, &TPortPanel::ShowSending);
    connect(&fSender, &TCommandSender::Sent, this, &TPortPanel::ShowSent);
}

void TPortPanel::UpdateLanguageShow(int32_t lanNum) {
    LanguageNum = lanNum;
    ConnectPortCaption = Tr(TText::ConnectPort, lanNum);
    DisConnectPortCaption = Tr(TText::DisconnectPort, lanNum);
    if (lanNum == 0)
        return;
    ApplyControlTexts({grp_COMSet, btn_Connect2}, lanNum);
    const bool connected = fSession.IsConnected();
    btn_Connect->setText(connected ? DisConnectPortCaption : ConnectPortCaption);
    emit StatusText(kConnectionPanel,
                    cbb_Port->currentText() +
                        (connected ? QStringLiteral(" Connected") : QStringLiteral(" Disconnected")));
}

void TPortPanel::btn_ConnectClick(QObject *) {
    const QString portText = cbb_Port->currentText();
    const QString baudText = cbb_Baud->currentText();

    if (fSession.IsConnected()) {
        fSession.ClosePort();
        shp_led->SetBrushColor(Qt::black);
        emit StatusText(kConnectionPanel, ConnectionPanelText(portText, baudText, false, LanguageNum));
        btn_Connect->setText(ConnectPortCaption);
        return;
    }

    // A recording that plays, or a temperature file on show, gives way to the module.
    emit ConnectionStarting();
    fSession.StopPort();
    // A speed or time-out that is not a number stops here with its own message; the
    // port stays closed.
    const TPortSettings settings =
        ConnectPortSettings(portText, baudText, edt_ComTimeout->text(), LanguageNum);
    const TPortOpenFailure failure = fSession.OpenPort(settings, portText);
    if (failure.IsFailure()) {
        // A stream address: the relay's own reason (no service, a refused token, ...).
        ReportHandlerError(fErrorParent,
                           IsLiveUrlPortName(portText)
                               ? OpenErrorText(portText, LanguageNum) + QLatin1Char('\n') + failure.Reason
                               : PortOpenErrorText(portText, failure.Errno, LanguageNum));
        return;
    }
    emit PortConnected();
    btn_Connect->setText(DisConnectPortCaption);
    shp_led->SetBrushColor(Qt::red);
    emit StatusText(kConnectionPanel, ConnectionPanelText(portText, baudText, true, LanguageNum));
    // A module watched over the network is asked nothing: its stream begins with
    // the calibration and parameters.
    if (!fSession.WatchingOverNetwork())
        Timer3->start();
}

void TPortPanel::Comm1LinkLost() {
    // The read-parameters step of a connect that has just happened has nothing to ask.
    Timer3->stop();
    // A picture that is ready is shown now; panel 6 then takes the notice and keeps
    // it until the next connect, so frames still being decoded do not replace it.
    // (Nothing here waits for the decoding worker: it may itself be waiting for this
    // thread, inside the handler that sent a value back to the module.)
    // A module watched over the network adds why its stream ended.
    const QString reason = fSession.LinkLostReason();
    emit LinkLost(reason.isEmpty() ? ConnectionLostText(LanguageNum)
                                   : ConnectionLostText(LanguageNum) + QStringLiteral(": ") + reason);
    shp_led->SetBrushColor(Qt::black);
    btn_Connect->setText(ConnectPortCaption);
    emit StatusText(kConnectionPanel, ConnectionPanelText(cbb_Port->currentText(), cbb_Baud->currentText(),
                                                          false, LanguageNum));
}

void TPortPanel::nrComm1LinkLost() {
    // The component has closed itself: the hidden button and the indicator follow.
    shp_led->SetBrushColor(Qt::black);
    emit StatusText(kConnectionPanel, ConnectionPanelText(cbb_Port->currentText(), cbb_Baud->currentText(),
                                                          false, kConnect2Language));
    btn_Connect2->setText(Tr(TText::ConnectPort, kConnect2Language));
}

void TPortPanel::btn_Connect2Click(QObject *) {
    // The alternative component opens its own stored port at its own speed; the
    // panel shows the boxes all the same, always in Chinese.
    const QString portText = cbb_Port->currentText();
    const QString baudText = cbb_Baud->currentText();
    if (!fSession.AlternativeActive()) {
        emit ConnectionStarting();
        try {
            fSession.SetAlternativeActive(true);
        } catch (const std::exception &) {
            ReportHandlerError(fErrorParent, OpenErrorText(portText, kConnect2Language));
            return;
        }
        btn_Connect2->setText(Tr(TText::DisconnectPort, kConnect2Language));
        shp_led->SetBrushColor(Qt::red);
        emit StatusText(kConnectionPanel, ConnectionPanelText(portText, baudText, true, kConnect2Language));
        return;
    }
    fSession.SetAlternativeActive(false);
    shp_led->SetBrushColor(Qt::black);
    emit StatusText(kConnectionPanel, ConnectionPanelText(portText, baudText, false, kConnect2Language));
    btn_Connect2->setText(Tr(TText::ConnectPort, kConnect2Language));
}

void TPortPanel::CloseLinks() {
    if (fSession.IsConnected())
        btn_ConnectClick(btn_Connect);
    if (fSession.AlternativeActive())
        btn_Connect2Click(btn_Connect2);
}

void TPortPanel::SetModuleCommandsAllowed(bool allowed) {
    // Allowed again, the buttons come back at once; the device and photo controls
    // come back as the module reports.
    btn_GetCalibInfo->setEnabled(allowed);
    btn_SendCmd->setEnabled(allowed);
}

void TPortPanel::Timer3Timer(QObject *) {
    // Once per connection, about 300 ms after the port opened.
    Timer3->stop();
    Delay(AfterConnectDelayMs);
    btn_GetCalibInfoClick(btn_GetCalibInfo);
}

void TPortPanel::edt_ComTimeoutChange(QObject *) {
    // Applied at once when the port is open; an empty or bad text is ignored.
    if (const auto timeout = ComTimeoutFromText(edt_ComTimeout->text()))
        fSession.SetReadIntervalTimeout(*timeout);
}

void TPortPanel::btn_GetCalibInfoClick(QObject *) {
    // Asks for the calibration memory and the system parameters; the pauses keep the
    // event loop running, so the answers arrive and fill the controls while
    // the read-parameters protection keeps them from being sent back. An action that
    // starts while another runs (the module's "TYPE" reply) holds the protection too;
    // it drops, and the button comes back, when the outermost action ends.
    std::optional<TReadParsHold> hold;
    auto end = [&] {
        hold.reset();
        if (!fSession.ReadParsIsBusy())
            btn_GetCalibInfo->setEnabled(true);
    };
    try {
        for (const TReadParsStep &step : ReadParsSequence()) {
            switch (step.Kind) {
            case RPS_Begin:
                hold.emplace(fSession);
                btn_GetCalibInfo->setEnabled(false);
                break;
            case RPS_Send: fSender.Send(ModuleActionCommand(step.Action)); break;
            case RPS_Delay: Delay(step.DelayMs); break;
            case RPS_End: end(); break;
            }
        }
    } catch (...) {
        // The button and the device-parameter controls must not stay blocked.
        end();
        throw;
    }
}

void TPortPanel::btn_SendCmdClick(QObject *) {
    fSender.Send(edt_Tx->text());
}

void TPortPanel::ShowSending(const QString &line) {
    edt_Tx->setText(line);
    emit StatusText(kFramePanel, SendingStatusText(LanguageNum));
}

void TPortPanel::ShowSent(int64_t txByteCount) {
    emit StatusText(kSentPanel, SendCountText(LanguageNum, txByteCount));
}

void TPortPanel::ShowReceiveStatus(const TLinkStatus &status) {
    emit StatusText(kCountersPanel, RecvCounterText(fSession.Intake().ReceiveCounters(), LanguageNum));
    emit StatusText(kFramePanel, FrameTypeText(status));
    emit StatusText(kCheckPanel, DataCheckText(status, LanguageNum));
}
