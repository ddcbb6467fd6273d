// The analysis window's difference readout on the main window: two spots on a ramp
// (15 °C at the left to 46 °C at the right) and the frame, their difference in °C, °F
// and K and with a correction's gain (its offset falls out), the choices kept when
// the regions change, and a region name the parser cannot read back told, not
// turned into a number.

#include "ui/analysis/DifferenceReadout.h"

#include "pipeline/MLX90640.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/support/TempDisplay.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// Builds a 24 x 32 text frame in which column c reads 15 + c °C on every row, so column 0 is 15 °C
// and column 31 is 46 °C. Because all rows match, a region's reading depends only on the columns
// it covers.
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

}  // namespace

class TstDifferenceReadout : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;

    // Loads the ramp and runs one tick of the main window by hand, because init stops the timers.
    // It then refreshes the analysis window if it is open. Tests call this again after adding or
    // removing regions so that their statistics are recomputed.
    void ShowFrame() {
        fForm->Image().LoadDatasFromTemperatureFile(RampFile().toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        QVERIFY(fForm->Form().GetShownFrame());
        if (TForm_Analysis *window = fForm->Form().AnalysisWindow())
            window->Refresh();
    }
    // Clicks the main window's Analysis button and returns the difference readout of the analysis
    // window this opens.
    TDifferenceReadout *Open() {
        QTest::mouseClick(fForm->Form().findChild<QPushButton *>(QStringLiteral("btn_Analysis")),
                          Qt::LeftButton);
        return fForm->Form().AnalysisWindow()->DifferenceReadout();
    }
    // A missing control ends the whole run through qFatal, not just the current test.
    template <class W>
    W *In(TDifferenceReadout *readout, const char *name) {
        W *w = readout->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s in the difference readout", name);
        return w;
    }
    // Sets side A's region and statistic, then side B's.
    void Choose(TDifferenceReadout *r, const QString &a, const char *statA, const QString &b,
                const char *statB) {
        In<QComboBox>(r, "cbb_DiffA")->setCurrentText(a);
        In<QComboBox>(r, "cbb_DiffStatA")->setCurrentText(QLatin1String(statA));
        In<QComboBox>(r, "cbb_DiffB")->setCurrentText(b);
        In<QComboBox>(r, "cbb_DiffStatB")->setCurrentText(QLatin1String(statB));
    }

private slots:
    // Starts each test with the default temperature display and both timers stopped, so a frame is
    // shown only when the test calls ShowFrame.
    void init() {
        SetTempDisplay({});
        fForm = MakeShownForm();
        fForm->Timer1->stop();
        fForm->Timer2->stop();
        fForm->Form().showNormal();
    }
    // The form is destroyed before the display is reset, so no unit or correction leaks into the
    // next test.
    void cleanup() {
        fForm.reset();
        SetTempDisplay({});
    }

    void differencesOfSpotsAndTheFrameInEveryUnit() {
        ShowFrame();
        TDifferenceReadout *readout = Open();
        QVERIFY(readout);
        TAnalysis &analysis = fForm->Form().Analysis();
        // Spots on sensor columns 5 (20 °C) and 25 (40 °C), at their samples.
        const int cold = analysis.AddRegion(RK_Spot, {16 * 5 + 9, 200}, {16 * 5 + 9, 200});
        const int hot = analysis.AddRegion(RK_Spot, {16 * 25 + 9, 200}, {16 * 25 + 9, 200});
        // A triangle from sensor column 20's samples (35 °C) to column 24's (39 °C).
        const int polygon = analysis.AddPolygon({{16 * 20 + 9, 150}, {16 * 24 + 9, 180}, {16 * 20 + 9, 220}});
        QVERIFY(cold >= 0 && hot >= 0 && polygon >= 0);
        // Shown again so that the new regions have statistics.
        ShowFrame();
        const QString coldName = analysis.RegionName(cold), hotName = analysis.RegionName(hot);
        const QString polygonName = analysis.RegionName(polygon);
        auto *label = In<QLabel>(readout, "lbl_Difference");

        struct TCase {
            QString A;
            const char *StatA;
            QString B;
            const char *StatB;
            double Celsius;
        };
        // Worked values: frame max 46 minus min 15 gives 31, and frame max 46 minus hot avg 40
        // gives 6. Triangle max 39 minus cold avg 20 gives 19, and triangle min 35 minus frame min
        // 15 gives 20.
        const TCase cases[] = {
            {hotName, "max", coldName, "max", 20.0},
            {coldName, "avg", hotName, "min", -20.0},
            {QStringLiteral("frame"), "max", QStringLiteral("frame"), "min", 31.0},
            {QStringLiteral("frame"), "max", hotName, "avg", 6.0},
            {polygonName, "max", coldName, "avg", 19.0},
            {polygonName, "min", QStringLiteral("frame"), "min", 20.0},
        };
        for (const TCase &c : cases) {
            Choose(readout, c.A, c.StatA, c.B, c.StatB);
            const QString expression =
                c.A + "." + QLatin1String(c.StatA) + " - " + c.B + "." + QLatin1String(c.StatB);
            // The expression uses an ASCII '-', while the label uses Δ and the '−' sign.
            QCOMPARE(readout->Expression(), expression);
            QVERIFY2(std::abs(readout->Value() - c.Celsius) < 0.05,
                     qPrintable(expression + ": " + QString::number(readout->Value())));
            const QString head = QStringLiteral("Δ ") + c.A + "." + QLatin1String(c.StatA) +
                                 QStringLiteral(" − ") + c.B + "." + QLatin1String(c.StatB) + " = ";
            QCOMPARE(label->text(), head + QString::number(c.Celsius, 'f', 1) + QStringLiteral(" °C"));
            // °F: a difference converts without the 32 °F; K as °C.
            SetTempDisplay({TTempUnit::Fahrenheit, {}, {}});
            fForm->Form().AnalysisWindow()->Refresh();
            // A difference only scales by 1.8, so 20 °C becomes 36.0 °F.
            QCOMPARE(label->text(), head + QString::number(c.Celsius * 1.8, 'f', 1) + QStringLiteral(" °F"));
            SetTempDisplay({TTempUnit::Kelvin, {}, {}});
            fForm->Form().AnalysisWindow()->Refresh();
            QCOMPARE(label->text(), head + QString::number(c.Celsius, 'f', 1) + QStringLiteral(" K"));
            // A correction: its gain scales a difference, its offset falls out.
            SetTempDisplay({TTempUnit::Celsius, {5.0, 1.5}, {}});
            fForm->Form().AnalysisWindow()->Refresh();
            // A gain of 1.5 turns 20 into 30. The offset of 5 adds equally to both sides and
            // cancels.
            QCOMPARE(label->text(), head + QString::number(c.Celsius * 1.5, 'f', 1) + QStringLiteral(" °C"));
            // Restored so that the next case starts in plain °C.
            SetTempDisplay({});
            fForm->Form().AnalysisWindow()->Refresh();
        }

        // A third region: the choices stay as they were.
        Choose(readout, hotName, "max", coldName, "min");
        // Adding a region rebuilds the lists but must keep both choices.
        QVERIFY(analysis.AddRegion(RK_Box, {10, 10}, {60, 60}) >= 0);
        QCOMPARE(readout->Expression(), hotName + ".max - " + coldName + ".min");
        // The chosen region gone: its side falls back to the frame.
        QVERIFY(analysis.RemoveRegion(cold));
        // With the cold spot gone, B reads the frame: hot max 40 minus frame min 15 gives 25.
        ShowFrame();
        QCOMPARE(readout->Expression(), hotName + ".max - frame.min");
        QVERIFY(std::abs(readout->Value() - 25.0) < 0.05);
    }

    // The name's dot splits it, so the parser looks for a region "pipe" with statistic "left". The
    // readout gives NaN and puts the parser's message in the label.
    void aNameTheParserCannotReadIsToldNotComputed() {
        ShowFrame();
        TDifferenceReadout *readout = Open();
        TAnalysis &analysis = fForm->Form().Analysis();
        const int slot = analysis.AddRegion(RK_Spot, {100, 100}, {100, 100});
        analysis.SetRegionName(slot, QStringLiteral("pipe.left"));
        ShowFrame();
        Choose(readout, QStringLiteral("pipe.left"), "max", QStringLiteral("frame"), "avg");
        QVERIFY(std::isnan(readout->Value()));
        const QString text = In<QLabel>(readout, "lbl_Difference")->text();
        QVERIFY2(text.contains(QStringLiteral("no region named 'pipe'")), qPrintable(text));
    }

    // With no frame, the value is NaN and the label shows a dash after the default choices,
    // frame.max − frame.avg.
    void noFrameNoNumber() {
        TDifferenceReadout *readout = Open();
        readout->Refresh(nullptr);
        QVERIFY(std::isnan(readout->Value()));
        QCOMPARE(In<QLabel>(readout, "lbl_Difference")->text(),
                 QStringLiteral("Δ frame.max − frame.avg = —"));
    }
};

QTEST_MAIN(TstDifferenceReadout)
#include "DifferenceReadoutTest.moc"
