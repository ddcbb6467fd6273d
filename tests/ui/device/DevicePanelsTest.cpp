// The device panels as the window wires them: the module's state switches on the
// device-parameter and photo controls (each on its own report, nothing else in the
// window), the parameter block's photo count reaches the photo column, a recording
// that plays keeps every module command off until a connect, and the lost link's
// notice stays over the pictures until the next connect.

#include "e2e/LinkTestKit.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

constexpr int kSlowMs = 5000;  // a few seconds: enough under the sanitizers, and a red run stays quick

std::vector<QWidget *> DeviceControls(TWindowUnderTest &w) {
    return {w.cbb_ADCResolution, w.cbb_RefreshRate, w.cbb_ArrangeMode, w.chk_AutoSend,
            w.cbb_OutPortNum,    w.cbb_OutBaud,     w.chk_LedEN,       w.chk_FrmHalf};
}

std::vector<QWidget *> PhotoControls(TWindowUnderTest &w) {
    return {w.btn_SaveOnePhoto,  w.btn_ReadLastPhoto, w.edt_CurrentPhotoNum, w.btn_ReadOnePhoto,
            w.btn_ReadPrivPhoto, w.btn_ReadNextPhoto, w.btn_ClearAllPhoto,   w.btn_Reboot,
            w.btn_SetParsDef,    w.btn_SetDT};
}

// The names of the controls among `controls` that are (or are not) enabled.
QStringList Named(const std::vector<QWidget *> &controls, bool enabled) {
    QStringList names;
    for (QWidget *c : controls)
        if (c->isEnabled() == enabled)
            names << c->objectName();
    return names;
}

// Whether each named control of the window is enabled, except `skip`.
QHash<QString, bool> EnabledStates(TWindowUnderTest &w, const std::vector<QWidget *> &skip) {
    QSet<QWidget *> skipped(skip.begin(), skip.end());
    QHash<QString, bool> states;
    for (QWidget *c : w.Form().findChildren<QWidget *>())
        if (!c->objectName().isEmpty() && !skipped.contains(c))
            states.insert(c->objectName(), c->isEnabled());
    return states;
}

QString Changed(const QHash<QString, bool> &before, const QHash<QString, bool> &after) {
    QStringList names;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key(), !it.value()) != it.value())
            names << it.key();
    return names.join(QLatin1Char(' '));
}

// A parameter block as the module reports it, with `photos` saved; the other
// settings as the window starts, so showing it sends nothing back.
TUINT16s Block(uint16_t photos) {
    TUINT16s w(32, 0);
    w[1] = 4608;  // 460800 baud
    w[4] = 2;
    w[5] = 2;
    w[6] = 1;
    w[8] = 1;
    w[10] = 3;
    w[24] = photos;
    return w;
}

}  // namespace

class TstDevicePanels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void moduleStateSwitchesOnEachPanelsControlsAndNothingElse() {
        auto form = MakeStillForm();
        TCapturedErrors errors;
        const auto device = DeviceControls(*form);
        const auto photo = PhotoControls(*form);
        std::vector<QWidget *> both = device;
        both.insert(both.end(), photo.begin(), photo.end());
        QCOMPARE(Named(both, true), QStringList());
        const QHash<QString, bool> neighbours = EnabledStates(*form, both);
        // The display options and the record-and-play group are among the neighbours.
        QVERIFY(neighbours.value(QStringLiteral("chk_Mirror_LR")));
        QVERIFY(neighbours.contains(QStringLiteral("btn_Record")));
        QVERIFY(neighbours.value(QStringLiteral("edt_DelayMs")));  // never switched off

        // The parameters: the device controls only.
        form->Session().Intake().Core().SYSIsOK.store(true);
        form->Form().Timer1Timer(nullptr);
        QCOMPARE(Named(device, false), QStringList());
        QCOMPARE(Named(photo, true), QStringList());
        QCOMPARE(Changed(neighbours, EnabledStates(*form, both)), QString());

        // The calibration: the photo column, its browsing buttons off with no photo
        // saved.
        form->Session().Intake().Core().EEIsOK.store(true);
        form->Form().Timer1Timer(nullptr);
        QCOMPARE(Named(photo, false),
                 (QStringList{QStringLiteral("btn_ReadPrivPhoto"), QStringLiteral("btn_ReadNextPhoto")}));
        QCOMPARE(form->edt_CurrentPhotoNum->text(), QStringLiteral("0"));
        QCOMPARE(Changed(neighbours, EnabledStates(*form, both)), QString());

        // The parameter block's photo count, shown by the device parameters, settles
        // the photo column's box.
        ReportSavedPhotos(*form, 3);
        form->Form().UpdateSysParsShow(Block(3));
        QCOMPARE(form->lbl_SavedPhotoNum->text(), QStringLiteral("3"));
        QCOMPARE(form->edt_CurrentPhotoNum->text(), QStringLiteral("1"));
        QVERIFY(form->btn_ReadNextPhoto->isEnabled());
        QVERIFY(!form->btn_ReadPrivPhoto->isEnabled());
        QVERIFY2(errors.Messages().isEmpty(), qPrintable(errors.Messages().join(QLatin1Char('\n'))));
    }

    void moduleCommandsStayOffWhileARecordingPlays() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("module.kvc"));
        std::string why;
        QVERIFY2(RecordSessionToFile(TSimOptions{}, 24, file.toStdString(), TRecordFormat::Capture, &why),
                 why.c_str());
        auto form = MakeShownForm();
        TCapturedErrors errors;
        form->Session().Intake().Core().SYSIsOK.store(true);
        form->Session().Intake().Core().EEIsOK.store(true);
        form->Form().Timer1Timer(nullptr);
        std::vector<QWidget *> commands = DeviceControls(*form);
        for (QWidget *w : PhotoControls(*form))
            commands.push_back(w);
        QCOMPARE(Named({form->cbb_ADCResolution, form->btn_SaveOnePhoto, form->btn_SendCmd}, false),
                 QStringList());
        commands.push_back(form->btn_GetCalibInfo);
        commands.push_back(form->btn_SendCmd);

        QVERIFY(form->Form().PlayRecording(file));
        QCOMPARE(Named(commands, true), QStringList());
        // The recording's own calibration and parameters switch nothing on.
        const auto first = form->Form().GetShownFrame();
        QTRY_VERIFY_WITH_TIMEOUT(form->Form().GetShownFrame() != first && form->Form().GetShownFrame() &&
                                     form->Form().GetShownFrame()->Subpage >= 0,
                                 kSlowMs);
        QTest::qWait(50);
        QCOMPARE(Named(commands, true), QStringList());
        QVERIFY(form->chk_Mirror_LR->isEnabled());

        // A connect closes the recording: the buttons come back at once, the device
        // and photo controls as the module reports.
        QVERIFY(ConnectWindow(*form, QStringLiteral("SIM")));
        QVERIFY(!form->Session().PlaybackOpen());
        QVERIFY(form->btn_GetCalibInfo->isEnabled() && form->btn_SendCmd->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form->cbb_ADCResolution->isEnabled() && form->btn_SaveOnePhoto->isEnabled(),
                                 kSlowMs);
        QVERIFY(DisconnectWindow(*form));
        QVERIFY2(errors.Messages().isEmpty(), qPrintable(errors.Messages().join(QLatin1Char('\n'))));
    }

    void lostLinkNoticeStaysOverThePicturesUntilTheNextConnect() {
        auto form = MakeShownForm();
        auto pty = std::make_unique<TPtyModule>();
        QVERIFY(ConnectWindow(*form, pty->SlavePath()));
        pty->CloseMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Session().IsConnected(), kSlowMs);
        QVERIFY(form->StatusBar1->PanelText(0).endsWith(QStringLiteral(" 460800 N 8 1 Disconnected")));
        QCOMPARE(form->StatusBar1->PanelText(6), ConnectionLostText(1));
        // A picture shown afterwards leaves the notice.
        form->Form().UpdatePicture(false);
        QCOMPARE(form->StatusBar1->PanelText(6), ConnectionLostText(1));

        // The next connect lets the pictures' own notice back.
        TPtyModule again;
        QVERIFY(ConnectWindow(*form, again.SlavePath()));
        QCOMPARE(form->StatusBar1->PanelText(0),
                 again.SlavePath() + QStringLiteral(" 460800 N 8 1 Connected"));
        form->Form().UpdatePicture(false);
        QVERIFY(form->StatusBar1->PanelText(6) != ConnectionLostText(1));
        QVERIFY(DisconnectWindow(*form));
        QCOMPARE(form->StatusBar1->PanelText(0),
                 again.SlavePath() + QStringLiteral(" 460800 N 8 1 Disconnected"));
    }
};

QTEST_MAIN(TstDevicePanels)
#include "DevicePanelsTest.moc"
