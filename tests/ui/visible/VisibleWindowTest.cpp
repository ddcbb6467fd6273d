// The visible camera in the classic window: the "Visible camera" group, a camera fused
// into the picture by the user's choice, a camera that ends mid-session, the align
// mode (drag, wheel, two-point), alignments kept per module, camera and preset, and
// readings that never change with fusion.

#include "e2e/LinkTestKit.h"
#include "fusion/Alignment.h"
#include "pipeline/MLX90640.h"
#include "session/CapturePlayer.h"
#include "session/CaptureRecorder.h"
#include "session/ModuleSession.h"
#include "session/VisibleAlignmentStore.h"
#include "session/VisibleTrack.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/SnapshotFiles.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/visible/VisibleController.h"
#include "ui/visible/VisiblePanel.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// 20 °C with a warm block (30 °C) and a hot cell (50 °C at column 10, row 5); `shift`
// moves both to tell two files apart.
QString TemperatureFile(const QString &name, int shift = 0) {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c) {
            double t = 20.0 + 0.1 * c;
            if (c >= 20 + shift && c < 26 + shift && r >= 12 && r < 18)
                t = 30.0;
            if (c == 10 + shift && r == 5)
                t = 50.0;
            line << QString::number(t);
        }
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\n";
    }
    return WriteTempFile(name, contents);
}

// A camera that shows a plain blue picture, for `frames` frames (0: endless).
QString BlueCamera(int frames = 0) {
    QString p = QStringLiteral("videotestsrc pattern=solid-color foreground-color=0xff0000ff");
    if (frames > 0)
        p += QStringLiteral(" num-buffers=%1").arg(frames);
    return p + QStringLiteral(" ! video/x-raw,width=160,height=120,framerate=30/1");
}

void Send(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void Drag(QWidget *w, QPoint from, QPoint to) {
    Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint mid = (from + to) / 2;
    Send(w, QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void Click(QWidget *w, QPoint at) {
    Send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void Wheel(QWidget *w, QPoint at, int delta) {
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

QImage Picture(TWindowUnderTest &w) {
    return ShownAtPictureScale(*w.Image1);
}

}  // namespace

class TstVisibleWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;
    std::unique_ptr<QTemporaryDir> fDir;

    TVisibleController &Visible() { return fForm->Form().Visible(); }
    QComboBox *Sources() { return ChildNamed<QComboBox>(&fForm->Form(), "cbb_VisibleSource"); }
    QComboBox *Modes() { return ChildNamed<QComboBox>(&fForm->Form(), "cbb_FusionMode"); }
    QPushButton *AlignButton() { return ChildNamed<QPushButton>(&fForm->Form(), "btn_FusionAlign"); }

    void ShowFile(const QString &path) {
        fForm->Image().LoadDatasFromTemperatureFile(path.toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
    }

    // The user types a pipeline into the source list and presses Enter; the camera's
    // first frame is in the picture.
    void TypeSource(const QString &text) {
        QComboBox *box = Sources();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        fDir = std::make_unique<QTemporaryDir>();
        fForm = MakeStillForm();
        Visible().SetStorePath(fDir->filePath(QStringLiteral("alignments.json")));
        // A camera that ends stays ended for the test.
        Visible().Source().SetRetryDelays(60000, 60000);
    }
    void cleanup() {
        fForm.reset();
        fDir.reset();
    }

    void theGroupHoldsItsControlsAndChangesNothingByDefault() {
        QGroupBox *group = ChildNamed<QGroupBox>(&fForm->Form(), "grp_Visible");
        QCOMPARE(group->title(), QStringLiteral("Visible camera"));
        QCOMPARE(Sources()->itemText(0), QStringLiteral("None"));
        QVERIFY(Sources()->isEditable());
        QStringList modes;
        for (int i = 0; i < Modes()->count(); ++i)
            modes << Modes()->itemText(i);
        QCOMPARE(modes, QStringList({"Thermal", "Visible", "Blend", "Picture-in-picture", "Edges"}));
        auto *amount = ChildNamed<QSlider>(&fForm->Form(), "trk_FusionAmount");
        QCOMPARE(amount->minimum(), 0);
        QCOMPARE(amount->maximum(), 100);
        QVERIFY(AlignButton()->isCheckable());
        ChildNamed<QComboBox>(&fForm->Form(), "cbb_FusionPreset");
        ChildNamed<QPushButton>(&fForm->Form(), "btn_FusionPresetSave");
        // Inside the window's default area: no scroll bar appears for it.
        QVERIFY(group->geometry().bottom() < fForm->ScrollBox1->viewport()->height());
        QVERIFY(!group->geometry().intersects(fForm->Image1->geometry()));

        // A camera on, fused as "Thermal": the picture is pixel for pixel the one
        // without a camera; "Visible" then shows the camera.
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        const QImage none = Picture(*fForm);
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        QVERIFY(Visible().SourceOn());
        fForm->Form().Timer1Timer(fForm->Timer1);
        ShowFile(TemperatureFile(QStringLiteral("a2.txt")));
        QCOMPARE(Picture(*fForm), none);
        PickItem(Modes(), 1);
        const QColor shown = Picture(*fForm).pixelColor(256, 192);
        QVERIFY2(shown.blue() > 200 && shown.red() < 40, qPrintable(shown.name()));
        // Back to "None": the camera stops and the picture is the thermal one again.
        PickItem(Sources(), 0);
        QVERIFY(!Visible().SourceOn());
        QCOMPARE(Picture(*fForm), none);
    }

    void aCameraThatEndsLeavesTheThermalViewRunning() {
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        const QImage thermal = Picture(*fForm);
        PickItem(Modes(), 2);  // Blend
        TypeSource(BlueCamera(15));
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        QVERIFY(Picture(*fForm) != thermal);
        // The pipeline ends: the picture goes back to the thermal one, with a notice.
        QTRY_VERIFY_WITH_TIMEOUT(Visible().NewestImage().isNull(), 10000);
        QCOMPARE(Visible().Source().State(), TVisibleState::Failed);
        QCOMPARE(Picture(*fForm), thermal);
        QVERIFY(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("visible camera stopped")));
        // New thermal frames still show.
        ShowFile(TemperatureFile(QStringLiteral("b.txt"), 3));
        QVERIFY(Picture(*fForm) != thermal);
        QVERIFY(Visible().SourceOn());  // and the camera is tried again later
    }

    // A camera frame is in the picture as soon as its arrival is told, with no timer
    // to wait for: the picture is never more than a thermal frame behind the camera.
    void aCameraFrameIsTakenAsItArrives() {
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        PickItem(Modes(), 1);
        TypeSource(
            QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xff0000ff ! "
                           "video/x-raw,width=160,height=120,framerate=10/1"));
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        for (int k = 0; k < 4; ++k) {
            QTest::qWait(150);
            const uint64_t shown = Visible().LayerSequence();
            // A newer frame arrives on the camera's thread while this one is busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            QVERIFY(Visible().Source().FrameCount() > shown);
            // Only the arrival is told (the camera's thread wakes this one): no timer
            // waits to take the frame.
            const auto *coalesce = Visible().findChild<QTimer *>(QStringLiteral("CoalesceTimer"));
            QVERIFY(coalesce && !coalesce->isActive());
            QCoreApplication::processEvents();
            QVERIFY(!coalesce->isActive());
            QVERIFY2(Visible().LayerSequence() > shown, qPrintable(QString::number(k)));
        }
    }

    // Thermal pictures as often as a camera's or more often: a camera frame is shown
    // with the next one, not composed and drawn on its own as well; one with no thermal
    // picture after it is drawn on its own; slower thermal pictures draw it at once.
    void aCameraFrameGoesWithTheNextThermalPictureWhileThoseKeepUp() {
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        TPictureArea &area = fForm->Form().PictureArea();
        area.SetLive(true, QDateTime::currentDateTimeUtc());
        const auto still = fForm->Form().GetShownFrame();
        QVERIFY(still);
        const auto feed = [&] { area.FeedFrameReady(std::make_shared<TMLX90640Published>(*still)); };
        const auto camera = [&](QColor colour) {
            TVisibleLayer layer;
            layer.Image = QImage(64, 48, QImage::Format_RGB888);
            layer.Image.fill(colour);
            layer.Mode = fusion::TFusionMode::Visible;
            area.SetVisibleFrame(layer);
        };
        const auto shows = [&](QColor colour) { return Picture(*fForm).pixelColor(200, 150) == colour; };
        const auto *due = area.findChild<QTimer *>(QStringLiteral("VisibleDueTimer"));
        QVERIFY(due);

        // (Every picture is of the same frame: the thermal one is grabbed first, so
        // nothing slow stands between a thermal picture and the camera frame after it.)
        const QImage thermal = Picture(*fForm);
        for (int k = 0; k < 16; ++k)
            feed();  // thermal pictures one after another
        camera(Qt::blue);
        QCOMPARE(Picture(*fForm), thermal);
        QVERIFY(due->isActive());
        feed();
        camera(Qt::red);           // right after a thermal picture, and none after it
        QVERIFY(shows(Qt::blue));  // that thermal picture took the waiting frame
        QVERIFY(due->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(shows(Qt::red), 1000);
        QVERIFY(!due->isActive());

        // Thermal pictures in bursts (a line read in chunks of several frames): a
        // camera frame in the gap between two bursts waits for the next burst.
        for (int burst = 0; burst < 5; ++burst) {
            QTest::qWait(60);
            for (int k = 0; k < 4; ++k)
                feed();
        }
        QTest::qWait(45);
        camera(Qt::yellow);
        QVERIFY(!shows(Qt::yellow));
        QVERIFY(due->isActive());
        feed();
        QVERIFY(shows(Qt::yellow));
        QVERIFY(!due->isActive());

        for (int k = 0; k < 6; ++k) {
            QTest::qWait(80);  // slower than a camera
            feed();
        }
        camera(Qt::green);
        QVERIFY(shows(Qt::green));
        QVERIFY(!due->isActive());
    }

    void aSourceThatCannotStartIsSaid() {
        TypeSource(QStringLiteral("videotestsrc ! appsink"));
        QVERIFY(!Visible().SourceOn());
        QVERIFY(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("cannot start")));
        QCOMPARE(Visible().Source().State(), TVisibleState::Off);
    }

    void dragAndWheelAlignAndAreKeptPerPreset() {
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        const fusion::TAlignment start = Visible().Alignment();
        QCOMPARE(start, fusion::FitWholeField(640, 480));
        TPictureBox *img = fForm->Image1;
        const QImage before = Picture(*fForm);

        // Outside the align mode a drag is no alignment.
        Drag(img, QPoint(100, 100), QPoint(164, 132));
        QCOMPARE(Visible().Alignment(), start);

        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        QVERIFY(AlignButton()->isChecked());
        // 64 x 32 picture pixels of 512 x 384 are 4 x 2 sensor pixels.
        Drag(img, QPoint(100, 100), QPoint(164, 132));
        QCOMPARE(Visible().Alignment().offsetX, start.offsetX + 4.0);
        QCOMPARE(Visible().Alignment().offsetY, start.offsetY + 2.0);
        QVERIFY(Picture(*fForm) != before);  // both pictures show while aligning
        // The wheel scales about the cursor: the visible point under it stays put.
        const fusion::TAlignment moved = Visible().Alignment();
        const fusion::TPoint under{256 * 32.0 / 512, 192 * 24.0 / 384};
        const fusion::TPoint v = fusion::SensorToVisible(moved, under);
        Wheel(img, QPoint(256, 192), 240);
        const fusion::TAlignment scaled = Visible().Alignment();
        QVERIFY(std::abs(scaled.scale - moved.scale * 1.05 * 1.05) < 1e-12);
        const fusion::TPoint still = fusion::VisibleToSensor(scaled, v);
        QVERIFY(std::abs(still.x - under.x) < 1e-9 && std::abs(still.y - under.y) < 1e-9);

        // Leaving the mode keeps it for this module, camera and "1 m", in the file.
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        TVisibleAlignmentStore stored;
        QString error;
        QVERIFY2(stored.Load(fDir->filePath(QStringLiteral("alignments.json")), &error), qPrintable(error));
        fusion::TAlignment found;
        QVERIFY(stored.Find({QStringLiteral("COM4"), BlueCamera(), QStringLiteral("1 m")}, found));
        QCOMPARE(found, scaled);

        // A second preset: named and saved, then the first chosen again.
        auto *preset = ChildNamed<QComboBox>(&fForm->Form(), "cbb_FusionPreset");
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        Drag(img, QPoint(200, 200), QPoint(232, 200));
        QTest::mouseClick(AlignButton(), Qt::LeftButton);  // saved under "1 m" again
        const fusion::TAlignment near = Visible().Alignment();
        TypeInto(preset, QStringLiteral("3 m"));
        QTest::mouseClick(ChildNamed<QPushButton>(&fForm->Form(), "btn_FusionPresetSave"), Qt::LeftButton);
        QCOMPARE(preset->count(), 2);
        QCOMPARE(preset->itemText(1), QStringLiteral("3 m"));
        PickItem(preset, 0);
        QCOMPARE(Visible().Alignment(), near);

        // The camera chosen anew later finds its alignment.
        PickItem(Sources(), 0);
        QCOMPARE(Visible().Alignment(), fusion::FitWholeField(640, 480));
        TypeSource(BlueCamera());
        QCOMPARE(Visible().Alignment(), near);
    }

    void twoPointAlignmentSolvesFromFourClicks() {
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        PickItem(Modes(), 2);
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        const fusion::TAlignment before = Visible().Alignment();
        TPictureBox *img = fForm->Image1;
        const auto sensor = [](QPoint p) { return fusion::TPoint{p.x() * 32.0 / 512, p.y() * 24.0 / 384}; };
        // The thermal feature, then the same one in the visible picture (shown alone
        // for that click), twice.
        const QPoint thermal1(96, 80), visible1(150, 120), thermal2(400, 300), visible2(430, 330);
        QCOMPARE(Visible().TwoPointStep(), 1);
        Click(img, thermal1);
        QCOMPARE(Visible().Layer().Mode, fusion::TFusionMode::Visible);
        Click(img, visible1);
        Click(img, thermal2);
        Click(img, visible2);
        QCOMPARE(Visible().TwoPointStep(), 1);  // done: a new pair may start
        const fusion::TAlignment solved = Visible().Alignment();
        QVERIFY(!(solved == before));
        // The visible features now lie on their thermal ones.
        for (const auto &[t, v] : {std::pair{thermal1, visible1}, std::pair{thermal2, visible2}}) {
            const fusion::TPoint at =
                fusion::VisibleToSensor(solved, fusion::SensorToVisible(before, sensor(v)));
            QVERIFY2(std::abs(at.x - sensor(t).x) < 1e-6 && std::abs(at.y - sensor(t).y) < 1e-6,
                     qPrintable(QStringLiteral("%1,%2").arg(at.x).arg(at.y)));
        }
        QCOMPARE(Visible().Layer().Mode, fusion::TFusionMode::Blend);
        // Two clicks on one spot are no alignment: it is said, and nothing changes.
        Click(img, thermal1);
        Click(img, visible1);
        Click(img, thermal1);
        Click(img, visible1);
        QCOMPARE(Visible().Alignment(), solved);
        QVERIFY(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("failed")));
    }

    void aSnapshotKeepsTheCamerasFrameBesideTheFusedPicture() {
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("Photos")));
        QDir photos(program.filePath(QStringLiteral("Photos")));
        fForm->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        ShowFile(TemperatureFile(QStringLiteral("a.txt")));
        // Without a camera: the picture and its temperatures, as ever.
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(photos.entryList(QDir::Files).size(), 2);
        for (const QString &f : photos.entryList(QDir::Files))
            QVERIFY(photos.remove(f));

        PickItem(Modes(), 1);  // Visible
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        // A file of another program already holds the companion's name of the first
        // stem: the snapshot takes the next stem whole, nothing is overwritten. (Both
        // snapshots early in one second, so they share the second's stem.)
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().msec() < 100, 2000);
        const QString stem = SnapshotStem(QDateTime::currentDateTime());
        QFile other(photos.filePath(stem + QStringLiteral("-visible.jpg")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not ours");
        other.close();
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(100, 100));
        QStringList files = photos.entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 7);
        QFile kept(other.fileName());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("not ours"));
        for (const QString &name : {stem + QStringLiteral("_2"), stem + QStringLiteral("_3")}) {
            QVERIFY2(files.contains(name + QStringLiteral(".jpg")), qPrintable(files.join(' ')));
            QVERIFY(files.contains(name + QStringLiteral(".txt")));
            // The camera's own frame, at the size the source asks for.
            const QImage frame(photos.filePath(name + QStringLiteral("-visible.jpg")));
            QCOMPARE(frame.size(), QSize(640, 480));
            const QColor c = frame.pixelColor(320, 240);
            QVERIFY2(c.blue() > 200 && c.red() < 40, qPrintable(c.name()));
            // The snapshot is the fused picture (here the camera alone).
            const QImage shot(photos.filePath(name + QStringLiteral(".jpg")));
            const QColor s = shot.pixelColor(shot.width() / 3, shot.height() / 2);
            QVERIFY2(s.blue() > 180 && s.red() < 60, qPrintable(s.name()));
        }
    }

    void aRecordingKeepsTheTrackAndPlaysItBack() {
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("Photos")));
        fForm->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        fForm->cbb_Port->setCurrentIndex(fForm->cbb_Port->findText(QStringLiteral("SIM")));
        QTest::mouseClick(fForm->btn_Connect, Qt::LeftButton);
        QVERIFY(PumpUntil([&] { return fForm->Session().CalibrationReceived(); }, 10000));
        PickItem(Modes(), 1);  // Visible
        // A camera that gives two seconds of pictures, then ends mid-recording.
        TypeSource(
            QStringLiteral("videotestsrc is-live=true num-buffers=40 pattern=solid-color "
                           "foreground-color=0xff0000ff ! video/x-raw,width=160,height=120,framerate=20/1"));
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        auto *record = ChildNamed<QPushButton>(&fForm->Form(), "btn_Record");
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(fForm->Session().IsRecording());
        const QString capture = QString::fromStdString(fForm->Session().Recorder().Path());
        QTRY_VERIFY_WITH_TIMEOUT(Visible().Track() && Visible().Track()->Frames() > 2, 10000);
        // The camera is pulled: the thermal recording goes on.
        QTRY_COMPARE_WITH_TIMEOUT(Visible().Source().State(), TVisibleState::Failed, 10000);
        const uint64_t frames = fForm->Session().Recorder().Frames();
        QVERIFY(PumpUntil([&] { return fForm->Session().Recorder().Frames() > frames + 3; }, 10000));
        QVERIFY(fForm->Session().IsRecording());
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(!fForm->Session().IsRecording());
        QTRY_VERIFY(!Visible().Track());

        // The track beside the capture: the camera's frames at rising times from the
        // capture's start, blue.
        TVisibleTrackReader reader;
        QString error;
        QVERIFY2(reader.Open(VisibleTrackPath(capture), &error), qPrintable(error));
        std::vector<int64_t> times;
        TVisibleTrackFrame f;
        while (reader.Next(f)) {
            if (times.empty()) {
                const QColor c = QImage(f.rgb.data(), f.width, f.height, 3 * f.width, QImage::Format_RGB888)
                                     .pixelColor(f.width / 2, f.height / 2);
                QVERIFY2(c.blue() > 200 && c.red() < 40, qPrintable(c.name()));
            }
            QVERIFY(times.empty() || f.us > times.back());
            times.push_back(f.us);
        }
        QVERIFY2(reader.Error().isEmpty(), qPrintable(reader.Error()));
        QVERIFY2(times.size() >= 3 && times.size() <= 41, qPrintable(QString::number(times.size())));
        QVERIFY(times.front() > 0);
        reader.Close();

        // Played back: the track's frame of the moment is fused, as live it was; before
        // the first frame there is none.
        QVERIFY(fForm->Form().PlayRecording(capture));
        TCapturePlayer &player = fForm->Session().Player();
        player.Seek(uint64_t(times.back()) + 1000);
        QVERIFY(player.Position() >= uint64_t(times.front()));
        QVERIFY(Visible().TrackPlaying());
        QVERIFY(!Visible().NewestImage().isNull());
        const QColor c = Visible().NewestImage().pixelColor(80, 60);
        QVERIFY2(c.blue() > 200 && c.red() < 40, qPrintable(c.name()));
        player.Seek(0);
        QVERIFY(player.Position() < uint64_t(times.front()));
        QVERIFY(Visible().NewestImage().isNull());
        // Forward again: the track read anew from its start.
        player.Seek(uint64_t(times.back()) + 1000);
        QVERIFY(!Visible().NewestImage().isNull());
    }

    void aRecordingPlaysBackWithTheAlignmentItWasMadeWith() {
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("Photos")));
        fForm->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        fForm->cbb_Port->setCurrentIndex(fForm->cbb_Port->findText(QStringLiteral("SIM")));
        QTest::mouseClick(fForm->btn_Connect, Qt::LeftButton);
        QVERIFY(PumpUntil([&] { return fForm->Session().CalibrationReceived(); }, 10000));
        PickItem(Modes(), 1);  // Visible: the camera alone, black where it does not reach
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        // Not the camera stretched over the whole field: moved a quarter to the right.
        TPictureBox *img = fForm->Image1;
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        Drag(img, QPoint(10, 100), QPoint(10 + img->width() / 4, 100));
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        const fusion::TAlignment live = Visible().Alignment();
        const fusion::TAlignment whole = fusion::FitWholeField(640, 480);
        QVERIFY(!(live == whole));
        // Left of the camera's picture: black live; inside it: blue.
        const QPoint left(40, 192), right(400, 192);
        QTRY_VERIFY(Picture(*fForm).pixelColor(left) == QColor(Qt::black));
        QVERIFY(Picture(*fForm).pixelColor(right).blue() > 200);

        auto *record = ChildNamed<QPushButton>(&fForm->Form(), "btn_Record");
        QTest::mouseClick(record, Qt::LeftButton);
        const QString capture = QString::fromStdString(fForm->Session().Recorder().Path());
        QTRY_VERIFY_WITH_TIMEOUT(Visible().Track() && Visible().Track()->Frames() > 3, 10000);
        // Thermal frames after the track's first: the recording ends inside the track.
        const uint64_t frames = fForm->Session().Recorder().Frames();
        QVERIFY(PumpUntil([&] { return fForm->Session().Recorder().Frames() > frames + 2; }, 10000));
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_VERIFY(!Visible().Track());
        QVERIFY(QFileInfo::exists(VisibleAlignmentPath(capture)));

        // The camera off (its alignment of now the whole field), the recording played:
        // its track's frames are placed as they were live.
        Sources()->setCurrentIndex(0);
        emit Sources()->activated(0);
        QTRY_VERIFY(Visible().Alignment() == whole);
        QVERIFY(fForm->Form().PlayRecording(capture));
        TCapturePlayer &player = fForm->Session().Player();
        player.Seek(player.Duration());
        QTRY_VERIFY(!Visible().NewestImage().isNull());
        QVERIFY(Visible().Layer().Alignment == live);
        QTRY_VERIFY(Picture(*fForm).pixelColor(left) == QColor(Qt::black));
        const QColor inside = Picture(*fForm).pixelColor(right);
        QVERIFY2(inside.blue() > 180 && inside.red() < 60, qPrintable(inside.name()));
        // With the alignment of now the same frame would cover the whole picture.
        TVisibleLayer stretched = Visible().Layer();
        stretched.Alignment = whole;
        QImage picture(512, 384, QImage::Format_RGB32);
        picture.fill(Qt::black);
        PaintVisibleLayer(picture, stretched);
        QVERIFY(picture.pixelColor(left).blue() > 180);
    }

    void aTrackNeverReplacesAFileOfItsName() {
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkdir(QStringLiteral("Photos")));
        const QDir photos(program.filePath(QStringLiteral("Photos")));
        fForm->Form().SetApplicationPathStr(program.path() + QLatin1Char('/'));
        fForm->cbb_Port->setCurrentIndex(fForm->cbb_Port->findText(QStringLiteral("SIM")));
        QTest::mouseClick(fForm->btn_Connect, Qt::LeftButton);
        QVERIFY(PumpUntil([&] { return fForm->Session().CalibrationReceived(); }, 10000));
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        // Files of another program under the track names of the next seconds' recordings.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList others;
        for (int s = 0; s < 10; ++s) {
            const QString name = QStringLiteral("MLX_REC_%1.visible.mkv")
                                     .arg(now.addSecs(s).toString(QStringLiteral("yyyyMMddHHmmss")));
            QFile f(photos.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not ours");
            others << f.fileName();
        }
        auto *record = ChildNamed<QPushButton>(&fForm->Form(), "btn_Record");
        QTest::mouseClick(record, Qt::LeftButton);
        QVERIFY(fForm->Session().IsRecording());
        const QString track = VisibleTrackPath(QString::fromStdString(fForm->Session().Recorder().Path()));
        QVERIFY(others.contains(track));
        // Said once; the capture records on.
        QTRY_VERIFY_WITH_TIMEOUT(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("not recorded")),
                                 5000);
        QVERIFY(!Visible().Track());
        QTest::qWait(300);
        QVERIFY(fForm->Session().IsRecording());
        QTest::mouseClick(record, Qt::LeftButton);
        for (const QString &f : others) {
            QFile kept(f);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("not ours"));
        }
    }

    void readingsAreBitForBitTheSameWithFusion() {
        TAnalysis &a = fForm->Form().Analysis();
        QTest::mouseClick(fForm->chk_ShowTarget, Qt::LeftButton);
        a.AddRegion(RK_Box, {300, 180}, {420, 300});
        a.SetAlarm(true, 25.0, 0);
        const QString file = TemperatureFile(QStringLiteral("a.txt"));
        TPictureBox *img = fForm->Image1;
        const auto readings = [&] {
            ShowFile(file);
            Send(img, QEvent::MouseMove, QPoint(170, 85), Qt::NoButton, Qt::NoButton);
            fForm->Form().PictureArea().UpdateTargetImg();
            const auto frame = fForm->Form().GetShownFrame();
            a.MeasureRegions(*frame);
            QStringList texts;
            for (QLabel *l : {fForm->lbl_CenterTemp, fForm->lbl_MaxTemp, fForm->lbl_MinTemp,
                              fForm->lbl_AvgTemp, fForm->lbl_MouseMoveText})
                texts << l->text();
            for (const TRegionMark &m : RegionMarks(a, true))
                texts << m.Label << m.MaxText << QString::number(m.MaxAt.x) << QString::number(m.MaxAt.y);
            texts << QString::number(a.AlarmActive());
            QByteArray temps(reinterpret_cast<const char *>(frame->Picture.Temps.data()),
                             qsizetype(frame->Picture.Temps.size() * sizeof(double)));
            return std::pair{texts, temps};
        };
        const auto off = readings();
        QVERIFY(off.first[4] != QStringLiteral("Mouse Temp:"));  // the cursor reads the picture
        QCOMPARE(off.first.last(), QStringLiteral("1"));         // the alarm is on
        TypeSource(BlueCamera());
        QTRY_VERIFY_WITH_TIMEOUT(!Visible().NewestImage().isNull(), 10000);
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        Drag(img, QPoint(10, 10), QPoint(90, 50));
        QTest::mouseClick(AlignButton(), Qt::LeftButton);
        for (int mode = 1; mode < TVisiblePanel::kModeCount; ++mode) {
            PickItem(Modes(), mode);
            const auto on = readings();
            QCOMPARE(on.first, off.first);
            QVERIFY(on.second == off.second);
        }
    }
};

QTEST_MAIN(TstVisibleWindow)
#include "VisibleWindowTest.moc"
