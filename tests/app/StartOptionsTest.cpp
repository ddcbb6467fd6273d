// The window receives the command line's options: port and speed texts in its
// lists, a connect as the user's click once the window is shown, and a word on
// every option it cannot take.

#include "app/StartOptions.h"

#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "serial/SPComm.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/visible/VisibleController.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Each private slot is one Qt test case, run in declaration order by the main function that
// QTEST_MAIN generates; every case builds its own window or bare widget, so no state carries over
// between slots.
class TstStartOptions : public QObject {
    Q_OBJECT

private slots:
    // The options name a pseudo-terminal's slave path at 921600 with Connect set; the port must
    // open with exactly that name and speed, but only once the event loop runs, just as a click on
    // the button would.
    void portAndSpeedConnectOnTheEventLoop() {
        auto form = MakeShownForm();
        TPtyModule pty;
        QVERIFY(pty.IsValid());
        TStartOptions options;
        options.Port = pty.SlavePath();
        options.Baud = 921600;
        options.Connect = true;

        // An empty list means every option was taken; any option the window could not apply would
        // come back as one message each.
        QCOMPARE(ApplyStartOptions(form->Form(), options), QStringList());
        QCOMPARE(form->cbb_Port->currentText(), pty.SlavePath());
        QCOMPARE(form->cbb_Baud->currentText(), QStringLiteral("921600"));
        // The click waits for the event loop.
        QVERIFY(!form->Session().IsConnected());
        // PumpUntil keeps the event loop running until the condition holds or the limit passes, so
        // the queued connect gets its chance to run here.
        QVERIFY(PumpUntil([&] { return form->Session().IsConnected(); }, 5000));
        form->Timer3->stop();
        TComm *comm = Comm1Of(*form);
        QVERIFY(comm && comm->IsOpen());
        // The name the comm object holds is the port path with "//./" in front of it, not the bare
        // path given on the command line.
        QCOMPARE(comm->GetCommName(), QStringLiteral("//./") + pty.SlavePath());
        QCOMPARE(comm->GetBaudRate(), 921600u);
        QCOMPARE(form->btn_Connect->text(), form->Form().GetDisConnectPortCaption());
        // The connection is closed before the pty object goes out of scope at the end of the slot.
        QVERIFY(DisconnectWindow(*form));
    }

    void listItemsAreSelectedAndOtherTextsShownWithoutConnecting() {
        auto form = MakeShownForm();
        TStartOptions options;
        options.Port = QStringLiteral("SIM");
        options.Baud = 115200;
        QCOMPARE(ApplyStartOptions(form->Form(), options), QStringList());
        QCOMPARE(form->cbb_Port->currentText(), QStringLiteral("SIM"));
        // "SIM" is the last entry in the port list, so picking it as an item must select index
        // count() - 1 rather than only setting the text.
        QCOMPARE(form->cbb_Port->currentIndex(), form->cbb_Port->count() - 1);
        QCOMPARE(form->cbb_Baud->currentText(), QStringLiteral("115200"));
        QCOMPARE(form->cbb_Baud->itemText(form->cbb_Baud->currentIndex()), QStringLiteral("115200"));

        // Neither this port nor the speed 123 is in its list, yet both are shown as plain text
        // with no message; Connect is left false, so after 50 ms the session must still be
        // unconnected.
        options.Port = QStringLiteral("/dev/ttyKORVALE-none");
        options.Baud = 123;
        QCOMPARE(ApplyStartOptions(form->Form(), options), QStringList());
        QCOMPARE(form->cbb_Port->currentText(), options.Port);
        QCOMPARE(form->cbb_Baud->currentText(), QStringLiteral("123"));
        QTest::qWait(50);
        QVERIFY(!form->Session().IsConnected());
    }

    void playStartsPlaybackAndOpenShowsATemperatureFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString recording = dir.filePath(QStringLiteral("session 1.kvc"));
        std::string why;
        // A short simulated session is written as a capture file; if recording fails, `why` is
        // filled with the reason.
        QVERIFY(RecordSessionToFile(TSimOptions{}, 6, recording.toStdString(), TRecordFormat::Capture, &why));
        auto form = MakeShownForm();
        TCapturedErrors errors;
        TStartOptions play;
        play.PlayFile = recording;
        QCOMPARE(ApplyStartOptions(form->Form(), play), QStringList());
        // From the event loop, as the user's choice in "Open…" would.
        QVERIFY(!form->Session().PlaybackOpen());
        QVERIFY(PumpUntil([&] { return form->Session().Player().IsPlaying(); }, 5000));
        QCOMPARE(form->Session().Player().Path(), recording);
        QVERIFY(PumpUntil([&] { return form->Form().GetShownFrame() != nullptr; }, 5000));

        // A snapshot's temperatures: 24 lines of 32 values.
        QByteArray text;
        // The cell at row r and column c holds 20 + r + c / 10, so any single cell can be checked
        // against its own value.
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < 32; ++col)
                text += QByteArray::number(20.0 + row + col / 10.0) + ' ';
            text += '\n';
        }
        TStartOptions open;
        open.OpenFile = WriteTempFile(QStringLiteral("MLX_PHOTO_20240102030405.txt"), text);
        QCOMPARE(ApplyStartOptions(form->Form(), open), QStringList());
        QVERIFY(PumpUntil([&] { return form->Form().GetShownTemperatureFile() == open.OpenFile; }, 5000));
        QVERIFY(!form->Session().PlaybackOpen());
        QVERIFY(PumpUntil([&] { return form->Form().GetShownFrame()->Subpage == -1; }, 5000));
        // The frame is indexed column first: column 31, row 23 gives 20 + 23 + 3.1 = 46.1.
        QCOMPARE(form->Form().GetShownFrame()->Pixs_Origin[31][23].Temperature, 20.0 + 23 + 3.1);
        QVERIFY(errors.Messages().isEmpty());

        // A file that is not there is reported for standard error; one that is there
        // but is no temperature file gets the window's own message.
        TStartOptions missing;
        // A missing file is refused straight away, with this exact text returned to the caller.
        missing.PlayFile = dir.filePath(QStringLiteral("none.kvc"));
        QCOMPARE(ApplyStartOptions(form->Form(), missing),
                 QStringList{QStringLiteral("cannot play '%1': no such file").arg(missing.PlayFile)});
        TStartOptions bad;
        bad.OpenFile = recording;
        // A file that exists but is not a temperature file passes ApplyStartOptions with no
        // message; the window's own error shows up later through `errors`, and the file shown
        // before stays shown.
        QCOMPARE(ApplyStartOptions(form->Form(), bad), QStringList());
        QVERIFY(PumpUntil([&] { return !errors.Messages().isEmpty(); }, 5000));
        QCOMPARE(form->Form().GetShownTemperatureFile(), open.OpenFile);
    }

    // A plain QWidget has none of the window's file features, so each option must come back as one
    // message naming the option and quoting its argument.
    void playAndOpenAreReportedNotIgnored() {
        // A window that cannot play or show files says so instead.
        QWidget bare;
        TStartOptions play;
        play.PlayFile = QStringLiteral("session 1.bin");
        const QStringList playSaid = ApplyStartOptions(bare, play);
        QCOMPARE(playSaid.size(), 1);
        QVERIFY(playSaid[0].contains(QStringLiteral("--play 'session 1.bin'")));

        TStartOptions open;
        open.OpenFile = QStringLiteral("MLX_PHOTO_20240102030405.txt");
        const QStringList openSaid = ApplyStartOptions(bare, open);
        QCOMPARE(openSaid.size(), 1);
        QVERIFY(openSaid[0].contains(QStringLiteral("--open 'MLX_PHOTO_20240102030405.txt'")));
    }

    void visibleSelectsTheCameraInItsList() {
        auto form = MakeShownForm();
        TVisibleController &visible = form->Form().Visible();
        visible.SetStorePath(QString());
        auto *sources = ChildNamed<QComboBox>(&form->Form(), "cbb_VisibleSource");
        TStartOptions options;
        // A live test pipeline is given as the visible source; it must become the selected list
        // text and the camera key, and within 10 s it must deliver a first image.
        options.Visible = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=64,height=48");
        QCOMPARE(ApplyStartOptions(form->Form(), options), QStringList());
        QCOMPARE(sources->currentText(), options.Visible);
        QVERIFY(visible.SourceOn());
        QCOMPARE(visible.CameraKey(), options.Visible);
        QVERIFY(PumpUntil([&] { return !visible.NewestImage().isNull(); }, 10000));

        // A pipeline the camera cannot take is said, and nothing changes.
        options.Visible = QStringLiteral("videotestsrc ! appsink");
        const QStringList said = ApplyStartOptions(form->Form(), options);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("--visible 'videotestsrc ! appsink'")), qPrintable(said[0]));
        QVERIFY(visible.CameraKey().startsWith(QStringLiteral("videotestsrc is-live")));
    }

    // With every control missing, each of the four options is reported; the messages come in the
    // order port, baud, connect, visible.
    void aWindowWithoutTheControlsSaysSo() {
        QWidget bare;
        TStartOptions options;
        options.Port = QStringLiteral("SIM");
        options.Baud = 460800;
        options.Connect = true;
        options.Visible = QStringLiteral("/dev/video0");
        const QStringList said = ApplyStartOptions(bare, options);
        QCOMPARE(said.size(), 4);
        QVERIFY(said[3].contains(QStringLiteral("--visible '/dev/video0'")));
        QVERIFY(said[0].contains(QStringLiteral("--port SIM")));
        QVERIFY(said[1].contains(QStringLiteral("--baud 460800")));
        QVERIFY(said[2].contains(QStringLiteral("--connect")));
    }
};

// QTEST_MAIN creates the application object and runs every slot of TstStartOptions.
QTEST_MAIN(TstStartOptions)
#include "StartOptionsTest.moc"
