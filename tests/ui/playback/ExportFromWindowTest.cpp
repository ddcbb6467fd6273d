// "Export…" in the window and "Open…" of what it wrote, as a user does: the frame on
// screen goes to a temperature TIFF, the status bar says where; "Open…" shows that
// TIFF as a still picture with the same temperatures; a recording that is open is
// what gets exported (as CSV, a line per frame).

#include "pipeline/MLX90640.h"
#include "pipeline/TemperatureTiff.h"
#include "session/ModuleSession.h"
#include "sim/SimOptions.h"
#include "sim/SimRecord.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/support/TempDisplay.h"
#include "ui/widgets/StatusPanels.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

QString FieldFile() {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(15.0 + c * 0.5 + r * 0.25, 'f', 2);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\r\n";
    }
    return WriteTempFile(QStringLiteral("field.txt"), contents);
}

// Clicks "Export…", picks format `format` (0 TIFF, 2 CSV) and `file`, presses OK.
void ExportWithButton(TWindowUnderTest &w, int format, const QString &file) {
    QTest::mouseClick(ChildNamed<QPushButton>(&w.Form(), "btn_Export"), Qt::LeftButton);
    auto *dialog = ChildNamed<QDialog>(&w.Form(), "dlg_Export");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 2000);
    PickItem(ChildNamed<QComboBox>(dialog, "cbb_ExportFormat"), format);
    ChildNamed<QLineEdit>(dialog, "edt_ExportFile")->setText(file);
    auto *buttons = ChildNamed<QDialogButtonBox>(dialog, "btns_Export");
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

}  // namespace

class TstExportFromWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetTempDisplay({}); }

    void frameOnScreenToTiffThatOpensAgain() {
        auto w = MakeStillForm();
        QTemporaryDir dir;
        w->Image().LoadDatasFromTemperatureFile(FieldFile().toStdString());
        w->Form().Timer1Timer(w->Timer1);
        QVERIFY(w->Form().GetShownFrame());
        const TPixels shown = w->Form().GetShownFrame()->Pixs_Origin;

        const QString tiff = dir.filePath(QStringLiteral("still.tif"));
        ExportWithButton(*w, 0, tiff);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tiff), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w->StatusBar1->PanelText(6).contains(QStringLiteral("still.tif")), 5000);

        // Another picture, then "Open…" the TIFF: its temperatures are on screen again.
        w->Image().LoadDatasFromTemperatures(TTemperatureRows(24, std::vector<double>(32, 50.0)), "flat");
        w->Form().Timer1Timer(w->Timer1);
        w->Form().SetOpenFileChooser([tiff] { return tiff; });
        QTest::mouseClick(ChildNamed<QPushButton>(&w->Form(), "btn_OpenCapture"), Qt::LeftButton);
        QCOMPARE(w->Form().GetShownTemperatureFile(), tiff);
        const auto frame = w->Form().GetShownFrame();
        QVERIFY(frame);
        for (size_t x = 0; x < 32; ++x)
            for (size_t y = 0; y < 24; ++y)
                QCOMPARE(float(frame->Pixs_Origin[x][y].Temperature), float(shown[x][y].Temperature));
    }

    // The unit and correction the window shows go into the export, and "Open…" of that
    // file shows the same temperatures again (read back to the computed °C).
    void exportInTheWindowsUnitOpensAgainAsItWasShown() {
        auto w = MakeStillForm();
        QTemporaryDir dir;
        w->Image().LoadDatasFromTemperatureFile(FieldFile().toStdString());
        w->Form().Timer1Timer(w->Timer1);
        QVERIFY(w->Form().GetShownFrame());
        const TPixels shown = w->Form().GetShownFrame()->Pixs_Origin;
        const TTempDisplay display{TTempUnit::Fahrenheit, {0.5, 1.1}, {}};
        SetTempDisplay(display);

        const QString tiff = dir.filePath(QStringLiteral("still-f.tif"));
        ExportWithButton(*w, 0, tiff);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tiff), 10000);
        const TTemperatureRows written = LoadTemperatureTiff(tiff.toStdString());
        // The first dialog gone (it deletes itself once closed), the second export.
        QTRY_VERIFY_WITH_TIMEOUT(!w->Form().findChild<QDialog *>(QStringLiteral("dlg_Export")), 5000);
        const QString csv = dir.filePath(QStringLiteral("still-f.csv"));
        ExportWithButton(*w, 2, csv);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(csv), 10000);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QVERIFY(lines.first().startsWith("time_s,frame,t_0_0_degF,"));
        const QList<QByteArray> values = lines.at(1).split(',');
        for (size_t x = 0; x < 32; ++x)
            for (size_t y = 0; y < 24; ++y) {
                const double expected =
                    ShownTemperature(shown[x][y].Temperature, display.Correction, display.Unit);
                QCOMPARE(float(written[y][x]), float(expected));
                QVERIFY(std::abs(values.at(int(2 + y * 32 + x)).toDouble() - expected) < 1e-9);
            }

        // "Open…" it with the same display: the same temperatures as before.
        w->Image().LoadDatasFromTemperatures(TTemperatureRows(24, std::vector<double>(32, 50.0)), "flat");
        w->Form().Timer1Timer(w->Timer1);
        w->Form().SetOpenFileChooser([tiff] { return tiff; });
        QTest::mouseClick(ChildNamed<QPushButton>(&w->Form(), "btn_OpenCapture"), Qt::LeftButton);
        QCOMPARE(w->Form().GetShownTemperatureFile(), tiff);
        const auto frame = w->Form().GetShownFrame();
        QVERIFY(frame);
        SetTempDisplay({});
        for (size_t x = 0; x < 32; ++x)
            for (size_t y = 0; y < 24; ++y)
                QVERIFY2(std::abs(frame->Pixs_Origin[x][y].Temperature - shown[x][y].Temperature) < 1e-4,
                         qPrintable(QStringLiteral("%1 %2: %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(frame->Pixs_Origin[x][y].Temperature)
                                        .arg(shown[x][y].Temperature)));
    }

    void openRecordingIsWhatGetsExported() {
        auto w = MakeStillForm();
        QTemporaryDir dir;
        const QString capture = dir.filePath(QStringLiteral("rec.kvc"));
        std::string why;
        QVERIFY2(RecordSessionToFile(TSimOptions{}, 6, capture.toStdString(), TRecordFormat::Capture, &why),
                 why.c_str());
        QVERIFY(w->Form().PlayRecording(capture));
        const QString csv = dir.filePath(QStringLiteral("rec.csv"));
        ExportWithButton(*w, 2, csv);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(csv), 10000);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QVERIFY(lines.first().startsWith("time_s,frame,t_0_0,"));
        QVERIFY2(lines.size() >= 6, qPrintable(QString::number(lines.size())));  // a header and the frames
    }
};

QTEST_MAIN(TstExportFromWindow)
#include "ExportFromWindowTest.moc"
