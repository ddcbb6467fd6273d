// The analysis window's "Colour" tab on the main window: the named palettes reach
// the picture and the legend alike, °F and K agree with °C in every readout, the
// legend and the data grid, a correction set against a reference reading is applied
// and kept in its file, the hold freezes the range in force and the range edits
// show it, and pixels outside the range take their colours.

#include "ui/analysis/ColourTab.h"

#include "pipeline/MLX90640.h"
#include "pipeline/NamedPalettes.h"
#include "session/SensorIdentity.h"
#include "sim/SyntheticSensor.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/support/TempDisplay.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/StringGridModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A ramp: 15 °C at the left to 46 °C at the right; cell (15, 12) reads 30 °C.
QString RampFile() {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(15.0 + c);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\n";
    }
    return WriteTempFile(QStringLiteral("ramp.txt"), contents);
}

// The number in a readout's text ("Max Temp:46.0℃" -> 46.0).
double NumberIn(const QString &text) {
    QString digits;
    for (QChar c : text)
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-'))
            digits += c;
        else if (!digits.isEmpty() && digits != QLatin1String("-"))
            break;
        else
            digits.clear();
    return digits.toDouble();
}

}  // namespace

class TstColourTab : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;

    void ShowFrame() {
        fForm->Image().LoadDatasFromTemperatureFile(RampFile().toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        QVERIFY(fForm->Form().GetShownFrame());
    }
    TColourTab *OpenTab() {
        auto *button = fForm->Form().findChild<QPushButton *>(QStringLiteral("btn_Analysis"));
        QTest::mouseClick(button, Qt::LeftButton);
        return fForm->Form().AnalysisWindow()->ColourTab();
    }
    template <class W>
    W *InTab(const char *name) {
        W *w = fForm->Form().AnalysisWindow()->ColourTab()->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s in the colour tab", name);
        return w;
    }
    std::vector<double> Readouts() {
        std::vector<double> v;
        for (QLabel *l : {fForm->lbl_Ta, fForm->lbl_CenterTemp, fForm->lbl_MaxTemp, fForm->lbl_MinTemp,
                          fForm->lbl_AvgTemp, fForm->lbl_ColorLegend[0], fForm->lbl_ColorLegend[10]})
            v.push_back(NumberIn(l->text()));
        v.push_back(fForm->StringGrid1->Model()->Cell(20, 12).toDouble());
        return v;
    }

private slots:
    void init() {
        SetTempDisplay({});
        fForm = MakeShownForm();
        fForm->Timer1->stop();
        fForm->Timer2->stop();
        fForm->Form().showNormal();
    }
    void cleanup() {
        fForm.reset();
        SetTempDisplay({});
    }

    void namedPalettesColourThePictureAndTheLegendAlike() {
        ShowFrame();
        OpenTab();
        auto *list = InTab<QComboBox>("cbb_Palette");
        QCOMPARE(list->count(), kPaletteItems);
        for (int item = 13; item < kPaletteItems; ++item) {
            list->setCurrentIndex(item);
            ShowFrame();
            const auto palette = PaletteChoiceOfItem(item)->Palette;
            QCOMPARE(fForm->Image().GetGrayColor_SubMeth(), palette);
            // The legend bar: the hottest colour at the top, the coldest at the bottom.
            const QImage legend = fForm->img_ColorLegend->Picture().convertToFormat(QImage::Format_RGB32);
            const auto word = [](QRgb c) { return qBlue(c) * 65536 + qGreen(c) * 256 + qRed(c); };
            QCOMPARE(word(legend.pixel(legend.width() / 2, 0)), NamedPaletteColor(palette, 255));
            QCOMPARE(word(legend.pixel(legend.width() / 2, legend.height() - 1)),
                     NamedPaletteColor(palette, 0));
            // The picture's pixels have the colours of their grey values.
            const auto frame = fForm->Form().GetShownFrame();
            for (int x = 0; x < 512; x += 37) {
                const int g = int(std::nearbyint(frame->Picture.Gray(x, 200)));
                QCOMPARE(frame->BmpPic.Pixel(x, 200), NamedPaletteColor(palette, g));
            }
        }
    }

    void unitsAgreeEverywhereAndTheCorrectionIsAppliedAndKept() {
        ShowFrame();
        TColourTab *tab = OpenTab();
        // A box region: its minimum, maximum and average (columns 2 to 4 of the table).
        QTest::mousePress(fForm->Image1, Qt::LeftButton, {}, QPoint(150, 70));
        QTest::mouseMove(fForm->Image1, QPoint(170, 90));
        QTest::mouseMove(fForm->Image1, QPoint(190, 110));
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, {}, QPoint(190, 110));
        ShowFrame();
        fForm->Form().AnalysisWindow()->Refresh();
        const auto table =
            fForm->Form().AnalysisWindow()->findChild<QTableWidget *>(QStringLiteral("tbl_Regions"));
        QVERIFY(table && table->rowCount() == 1);
        const auto regionCells = [table] {
            std::vector<double> v;
            for (int col = 2; col <= 4; ++col)
                v.push_back(table->item(0, col)->text().toDouble());
            return v;
        };
        const std::vector<double> cRegion = regionCells();
        const std::vector<double> c = Readouts();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("korvale-display.ini"));
        tab->SetSettingsFile(file);
        auto *unit = InTab<QComboBox>("cbb_Unit");
        unit->setCurrentIndex(1);  // °F
        fForm->Form().Timer1Timer(fForm->Timer1);
        ShowFrame();
        const std::vector<double> f = Readouts();
        fForm->Form().AnalysisWindow()->Refresh();
        const std::vector<double> fRegion = regionCells();
        for (size_t i = 0; i < cRegion.size(); ++i)
            // Both rounded to a tenth: the °C tenth grows to 0.09 °F.
            QVERIFY2(std::abs(fRegion[i] - (cRegion[i] * 1.8 + 32.0)) <= 0.15,
                     qPrintable(QStringLiteral("%1: %2 %3").arg(i).arg(cRegion[i]).arg(fRegion[i])));
        unit->setCurrentIndex(2);  // K
        ShowFrame();
        const std::vector<double> k = Readouts();
        QCOMPARE(f.size(), c.size());
        for (size_t i = 0; i < c.size(); ++i) {
            QVERIFY2(std::abs(f[i] - (c[i] * 1.8 + 32.0)) <= 0.06, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(k[i] - (c[i] + 273.15)) <= 0.06, qPrintable(QString::number(i)));
        }
        QVERIFY(fForm->lbl_MaxTemp->text().endsWith(QStringLiteral("K")));
        QVERIFY(fForm->lbl_ColorLegend[0]->text().endsWith(QStringLiteral("K")));

        // The centre reads 30 °C; a reference at 304.15 K (31 °C) sets the offset to +1.
        unit->setCurrentIndex(2);
        InTab<QLineEdit>("edt_Reference")->setText(QStringLiteral("304.15"));
        QTest::mouseClick(InTab<QPushButton>("btn_SetReference"), Qt::LeftButton);
        QVERIFY(std::abs(TempDisplay().Correction.Offset - 1.0) < 1e-9);
        ShowFrame();
        QVERIFY(std::abs(NumberIn(fForm->lbl_CenterTemp->text()) - 304.15) <= 0.06);
        QVERIFY(InTab<QLabel>("lbl_Correction")->text().contains(QStringLiteral("+1.00")));
        // Kept in its file: a new window reads it back.
        SetTempDisplay({});
        QVERIFY(std::abs(LoadTempDisplay(file).Correction.Offset - 1.0) < 1e-9);
        QCOMPARE(LoadTempDisplay(file).Unit, TTempUnit::Kelvin);
    }

    // Each sensor keeps its own correction: set against the virtual module's sensor, it
    // goes when frames come computed with another sensor's calibration and comes back
    // with the first one's; the file keeps it under that sensor alone.
    void eachSensorKeepsItsOwnCorrection() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("korvale-display.ini"));
        fForm->Timer1->start();
        fForm->cbb_Port->setCurrentIndex(fForm->cbb_Port->findText(QStringLiteral("SIM")));
        QTest::mouseClick(fForm->btn_Connect, Qt::LeftButton);
        QVERIFY(fForm->Session().IsConnected());
        TColourTab *tab = OpenTab();
        tab->SetSettingsFile(file);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Sensor().isEmpty(), 10000);
        const QString first = tab->Sensor();
        const std::vector<uint16_t> ownCalibration = fForm->Image().GetEEPROMArr();
        QCOMPARE(first, SensorIdentity(ownCalibration));

        auto *offset = InTab<QLineEdit>("edt_Offset");
        offset->setFocus();
        offset->selectAll();
        QTest::keyClicks(offset, QStringLiteral("2.5"));
        QTest::keyClick(offset, Qt::Key_Return);
        QVERIFY(std::abs(TempDisplay().Correction.Offset - 2.5) < 1e-9);
        auto *label = InTab<QLabel>("lbl_Correction");
        QVERIFY2(label->text().contains(QStringLiteral("+2.50")) && label->text().contains(first),
                 qPrintable(label->text()));

        // Another sensor's calibration: frames computed with it carry no correction.
        TRealisticCalibrationOptions other;
        other.seed = 7;
        QVERIFY(fForm->Image().SetEEPROMArr(RealisticCalibration(other)));
        QTRY_VERIFY_WITH_TIMEOUT(!tab->Sensor().isEmpty() && tab->Sensor() != first, 10000);
        const QString second = tab->Sensor();
        QCOMPARE(TempDisplay().Correction.Offset, 0.0);
        QVERIFY2(label->text().startsWith(QStringLiteral("No correction")), qPrintable(label->text()));

        // The first sensor again: its correction is back.
        QVERIFY(fForm->Image().SetEEPROMArr(ownCalibration));
        QTRY_COMPARE_WITH_TIMEOUT(tab->Sensor(), first, 10000);
        QVERIFY(std::abs(TempDisplay().Correction.Offset - 2.5) < 1e-9);
        QVERIFY(std::abs(LoadTempDisplay(file, first).Correction.Offset - 2.5) < 1e-9);
        QCOMPARE(LoadTempDisplay(file, second).Correction.Offset, 0.0);
        QCOMPARE(LoadTempDisplay(file).Correction.Offset, 0.0);  // not everyone's correction
        fForm->Timer1->stop();
    }

    void holdFreezesTheRangeInForceAndOutOfRangePixelsTakeTheirColours() {
        ShowFrame();
        OpenTab();
        // The automatic range follows the file: 15 .. 46 -> 15 .. 50.
        fForm->chk_Temperature_UpLowAuto->setChecked(true);
        ShowFrame();
        const auto first = fForm->Form().GetShownFrame();
        QCOMPARE(fForm->edt_Temperature_Lower->text(), QStringLiteral("15.0"));
        QCOMPARE(fForm->edt_Temperature_Upper->text(), QStringLiteral("50.0"));
        InTab<QCheckBox>("chk_HoldRange")->setChecked(true);
        // A hotter scene: the range stays.
        QByteArray hot;
        for (int r = 0; r < 24; ++r) {
            QStringList line;
            for (int col = 0; col < 32; ++col)
                line << QString::number(col < 4 ? 0.0 : 15.0 + 3 * col);
            hot += line.join(QLatin1Char(' ')).toUtf8() + "\n";
        }
        fForm->Image().LoadDatasFromTemperatureFile(
            WriteTempFile(QStringLiteral("hot.txt"), hot).toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        const auto held = fForm->Form().GetShownFrame();
        QCOMPARE(held->Temperature_LowerLimit, first->Temperature_LowerLimit);
        QCOMPARE(held->Temperature_UpperLimit, first->Temperature_UpperLimit);
        QCOMPARE(fForm->edt_Temperature_Upper->text(), QStringLiteral("50.0"));

        // Out of range: the cold columns blue, the hot ones magenta; inside untouched.
        InTab<QCheckBox>("chk_OutOfRange")->setChecked(true);
        fForm->Image().LoadDatasFromTemperatureFile(
            WriteTempFile(QStringLiteral("hot.txt"), hot).toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        const QImage shown = fForm->Image1->Picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QColor(shown.pixel(5, 200)), QColor(0, 0, 255));
        QCOMPARE(QColor(shown.pixel(508, 200)), QColor(255, 0, 255));
        const QColor inside(shown.pixel(16 * 8, 200));
        QVERIFY(inside != QColor(0, 0, 255) && inside != QColor(255, 0, 255));

        InTab<QCheckBox>("chk_HoldRange")->setChecked(false);
        QVERIFY(fForm->Image().GetTemperature_UpLowAuto());
    }
};

QTEST_MAIN(TstColourTab)
#include "ColourTabTest.moc"
