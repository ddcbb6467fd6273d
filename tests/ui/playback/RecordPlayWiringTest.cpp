// What the record-and-play panel asks of the rest of the window reaches it: a
// recording that opens closes the module's link and turns the module's commands off,
// and only those (the display options, the analysis and export buttons keep their
// state); connecting again gives them back. Space plays and pauses only an open
// recording, and never inside an edit box. A temperature file on show is drawn and
// shown again when a display option changes, and a file that opens lifts the
// lost-link hold on the notice panel. The panel follows the window's language.

#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kSlowMs = 5000;

// The enabled state of every named control of the window's client area.
QMap<QString, bool> EnabledStates(TWindowUnderTest &form) {
    QMap<QString, bool> states;
    for (QWidget *w : form.ScrollBox1Content->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QStringLiteral("qt_")))
            states.insert(name, w->isEnabled());
    }
    return states;
}

// The names whose state differs between `a` and `b`.
QSet<QString> Changed(const QMap<QString, bool> &a, const QMap<QString, bool> &b) {
    QSet<QString> changed;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (b.value(it.key(), !it.value()) != it.value())
            changed.insert(it.key());
    return changed;
}

// The module's commands: its parameters, its photo store, the calibration request and
// the free command.
const QSet<QString> &ModuleCommands() {
    static const QSet<QString> names = {
        "cbb_ADCResolution", "cbb_RefreshRate",   "cbb_ArrangeMode",     "chk_AutoSend",
        "cbb_OutPortNum",    "cbb_OutBaud",       "chk_LedEN",           "chk_FrmHalf",
        "btn_SaveOnePhoto",  "btn_ReadLastPhoto", "edt_CurrentPhotoNum", "btn_ReadOnePhoto",
        "btn_ReadPrivPhoto", "btn_ReadNextPhoto", "btn_ClearAllPhoto",   "btn_Reboot",
        "btn_SetParsDef",    "btn_SetDT",         "btn_GetCalibInfo",    "btn_SendCmd"};
    return names;
}

QString MakeCapture(const QTemporaryDir &dir, int frames) {
    const QString path = dir.filePath(QStringLiteral("wiring.kvc"));
    std::string why;
    if (!RecordSessionToFile(TSimOptions{}, frames, path.toStdString(), TRecordFormat::Capture, &why))
        qWarning("%s", why.c_str());
    return path;
}

QString FieldFile() {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(20.0 + c * 0.5 + r * 0.25, 'f', 2);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\r\n";
    }
    return WriteTempFile(QStringLiteral("field.txt"), contents);
}

void OpenWithButton(TWindowUnderTest &form, const QString &path) {
    form.Form().SetOpenFileChooser([path] { return path; });
    QTest::mouseClick(ChildNamed<QPushButton>(&form.Form(), "btn_OpenCapture"), Qt::LeftButton);
}

uint64_t PublishedNumber(TWindowUnderTest &form) {
    const auto p = form.Image().GetPublished();
    return p ? p->FrameNumber : 0;
}

void NoFocus() {
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
}

bool ConnectSim(TWindowUnderTest &form) {
    form.cbb_Port->setCurrentIndex(form.cbb_Port->findText(QStringLiteral("SIM")));
    QTest::mouseClick(form.btn_Connect, Qt::LeftButton);
    return form.Session().IsConnected() &&
           PumpUntil(
               [&] {
                   return form.Session().CalibrationReceived() && form.Session().ParametersReceived() &&
                          form.cbb_ADCResolution->isEnabled() && form.btn_SaveOnePhoto->isEnabled();
               },
               kSlowMs);
}

}  // namespace

class TstRecordPlayWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void openRecordingTurnsOnlyTheModuleCommandsOffAndConnectGivesThemBack() {
        QTemporaryDir dir;
        const QString capture = MakeCapture(dir, 40);  // 5 s: still playing when the test connects
        auto form = MakeShownForm();
        TCapturedErrors errors;
        QVERIFY(ConnectSim(*form));
        const QMap<QString, bool> live = EnabledStates(*form);
        for (const QString &name : ModuleCommands())
            QVERIFY2(live.contains(name), qPrintable(name));
        QVERIFY(live.value(QStringLiteral("btn_Record")) && !live.value(QStringLiteral("btn_PlayPause")));

        OpenWithButton(*form, capture);
        QVERIFY(form->Session().Player().IsPlaying());
        // The link closed first, and the notice panel says what plays.
        QVERIFY(!form->Session().IsConnected());
        QVERIFY2(form->StatusBar1->PanelText(6).contains(QDir::toNativeSeparators(capture)),
                 qPrintable(form->StatusBar1->PanelText(6)));
        const QMap<QString, bool> playing = EnabledStates(*form);
        for (const QString &name : ModuleCommands())
            QVERIFY2(!playing.value(name), qPrintable(name));
        QSet<QString> expected;
        for (const QString &name : ModuleCommands())
            if (live.value(name))
                expected.insert(name);
        expected << QStringLiteral("btn_Record") << QStringLiteral("btn_PlayPause")
                 << QStringLiteral("sld_Playback");
        QCOMPARE(Changed(live, playing), expected);
        // Frames of the recording switch none of the module's controls on.
        QTest::qWait(300);
        QCOMPARE(EnabledStates(*form), playing);

        // A connect closes the recording: the command buttons are back at once, the
        // module's other controls as the module reports; the rest is as it was.
        QVERIFY(ConnectSim(*form));
        QVERIFY(!form->Session().PlaybackOpen());
        QTRY_COMPARE_WITH_TIMEOUT(EnabledStates(*form), live, kSlowMs);
        QVERIFY(errors.Messages().isEmpty());
        QVERIFY(DisconnectWindow(*form));
    }

    void spacePlaysAndPausesOnlyAnOpenRecordingAndNotInAnEditBox() {
        QTemporaryDir dir;
        const QString capture = MakeCapture(dir, 40);
        auto form = MakeShownForm();
        form->Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form->Form()));
        TCapturedErrors errors;
        TCapturePlayer &player = form->Session().Player();
        auto *playPause = ChildNamed<QPushButton>(&form->Form(), "btn_PlayPause");

        OpenWithButton(*form, capture);
        QVERIFY(player.IsPlaying());
        NoFocus();  // a focused button would take Space itself
        QTest::keyClick(&form->Form(), Qt::Key_Space);
        QVERIFY(!player.IsPlaying());
        QCOMPARE(playPause->text(), QStringLiteral("Play"));
        QTest::keyClick(&form->Form(), Qt::Key_Space);
        QVERIFY(player.IsPlaying());
        QCOMPARE(playPause->text(), QStringLiteral("Pause"));

        // Typed into an edit box, Space is a space.
        form->edt_Tx->setFocus();
        form->edt_Tx->clear();
        QTest::keyClick(form->edt_Tx, Qt::Key_Space);
        QCOMPARE(form->edt_Tx->text(), QStringLiteral(" "));
        QVERIFY(player.IsPlaying());

        // Closed (a port connects), the key opens and plays nothing.
        QVERIFY(ConnectSim(*form));
        QVERIFY(DisconnectWindow(*form));
        NoFocus();
        QTest::keyClick(&form->Form(), Qt::Key_Space);
        QVERIFY(!player.IsOpen() && !player.IsPlaying());
        QVERIFY(!playPause->isEnabled());
        QVERIFY(errors.Messages().isEmpty());
    }

    void temperatureFileIsShownAgainWhenADisplayOptionChanges() {
        auto form = MakeStillForm();
        TCapturedErrors errors;
        // With no file on show, an option change publishes nothing.
        const uint64_t idle = PublishedNumber(*form);
        form->chk_ShowTarget->setChecked(!form->chk_ShowTarget->isChecked());
        QCOMPARE(PublishedNumber(*form), idle);

        // The link was lost: the notice panel holds that notice against the frames'.
        emit form->Form().Session().LinkLost();
        const QString file = FieldFile();
        OpenWithButton(*form, file);
        QCOMPARE(form->Form().GetShownTemperatureFile(), file);
        QVERIFY2(form->StatusBar1->PanelText(6).contains(QDir::toNativeSeparators(file)),
                 qPrintable(form->StatusBar1->PanelText(6)));
        // Shown at once, with no module ticking the feed.
        const uint64_t opened = PublishedNumber(*form);
        QVERIFY(opened > idle);
        QVERIFY(form->Form().GetShownFrame());
        QCOMPARE(form->Form().GetShownFrame()->FrameNumber, opened);

        // An option that changes the picture: the file is read and shown again, and
        // the frame's own notice may take the panel (the file lifted the hold).
        form->Form().ShowNotice(QStringLiteral("expired"), 0);
        const QImage before = form->Image1->Picture();
        PickItem(form->cbb_GrayColor_SubMeth, 9);  // grey
        const uint64_t redrawn = PublishedNumber(*form);
        QVERIFY(redrawn > opened);
        QCOMPARE(form->Form().GetShownFrame()->FrameNumber, redrawn);
        QVERIFY(form->Image1->Picture() != before);
        QVERIFY(form->StatusBar1->PanelText(6) != QStringLiteral("expired"));
        QVERIFY(errors.Messages().isEmpty());
    }

    void panelFollowsTheWindowsLanguage() {
        QTemporaryDir dir;
        const QString capture = MakeCapture(dir, 16);
        TWindowUnderTest form;
        form.Form().SetLanguageNum(0);
        form.Form().show();
        QTest::qWait(0);
        auto *record = ChildNamed<QPushButton>(&form.Form(), "btn_Record");
        auto *playPause = ChildNamed<QPushButton>(&form.Form(), "btn_PlayPause");
        QCOMPARE(record->text(), Tr(TText::RecordStart, 0));
        QVERIFY(form.Form().PlayRecording(capture));
        QCOMPARE(playPause->text(), Tr(TText::Pause, 0));
        QVERIFY2(
            form.StatusBar1->PanelText(6).startsWith(Tr(TText::Playing, 0).section(QLatin1Char('%'), 0, 0)),
            qPrintable(form.StatusBar1->PanelText(6)));

        // English from the next resize on.
        form.Form().SetLanguageNum(1);
        form.Form().resize(form.Form().width() - 10, form.Form().height());
        QTest::qWait(0);
        QCOMPARE(playPause->text(), QStringLiteral("Pause"));
        QCOMPARE(ChildNamed<QWidget>(&form.Form(), "grp_RecordPlay")->property("title").toString(),
                 QStringLiteral("Record And Play"));
    }
};

QTEST_MAIN(TstRecordPlayWiring)
#include "RecordPlayWiringTest.moc"
