// The window tells the truth about the live state, as a user sees it: btn_Record
// records only with a module's link open; a module that goes away or falls silent
// leaves a picture marked as no longer live (greyed, with a plate) in the window, the
// big view and snapshots, the alarm frame gone and the recording waiting, all of it
// clearing by itself when frames come again; a picture with frames arriving is the
// frame's bitmap pixel for pixel. The outcome of what the user just did is seen in
// the notice panel ahead of an alarm's notice for a few seconds.

#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "session/ModuleSession.h"
#include "session/SimPort.h"
#include "sim/SimOptions.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/Form_BigView.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/StatusTexts.h"
#include "ui/support/TextCatalogue.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace {

constexpr int kSlowMs = 10000;
constexpr int kFreshNoticeMs = 4000;  // a user's notice over an alarm's

// The share of the pixels of `area` (every `step`th along each axis) that are grey
// (channels within `tolerance`).
double GreyShare(const QImage &image, QRect area = {}, int tolerance = 0, int step = 1) {
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int grey = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += step)
        for (int x = area.left(); x <= area.right(); x += step) {
            const QRgb c = image.pixel(x, y);
            grey += std::abs(qRed(c) - qGreen(c)) <= tolerance &&
                    std::abs(qGreen(c) - qBlue(c)) <= tolerance && std::abs(qRed(c) - qBlue(c)) <= tolerance;
            ++all;
        }
    return all == 0 ? 0.0 : double(grey) / all;
}

// The picture as shown is marked as no longer live (all grey), or is not (colours).
bool Marked(TWindowUnderTest &form) {
    return GreyShare(ShownAtPictureScale(*form.Image1), {}, 0, 4) > 0.97;
}
bool Unmarked(TWindowUnderTest &form) {
    return GreyShare(ShownAtPictureScale(*form.Image1), {}, 0, 4) < 0.5;
}

// The picture is the frame's bitmap, pixel for pixel.
bool SamePixels(const QImage &shown, const TBitmap24 &bmp) {
    if (shown.width() != bmp.Width() || shown.height() != bmp.Height())
        return false;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const int32_t c = bmp.Pixel(x, y);
            if (shown.pixelColor(x, y) != QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                return false;
        }
    return true;
}

QString FieldFile(double hot) {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(c == 10 && r == 5 ? hot : 20.0 + c * 0.2);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\n";
    }
    return WriteTempFile(QStringLiteral("live%1.txt").arg(hot), contents);
}

template <class W>
W *Child(TWindowUnderTest &form, const char *name) {
    return ChildNamed<W>(&form.Form(), name);
}

// The analysis window's alarm on the frame's maximum above `threshold`.
void AlarmAbove(TWindowUnderTest &form, const QString &threshold, int readout = 0) {
    QWidget *window = OpenAnalysisWindow(form);
    PickItem(ChildNamed<QComboBox>(window, "cbb_AlarmReadout"), readout);
    TypeInto(ChildNamed<QLineEdit>(window, "edt_AlarmAbove"), threshold);
    ChildNamed<QCheckBox>(window, "chk_Alarm")->setChecked(true);
}

}  // namespace

class TstLiveState : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> fProgramDir;
    QStringList Files(const QString &pattern) const {
        return QDir(fProgramDir->filePath(QStringLiteral("Photos"))).entryList({pattern}, QDir::Files);
    }
    // At 1500 x 760, the picture on the screen (snapshots grab it from there); its
    // timers run as soon as a link opens.
    std::unique_ptr<TWindowUnderTest> ShownForm() {
        auto form = MakeStillForm();
        form->Form().SetApplicationPathStr(fProgramDir->path() + QLatin1Char('/'));
        form->Form().activateWindow();
        return form;
    }
    // The shown frame's picture, once frames come and the picture is live.
    static bool LiveFramesShown(TWindowUnderTest &form) {
        return PumpUntil(
            [&] {
                const auto shown = form.Form().GetShownFrame();
                return shown && shown->FrameNumber >= 3 && Unmarked(form);
            },
            kSlowMs);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() {
        fProgramDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(fProgramDir->path()).mkdir(QStringLiteral("Photos")));
    }
    void cleanup() { fProgramDir.reset(); }

    void recordIsOnlyForAModulesLink() {
        auto form = ShownForm();
        QVERIFY(QTest::qWaitForWindowActive(&form->Form()));
        TCapturedErrors errors;
        auto *record = Child<QPushButton>(*form, "btn_Record");
        auto *info = Child<QLabel>(*form, "lbl_RecordInfo");
        // Nothing to record yet: the button is off, its key says why.
        QVERIFY(!record->isEnabled());

        // A port that cannot be opened: its message, and still nothing to record.
        QVERIFY(!ConnectWindow(*form, QStringLiteral("/dev/korvale-no-such-port")));
        QCOMPARE(errors.Messages().size(), 1);
        QVERIFY(!record->isEnabled());
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::keyClick(&form->Form(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!form->Session().IsRecording());
        QCOMPARE(record->text(), QStringLiteral("Record"));
        QVERIFY(Files(QStringLiteral("MLX_REC_*")).isEmpty());
        QVERIFY(info->text().isEmpty());
        QCOMPARE(form->StatusBar1->PanelText(6), Tr(TText::RecordNeedsModule, 1));

        // The virtual module: records as before, the clock and frames counting.
        form->cbb_Port->setCurrentIndex(form->cbb_Port->findText(QStringLiteral("SIM")));
        QTest::mouseClick(form->btn_Connect, Qt::LeftButton);
        QVERIFY(form->Session().IsConnected());
        QVERIFY(record->isEnabled());
        QVERIFY(LiveFramesShown(*form));
        QTest::keyClick(&form->Form(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(form->Session().IsRecording());
        QCOMPARE(record->text(), QStringLiteral("Stop"));
        // The clock counts on (a busy machine may show 0:02 before the test looks).
        static const QRegularExpression counted(QStringLiteral("^0:0[1-9]"));
        QTRY_VERIFY_WITH_TIMEOUT(counted.match(info->text()).hasMatch(), 5000);
        QVERIFY2(info->text().contains(QStringLiteral(" frames")), qPrintable(info->text()));
        QVERIFY(form->Session().Recorder().Frames() > 0);
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!form->Session().IsRecording());
        QCOMPARE(Files(QStringLiteral("MLX_REC_*.kvc")).size(), 1);
        QVERIFY(form->StatusBar1->PanelText(6).contains(QStringLiteral("MLX_REC_")));

        // Disconnected by the user: off again.
        QVERIFY(DisconnectWindow(*form));
        QVERIFY(!record->isEnabled());
        QCOMPARE(errors.Messages().size(), 1);
    }

    void moduleThatGoesAwayLeavesAMarkedPictureUntilFramesComeAgain() {
        auto form = ShownForm();
        TCapturedErrors errors;
        auto *record = Child<QPushButton>(*form, "btn_Record");
        auto *info = Child<QLabel>(*form, "lbl_RecordInfo");
        TSimPort sim;
        QString why;
        const QString device = sim.Start(&why);
        QVERIFY2(!device.isEmpty(), qPrintable(why));
        QVERIFY(ConnectWindow(*form, device, true));
        QVERIFY(LiveFramesShown(*form));

        // Live: the picture is the frame's bitmap (no markers), nothing greyed.
        form->chk_ShowTarget->setChecked(false);
        QVERIFY(PumpUntil(
            [&] { return SamePixels(form->Image1->Picture(), form->Form().GetShownFrame()->BmpPic); },
            kSlowMs));
        QVERIFY(GreyShare(ShownAtPictureScale(*form->Image1)) < 0.5);
        QTest::mouseClick(Child<QPushButton>(*form, "btn_BigView"), Qt::LeftButton);
        TForm_BigView *view = form->Form().BigView();
        QVERIFY(view && view->isVisible());
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(form->Session().IsRecording());
        QTRY_VERIFY_WITH_TIMEOUT(info->text().contains(QStringLiteral(" frames\n")), 3000);

        // The module's device vanishes.
        sim.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Session().IsConnected(), kSlowMs);
        QTest::qWait(100);  // frames still decoded are shown
        const QImage marked = ShownAtPictureScale(*form->Image1);
        QVERIFY2(GreyShare(marked) > 0.97, qPrintable(QString::number(GreyShare(marked))));
        // The plate in the middle: white letters on a dark ground.
        const QRect middle(176, 170, 160, 45);
        QVERIFY(GreyShare(marked, middle) == 1.0);
        int white = 0, dark = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) {
                white += qGray(marked.pixel(x, y)) > 200;
                dark += qGray(marked.pixel(x, y)) < 40;
            }
        QVERIFY2(white > 100 && dark > 2000, qPrintable(QStringLiteral("%1 %2").arg(white).arg(dark)));
        // The big view shows the picture as shown, mark and all; the notice says why.
        QCOMPARE(view->Picture()->Picture(), form->Image1->Shown());
        QCOMPARE(form->StatusBar1->PanelText(6), ConnectionLostText(1));
        // The recording waits for the module, its clock running on.
        QVERIFY(form->Session().IsRecording());
        QVERIFY(record->isEnabled());
        QCOMPARE(record->text(), QStringLiteral("Stop"));
        QVERIFY2(info->text().startsWith(QStringLiteral("Waiting for module\n")), qPrintable(info->text()));
        const QString waiting = info->text();
        for (const QString &line : waiting.split(QLatin1Char('\n')))
            QVERIFY2(QFontMetrics(info->font()).horizontalAdvance(line) <= info->width(), qPrintable(line));
        QTRY_VERIFY_WITH_TIMEOUT(info->text() != waiting, 2500);
        QVERIFY(info->text().startsWith(QStringLiteral("Waiting for module\n")));

        // A snapshot is the picture as shown: marked. (It grabs the screen, where the
        // big view would lie over the picture.)
        view->close();
        QTest::qWait(20);
        QTest::mouseDClick(form->Image1, Qt::LeftButton, {}, QPoint(50, 50));
        const QStringList jpegs = Files(QStringLiteral("MLX_PHOTO_*.jpg"));
        QCOMPARE(jpegs.size(), 1);
        const QImage jpeg(fProgramDir->filePath(QStringLiteral("Photos/") + jpegs[0]));
        const double k = jpeg.height() / 400.0;
        const QRect picture(0, int(8 * k), int(512 * k), int(384 * k));
        QVERIFY2(GreyShare(jpeg, picture.adjusted(4, 4, -4, -4), 16) > 0.95,
                 qPrintable(QString::number(GreyShare(jpeg, picture, 16))));

        // A module again: marked until its frames come, then clear by itself.
        TSimPort again;
        const QString device2 = again.Start(&why);
        QVERIFY(ConnectWindow(*form, device2, true));
        QVERIFY(Marked(*form));
        QVERIFY(LiveFramesShown(*form));
        QVERIFY(PumpUntil(
            [&] { return SamePixels(form->Image1->Picture(), form->Form().GetShownFrame()->BmpPic); },
            kSlowMs));
        QVERIFY(GreyShare(ShownAtPictureScale(*form->Image1)) < 0.5);
        QTest::mouseClick(Child<QPushButton>(*form, "btn_BigView"), Qt::LeftButton);
        QVERIFY(PumpUntil([&] { return view->Picture()->Picture() == form->Image1->Shown(); }, kSlowMs));
        QTRY_VERIFY_WITH_TIMEOUT(info->text().contains(QStringLiteral(" frames\n")), 3000);
        QVERIFY(!info->text().startsWith(QStringLiteral("Waiting")));
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!form->Session().IsRecording());
        QVERIFY(DisconnectWindow(*form));
        QVERIFY(errors.Messages().isEmpty());
    }

    void silentModuleMarksThePictureAndTheAlarmFrameGoesUntilItSendsAgain() {
        auto form = ShownForm();
        TCapturedErrors errors;
        auto *info = Child<QLabel>(*form, "lbl_RecordInfo");
        TSimOptions options;
        options.stallEvery = 20;  // silent for 4 s after every 20 frames
        options.stallMs = 4000;
        TSimPort sim;
        QString why;
        const QString device = sim.Start(options, &why);
        QVERIFY2(!device.isEmpty(), qPrintable(why));
        QVERIFY(ConnectWindow(*form, device, true));
        QVERIFY(LiveFramesShown(*form));
        AlarmAbove(*form, QStringLiteral("-50"));
        auto alarmFrame = [&] {
            return ShownAtPictureScale(*form->Image1).pixelColor(1, 200) == kAlarmFrameColor;
        };
        QVERIFY(PumpUntil([&] { return Unmarked(*form) && alarmFrame(); }, kSlowMs));
        QTest::mouseClick(Child<QPushButton>(*form, "btn_Record"), Qt::LeftButton);
        QVERIFY(form->Session().IsRecording());

        // Silent, the link still open: marked, no alarm frame, the recording waits.
        QVERIFY(PumpUntil([&] { return Marked(*form); }, kSlowMs));
        QVERIFY(form->Session().IsConnected());
        QVERIFY(!alarmFrame());
        QVERIFY2(info->text().startsWith(QStringLiteral("Waiting for module\n")), qPrintable(info->text()));

        // Frames again: all back by itself.
        QVERIFY(PumpUntil([&] { return Unmarked(*form); }, kSlowMs));
        QVERIFY(alarmFrame());
        QTRY_VERIFY_WITH_TIMEOUT(info->text().contains(QStringLiteral(" frames\n")), 1500);
        QTest::mouseClick(Child<QPushButton>(*form, "btn_Record"), Qt::LeftButton);
        QVERIFY(DisconnectWindow(*form));
        QVERIFY(errors.Messages().isEmpty());
    }

    void lostLinkMarksAStillPictureInChineseTooAndAFileClearsIt() {
        TWindowUnderTest form;
        form.Form().SetLanguageNum(0);
        form.Form().show();
        QTest::qWait(0);
        TCapturedErrors errors;
        form.Image().LoadDatasFromTemperatureFile(FieldFile(30.0).toStdString());
        form.Form().Timer1Timer(form.Timer1);
        const QImage live = ShownAtPictureScale(*form.Image1);
        // The module's link is lost (no port was open): the picture is marked, and a
        // file that opens shows unmarked.
        emit form.Session().LinkLost();
        QVERIFY(Marked(form));
        QVERIFY(Tr(TText::NoSignal, 0) != Tr(TText::NoSignal, 1));
        form.Form().SetOpenFileChooser([] { return FieldFile(30.0); });
        QTest::mouseClick(ChildNamed<QPushButton>(&form.Form(), "btn_OpenCapture"), Qt::LeftButton);
        QCOMPARE(ShownAtPictureScale(*form.Image1), live);
        QVERIFY(errors.Messages().isEmpty());
    }

    void outcomeOfTheUsersActionIsSeenAheadOfAnAlarm() {
        auto form = MakeStillForm();
        form->Form().SetApplicationPathStr(fProgramDir->path() + QLatin1Char('/'));
        TCapturedErrors errors;
        auto show = [&](double hot) {
            form->Image().LoadDatasFromTemperatureFile(FieldFile(hot).toStdString());
            form->Form().Timer1Timer(form->Timer1);
        };
        show(40.0);
        // A region round the hot cell, the alarm on its maximum above 50.
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(150, 70));
        QTest::mouseMove(form->Image1, QPoint(190, 110));
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(190, 110));
        AlarmAbove(*form, QStringLiteral("50"), 1);
        show(55.0);
        const QString alarm = form->StatusBar1->PanelText(6);
        QVERIFY2(alarm.contains(QStringLiteral("Alarm")), qPrintable(alarm));
        QCOMPARE(ShownAtPictureScale(*form->Image1).pixelColor(1, 200), kAlarmFrameColor);

        // A snapshot: its outcome stays over the alarm's notice while frames come ...
        QTest::mouseDClick(form->Image1, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(Files(QStringLiteral("MLX_PHOTO_*.jpg")).size(), 1);
        const QString saved = form->StatusBar1->PanelText(6);
        QVERIFY2(saved.contains(QStringLiteral("MLX_PHOTO_")), qPrintable(saved));
        show(56.0);
        QCOMPARE(form->StatusBar1->PanelText(6), saved);
        QTest::qWait(kFreshNoticeMs / 2);
        show(57.0);
        QCOMPARE(form->StatusBar1->PanelText(6), saved);
        // ... for a few seconds; then the alarm's notice returns, without a frame too.
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusBar1->PanelText(6).contains(QStringLiteral("Alarm")),
                                 kFreshNoticeMs);
        show(58.0);
        QVERIFY2(form->StatusBar1->PanelText(6).contains(QStringLiteral("Alarm")),
                 qPrintable(form->StatusBar1->PanelText(6)));
        // A file picture with no module is no lost signal: the alarm frame stays.
        QCOMPARE(ShownAtPictureScale(*form->Image1).pixelColor(1, 200), kAlarmFrameColor);

        // Without an alarm the frame's own notice follows a fresh one as before.
        show(40.0);
        form->Form().ShowNotice(QStringLiteral("done"), 100);
        QCOMPARE(form->StatusBar1->PanelText(6), QStringLiteral("done"));
        QTest::qWait(150);
        show(41.0);
        QVERIFY(form->StatusBar1->PanelText(6) != QStringLiteral("done"));
        QVERIFY(errors.Messages().isEmpty());
    }
};

QTEST_MAIN(TstLiveState)
#include "LiveStateTest.moc"
