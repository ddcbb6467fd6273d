// The window's keys and its big view, driven as a user does: Ctrl+S saves a snapshot
// as the double-click does, Ctrl+R starts and stops recording, Ctrl+O opens a file,
// Space plays and pauses an open recording (and only then), F11 opens the big view,
// which shows the picture as the window does with its legend and readouts, Ctrl+Q
// quits; every key is named in its control's hint in both languages.

#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "session/CapturePlayer.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/bigview/BigLegend.h"
#include "ui/bigview/BigPicture.h"
#include "ui/bigview/Form_BigView.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/widgets/PictureBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A 24 x 32 field of temperatures, each row and column different.
QString FieldFile(double offset) {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(offset + c * 0.5 + r * 0.25, 'f', 2);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\r\n";
    }
    return WriteTempFile(QStringLiteral("field.txt"), contents);
}

void Press(QWidget &window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&window, Qt::Key(key), modifiers);
}

}  // namespace

class TstKeysAndBigView : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;
    std::unique_ptr<QTemporaryDir> fProgramDir;

    QString Photos() const { return fProgramDir->filePath(QStringLiteral("Photos")); }
    QStringList PhotoFiles(const QString &pattern) const {
        return QDir(Photos()).entryList({pattern}, QDir::Files, QDir::Name);
    }
    void ShowField(double offset) {
        fForm->Image().LoadDatasFromTemperatureFile(FieldFile(offset).toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        QVERIFY(fForm->Form().GetShownFrame());
    }
    QPushButton *Button(const char *name) { return ChildNamed<QPushButton>(&fForm->Form(), name); }

private slots:
    void init() {
        fForm = MakeStillForm();
        fProgramDir = std::make_unique<QTemporaryDir>();
        fForm->Form().SetApplicationPathStr(fProgramDir->path() + QLatin1Char('/'));
        QVERIFY(QDir(fProgramDir->path()).mkdir(QStringLiteral("Photos")));
        fForm->Form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fForm->Form()));
    }
    void cleanup() {
        fForm.reset();
        fProgramDir.reset();
    }

    void ctrlSSavesASnapshotAsTheDoubleClick() {
        ShowField(20.0);
        QVERIFY(PhotoFiles(QStringLiteral("MLX_PHOTO_*")).isEmpty());
        Press(fForm->Form(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(PhotoFiles(QStringLiteral("MLX_PHOTO_*.jpg")).size(), 1);
        QCOMPARE(PhotoFiles(QStringLiteral("MLX_PHOTO_*.txt")).size(), 1);
    }

    void ctrlRRecordsAndCtrlOOpensWhereSpacePlaysAndPauses() {
        QPushButton *record = Button("btn_Record");
        QPushButton *play = Button("btn_PlayPause");
        const QString idleCaption = record->text();
        // Something to record: the virtual module's link.
        QVERIFY(ConnectWindow(*fForm, QStringLiteral("SIM")));
        Press(fForm->Form(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(fForm->Session().IsRecording());
        QVERIFY(record->text() != idleCaption);
        Press(fForm->Form(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!fForm->Session().IsRecording());
        QCOMPARE(record->text(), idleCaption);
        QCOMPARE(PhotoFiles(QStringLiteral("MLX_REC_*.kvc")).size(), 1);
        QVERIFY(DisconnectWindow(*fForm));

        // Space means nothing while no recording is open.
        Press(fForm->Form(), Qt::Key_Space);
        QVERIFY(!fForm->Session().PlaybackOpen());

        // Ctrl+O asks for the file as Open… does; a 2 s recording then plays and pauses with Space.
        const QString capture = fProgramDir->filePath(QStringLiteral("keys.kvc"));
        std::string why;
        QVERIFY2(RecordSessionToFile(TSimOptions{}, 16, capture.toStdString(), TRecordFormat::Capture, &why),
                 why.c_str());
        int asked = 0;
        fForm->Form().SetOpenFileChooser([&] {
            ++asked;
            return capture;
        });
        Press(fForm->Form(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked, 1);
        QVERIFY(fForm->Session().PlaybackOpen());
        TCapturePlayer &player = fForm->Session().Player();
        const bool playing = player.IsPlaying();
        Press(fForm->Form(), Qt::Key_Space);
        QCOMPARE(player.IsPlaying(), !playing);
        Press(fForm->Form(), Qt::Key_Space);
        QCOMPARE(player.IsPlaying(), playing);
        QVERIFY(play->isEnabled());
        // While a recording is open, Ctrl+R records nothing (the button is off).
        Press(fForm->Form(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!fForm->Session().IsRecording());
    }

    void f11OpensTheBigViewWhichFollowsThePicture() {
        ShowField(20.0);
        QVERIFY(!fForm->Form().BigView());
        Press(fForm->Form(), Qt::Key_F11);
        TForm_BigView *view = fForm->Form().BigView();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 2000);
        // At once the picture on screen, its legend and the readouts.
        QCOMPARE(view->Picture()->Picture(), fForm->Image1->Shown());
        QStringList labels;
        for (const QLabel *label : fForm->lbl_ColorLegend)
            labels << label->text();
        QCOMPARE(view->Legend()->Labels(), labels);

        // The next picture follows, with the window's markers.
        fForm->chk_ShowTarget->setChecked(true);
        ShowField(30.0);
        QCOMPARE(view->Picture()->Picture(), fForm->Image1->Shown());
        auto *readouts = ChildNamed<QLabel>(view, "lbl_BigViewReadouts");
        QVERIFY2(readouts->text().contains(fForm->lbl_MaxTemp->text()), qPrintable(readouts->text()));
        QVERIFY(readouts->text().contains(fForm->lbl_Vdd->text()));

        // A double-click on the big picture saves a snapshot as on the window's.
        auto *big = view->Picture();
        QTest::mouseDClick(big, Qt::LeftButton, {}, big->PictureRect().center());
        QCOMPARE(PhotoFiles(QStringLiteral("MLX_PHOTO_*.jpg")).size(), 1);

        // The button opens the same window again after it was closed.
        view->close();
        QTest::mouseClick(Button("btn_BigView"), Qt::LeftButton);
        QCOMPARE(fForm->Form().BigView(), view);
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 2000);
    }

    void hintsNameTheKeysInBothLanguages() {
        const QList<QPair<const char *, QString>> english{{"Image1", "Ctrl+S"},
                                                          {"btn_Record", "Ctrl+R"},
                                                          {"btn_OpenCapture", "Ctrl+O"},
                                                          {"btn_PlayPause", "Space"},
                                                          {"btn_BigView", "F11"}};
        for (const auto &[name, key] : english) {
            auto *w = ChildNamed<QWidget>(&fForm->Form(), name);
            QVERIFY2(w->toolTip().contains(key), name);
        }
        // A window left in Chinese keeps the stored hints, which name the keys too.
        TWindowUnderTest chineseForm;
        chineseForm.Form().SetLanguageNum(0);
        chineseForm.Form().show();
        QTest::qWait(0);
        const QList<QPair<const char *, QString>> chinese{{"Image1", "Ctrl+S"},
                                                          {"btn_Record", "Ctrl+R"},
                                                          {"btn_OpenCapture", "Ctrl+O"},
                                                          {"btn_PlayPause", QStringLiteral("空格")},
                                                          {"btn_BigView", "F11"}};
        for (const auto &[name, key] : chinese) {
            auto *w = ChildNamed<QWidget>(&chineseForm.Form(), name);
            QVERIFY2(w->toolTip().contains(key), name);
            QVERIFY2(!w->toolTip().contains(QStringLiteral("the")), name);
        }
        QCOMPARE(ChildNamed<QPushButton>(&chineseForm.Form(), "btn_BigView")->text(), QStringLiteral("大图"));
        QCOMPARE(Button("btn_BigView")->text(), QStringLiteral("Big view"));
    }

    void ctrlQQuits() {
        QVERIFY(fForm->Form().isVisible());
        Press(fForm->Form(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!fForm->Form().isVisible(), 2000);
    }
};

QTEST_MAIN(TstKeysAndBigView)
#include "KeysAndBigViewTest.moc"
