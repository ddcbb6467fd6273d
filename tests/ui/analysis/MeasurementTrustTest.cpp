// The analysis window's guards of a reading, driven as a user drives them: a
// region's own emissivity and reflected temperature (typed, or from the material
// list) read the virtual module's emissive patch true; regions too small to be
// measured are marked in the table, on the picture and at the alarm; the "Sensor"
// tab finds the module's stuck and noisy pixels and adds them to the correction.

#include "pipeline/MLX90640.h"
#include "sim/SimCommandLine.h"
#include "sim/SimModule.h"
#include "sim/SimStream.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/widgets/PictureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

enum { ColSensorPixels = 5, ColEmissivity = 6, ColReflected = 7 };

std::unique_ptr<TModuleCore> Module(const std::vector<std::string> &args) {
    TSimCommandLine cl;
    std::string error;
    if (!ParseSimCommandLine(args, cl, &error))
        qFatal("%s", error.c_str());
    return std::make_unique<TModuleCore>(cl.options);
}

TUINT16s Words(const TBytes &frame) {
    TUINT16s words(835, 0);
    for (size_t k = 0; k < 834; ++k)
        words[k] = sim_test::PayloadWord(frame, k);
    return words;
}

}  // namespace

class TstMeasurementTrust : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;
    std::unique_ptr<TModuleCore> fModule;
    double fModuleTime = 0;
    TAnalysis &Analysis() { return fForm->Form().Analysis(); }

    void Connect(const std::vector<std::string> &args) {
        fModule = Module(args);
        TUINT16s calibration = fModule->Calibration();
        calibration.push_back(0);
        QVERIFY(fForm->Image().SetEEPROMArr(calibration));
    }
    // The module's next frame, computed and shown as the window's tick shows it.
    // The session's first frame carries half the field and is withheld: then the
    // next one is the first shown.
    void ShowNextFrame() {
        if (!fForm->Image().SetRAMArr(Words(fModule->NextFrame(fModuleTime, nullptr)))) {
            QCOMPARE(fForm->Image().GetWithheldFrames(), uint64_t(1));
            fModuleTime += fModule->FramePeriod();
            QVERIFY(fForm->Image().SetRAMArr(Words(fModule->NextFrame(fModuleTime, nullptr))));
        }
        fModuleTime += fModule->FramePeriod();
        fForm->Form().Timer1Timer(fForm->Timer1);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(fForm->Image1, Qt::LeftButton, {}, from);
        QTest::mouseMove(fForm->Image1, to);
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, {}, to);
    }
    QWidget *OpenWindow() { return OpenAnalysisWindow(*fForm); }
    template <class W>
    W *InWindow(const char *name) {
        return ChildNamed<W>(fForm->Form().AnalysisWindow(), name);
    }
    void Type(const char *edit, const QString &text) {
        QLineEdit *e = InWindow<QLineEdit>(edit);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QString Cell(int row, int column) {
        return InWindow<QTableWidget>("tbl_Regions")->item(row, column)->text();
    }

private slots:
    void init() {
        fForm = MakeStillForm();
        fModuleTime = 0;
    }
    void cleanup() {
        fForm.reset();
        fModule.reset();
    }

    void regionEmissivityReadsTheEmissivePatchTrue() {
        Connect({"--scene", "emissive:25,80,0.7", "--noise", "0"});
        ShowNextFrame();
        ShowNextFrame();
        QVERIFY(OpenWindow());
        // A box over the patch (sensor columns 12..19 stay 12..19 mirrored), from the
        // sample of sensor pixel (9, 13) to that of (14, 18).
        Drag(QPoint(16 * 13 + 9, 16 * 9 + 9), QPoint(16 * 18 + 9, 16 * 14 + 9));
        QCOMPARE(Analysis().RegionCount(), 1);
        QCOMPARE(Analysis().Selected(), 0);
        const double windowReading = Analysis().Stats(0).Average;
        QVERIFY2(windowReading < 70.0, qPrintable(QString::number(windowReading)));  // the window's 0.95

        Type("edt_RegionEmissivity", QStringLiteral("0.7"));
        QCOMPARE(Analysis().Region(0)->Emissivity, std::optional<double>(0.7));
        ShowNextFrame();
        QVERIFY2(std::abs(Analysis().Stats(0).Average - 80.0) <= 0.5,
                 qPrintable(QString::number(Analysis().Stats(0).Average)));
        QVERIFY(std::abs(Analysis().Stats(0).Max - 80.0) <= 0.5);
        fForm->Form().AnalysisWindow()->Refresh();
        QCOMPARE(Cell(0, ColEmissivity), QStringLiteral("0.70"));
        QCOMPARE(Cell(0, ColReflected), QStringLiteral("–"));
        // The trend's CSV header and the label drawn on the picture (and so into a
        // snapshot) carry the region's values.
        QVERIFY(Analysis().TrendCsv(10).find("R1 max (ε 0.70)") != std::string::npos);
        QVERIFY(RegionLabelText(Analysis(), 0).contains(QStringLiteral("ε 0.70")));

        // The same box at 0.95 from the material list's paint (0.94): far too low.
        QComboBox *materials = InWindow<QComboBox>("cbb_RegionMaterial");
        const int paint = materials->findText(QStringLiteral("paint"), Qt::MatchStartsWith);
        QVERIFY(paint > 0);
        materials->setCurrentIndex(paint);
        emit materials->activated(paint);
        QCOMPARE(Analysis().Region(0)->Emissivity, std::optional<double>(0.94));
        QCOMPARE(InWindow<QLineEdit>("edt_RegionEmissivity")->text(), QStringLiteral("0.94"));
        ShowNextFrame();
        QVERIFY(Analysis().Stats(0).Average < 70.0);

        // Bad values are refused with a message and change nothing; empty is the default.
        Type("edt_RegionEmissivity", QStringLiteral("1.5"));
        QVERIFY(InWindow<QLabel>("lbl_RegionSurfaceError")->text().contains(QStringLiteral("1.5")));
        QCOMPARE(Analysis().Region(0)->Emissivity, std::optional<double>(0.94));
        Type("edt_RegionReflected", QStringLiteral("hot"));
        QVERIFY(InWindow<QLabel>("lbl_RegionSurfaceError")->text().contains(QStringLiteral("hot")));
        QVERIFY(!Analysis().Region(0)->Reflected);
        Type("edt_RegionReflected", QStringLiteral("20"));
        QVERIFY(InWindow<QLabel>("lbl_RegionSurfaceError")->text().isEmpty());
        QCOMPARE(Analysis().Region(0)->Reflected, std::optional<double>(20.0));
        fForm->Form().AnalysisWindow()->Refresh();
        QCOMPARE(Cell(0, ColReflected), QStringLiteral("20.0"));
        Type("edt_RegionEmissivity", QString());
        QVERIFY(!Analysis().Region(0)->Emissivity);

        // With no region selected there is nothing to set.
        Analysis().Select(-1);
        QVERIFY(!InWindow<QLineEdit>("edt_RegionEmissivity")->isEnabled());
    }

    void smallRegionsAreMarkedAndTheAlarmWarns() {
        Connect({"--scene", "uniform:30", "--noise", "0"});
        ShowNextFrame();
        QVERIFY(OpenWindow());
        Drag(QPoint(17, 17), QPoint(48, 48));    // 2 x 2 sensor pixels
        Drag(QPoint(97, 97), QPoint(144, 144));  // 3 x 3
        QCOMPARE(Analysis().RegionCount(), 2);
        fForm->Form().AnalysisWindow()->Refresh();
        QVERIFY(Cell(0, ColSensorPixels).startsWith(QStringLiteral("4")));
        QVERIFY(Cell(0, ColSensorPixels).contains(QStringLiteral("below the measurable size")));
        QCOMPARE(Cell(1, ColSensorPixels), QStringLiteral("9"));
        QVERIFY(RegionLabelText(Analysis(), 0).contains(QStringLiteral("below the measurable size")));
        QVERIFY(!RegionLabelText(Analysis(), 1).contains(QStringLiteral("below")));

        // Its maximum is offered to the alarm only with the mark, and watching it warns.
        QComboBox *readout = InWindow<QComboBox>("cbb_AlarmReadout");
        const int small = readout->findData(0), large = readout->findData(1);
        QVERIFY(readout->itemText(small).contains(QStringLiteral("below the measurable size")));
        QVERIFY(!readout->itemText(large).contains(QStringLiteral("below")));
        QLabel *warning = InWindow<QLabel>("lbl_AlarmSizeWarning");
        readout->setCurrentIndex(small);
        InWindow<QCheckBox>("chk_Alarm")->setChecked(true);
        QVERIFY(warning->isVisible());
        QVERIFY(warning->text().contains(QStringLiteral("R1")));
        readout->setCurrentIndex(large);
        QVERIFY(!warning->isVisible());
    }

    void sensorTabFindsStuckAndNoisyPixelsAndCorrectsThem() {
        Connect(
            {"--scene", "uniform:30", "--set", "5,5", "--stuck-pixel", "10,20", "--noisy-pixel", "5,5,2"});
        QVERIFY(OpenWindow());
        QTabWidget *tabs = InWindow<QTabWidget>("tab_Analysis");
        tabs->setCurrentWidget(InWindow<QWidget>("tab_Sensor"));
        // 16 frames a second for 2.6 s of the window's clock: 21 readings of each pixel.
        for (int k = 0; k < 42; ++k) {
            ShowNextFrame();
            QTest::qWait(62);
        }
        QTest::qWait(600);
        ShowNextFrame();  // the tab refreshes with a frame measured
        QVERIFY2(InWindow<QLabel>("lbl_StuckPixels")
                     ->text()
                     .startsWith(QStringLiteral("Stuck pixels: 1  (10, 20)")),
                 qPrintable(InWindow<QLabel>("lbl_StuckPixels")->text()));
        QVERIFY2(InWindow<QLabel>("lbl_NoisyPixels")->text().contains(QStringLiteral("(5, 5)")),
                 qPrintable(InWindow<QLabel>("lbl_NoisyPixels")->text()));
        QVERIFY(InWindow<QLabel>("lbl_NETD")->text().startsWith(QStringLiteral("NETD: ")));
        QVERIFY(InWindow<QLabel>("lbl_SubpageOffset")->text().startsWith(QStringLiteral("Subpage offset: ")));
        QVERIFY(
            InWindow<QLabel>("lbl_SensorFps")->text().contains(QStringLiteral("set in the module: 16 Hz")));

        QPushButton *add = InWindow<QPushButton>("btn_AddToCorrection");
        QVERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        const std::vector<uint16_t> corrected = fForm->Image().GetSessionDefectivePixels();
        QVERIFY(std::find(corrected.begin(), corrected.end(), 32 * 10 + 20) != corrected.end());
        QVERIFY(std::find(corrected.begin(), corrected.end(), 32 * 5 + 5) != corrected.end());
        QVERIFY(
            InWindow<QLabel>("lbl_SessionCorrection")->text().contains(QString::number(corrected.size())));
    }
};

QTEST_MAIN(TstMeasurementTrust)
#include "MeasurementTrustTest.moc"
