// The colour legend and the data grid.

#include "pipeline/ColorMap.h"
#include "pipeline/MLX90640.h"
#include "pipeline/PipelineBuffers.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/widgets/ComboUtil.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StringGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

// Unpacks a colour word laid out as 0x00BBGGRR: red in the low byte, green in bits 8–15, blue in
// bits 16–23.
QColor ColorOfWord(int32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// lbl_ColorLegend[0] is the top label and [10] the bottom one.
QStringList LegendTexts(const TWindowUnderTest &form) {
    QStringList texts;  // label 1 (top) to label 11 (bottom)
    for (const QLabel *label : form.lbl_ColorLegend)
        texts << label->text();
    return texts;
}

// A temperature file: every value 21.5 except the ones given as (column, row, text).
QString TemperatureFile(const QList<std::tuple<int, int, QString>> &values) {
    // The grid is indexed [row][column], while the values arrive as (column, row).
    QString grid[24][32];
    for (auto &row : grid)
        for (auto &v : row)
            v = QStringLiteral("21.5");
    for (const auto &[c, r, text] : values)
        grid[r][c] = text;
    QByteArray contents;
    for (const auto &row : grid) {
        QStringList line;
        for (const auto &v : row)
            line << v;
        // Rows end in CRLF, so the loader reads Windows line endings.
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\r\n";
    }
    return WriteTempFile(QStringLiteral("temps.txt"), contents);
}

}  // namespace

class TstLegendGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;
    TMLX90640 *Mlx() { return &fForm->Image(); }

private slots:
    // An English (US) default locale gives '.' decimals. The German cases switch locale only for
    // their own scope.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { fForm = MakeShownForm(); }
    void cleanup() {
        fForm.reset();
        // Resets the global class number that the HSI_2 palette choice, at class 2, may leave
        // behind, so the next test starts from 1.
        GrayToContinuColor_ClassNum.store(1);
    }

    void legendLabelsFollowTheLimits() {
        // Start-up limits 0 and 35, top to bottom.
        QCOMPARE(LegendTexts(*fForm), (QStringList{"35.0", "31.5", "28.0", "24.5", "21.0", "17.5", "14.0",
                                                   "10.5", "7.0", "3.5", "0.0"}));
        Mlx()->SetTemperature_LowerLimit(20.0);
        // Equal limits give a zero step, so all eleven labels read 20.0.
        Mlx()->SetTemperature_UpperLimit(20.0);
        fForm->Form().DrawColorLegend();
        QCOMPARE(LegendTexts(*fForm), QStringList(11, QStringLiteral("20.0")));
        // Reversed limits: the labels descend from the bottom upwards.
        Mlx()->SetTemperature_LowerLimit(30.0);
        // A lower limit above the upper one reverses the order of the labels.
        Mlx()->SetTemperature_UpperLimit(10.0);
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->lbl_ColorLegend[10]->text(), QStringLiteral("30.0"));
        QCOMPARE(fForm->lbl_ColorLegend[5]->text(), QStringLiteral("20.0"));
        QCOMPARE(fForm->lbl_ColorLegend[0]->text(), QStringLiteral("10.0"));
        // Label 9 is −4 + 4.5 / 10 = −3.55, shown with one decimal as −3.5.
        Mlx()->SetTemperature_LowerLimit(-4.0);
        Mlx()->SetTemperature_UpperLimit(0.5);
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->lbl_ColorLegend[10]->text(), QStringLiteral("-4.0"));
        QCOMPARE(fForm->lbl_ColorLegend[9]->text(), QStringLiteral("-3.5"));
        // TScopedLocale sets the German default until the end of the scope, where the comma
        // separator appears.
        TScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->lbl_ColorLegend[9]->text(), QStringLiteral("-3,5"));
    }

    void legendBarShowsThePaletteHotAtTheTop() {
        // The bar covers the 33 x 384 control with one row per row of the screen's
        // pixels (twice as many on a screen scaled 200 %).
        const int ratio = qRound(fForm->img_ColorLegend->devicePixelRatioF());
        const QImage &bar = fForm->img_ColorLegend->Picture();
        QCOMPARE(bar.deviceIndependentSize(), QSizeF(33, 384));
        QCOMPARE(bar.size(), QSize(33, 384) * ratio);
        // With ratio 1, last is 383 and middle is 191.
        const int last = bar.height() - 1, middle = last / 2;
        auto expectRow = [&](int row, int32_t word) {
            for (int x : {0, bar.width() / 2, bar.width() - 1})
                QCOMPARE(bar.pixelColor(x, row), ColorOfWord(word));
        };
        expectRow(0, GrayToPseColor(GCM_Pseudo2, 255));
        expectRow(middle, GrayToPseColor(GCM_Pseudo2, 128));  // 255 - round(127.16) (127.34 at 2x)
        expectRow(last, GrayToPseColor(GCM_Pseudo2, 0));
        QVERIFY(bar.pixelColor(0, 0) != bar.pixelColor(0, last));
        // The continuous colouring of "HSI_2" with coefficient 1.0 and class 2.
        PickItem(fForm->cbb_GrayColor_SubMeth, 11);
        fForm->Form().DrawColorLegend();
        const QImage &hsi = fForm->img_ColorLegend->Picture();
        for (int row : {0, 100 * ratio, middle, last}) {
            // The grey level runs from 255 at the top to 0 at the bottom. Row 100 gives 255 −
            // round(100/383 × 255) = 255 − 67 = 188.
            const int grey = 255 - qRound(row / double(last) * 255.0);
            QCOMPARE(hsi.pixelColor(5, row), ColorOfWord(GrayToContinuColor(CCK_1_0, grey, 2)));
        }
        // A converter that produces no colours gives a black bar; the labels still follow.
        Mlx()->SetTempToColorConverMeth(CM_DenLayer);
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->img_ColorLegend->Picture().pixelColor(3, 200), QColor(0, 0, 0));
        // A legend one row high or empty has nothing to divide by: no failure.
        Mlx()->SetTempToColorConverMeth(CM_GrayColor);
        fForm->img_ColorLegend->resize(33, 1);
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->img_ColorLegend->Picture().size(), QSize(33, 1) * ratio);
        QCOMPARE(fForm->img_ColorLegend->Picture().pixelColor(0, 0),
                 ColorOfWord(GrayToPseColor(GCM_Pseudo2, 255)));
        // A zero height draws no bar, and the labels are still written.
        fForm->img_ColorLegend->resize(33, 0);
        fForm->Form().DrawColorLegend();
        QCOMPARE(fForm->lbl_ColorLegend[0]->text(), QStringLiteral("35.0"));
    }

    void gridHeadersAndEmptyBlackCellsBeforeTheFirstFrame() {
        TStringGrid *grid = fForm->StringGrid1;
        // 32 data columns plus a header column, and 24 data rows plus a header row.
        QCOMPARE(grid->ColCount(), 33);
        QCOMPARE(grid->RowCount(), 25);
        // Header cells are 50 pixels, data cells 20.
        QCOMPARE(grid->ColWidth(0), 50);
        QCOMPARE(grid->RowHeight(0), 50);
        QCOMPARE(grid->ColWidth(32), 20);
        QCOMPARE(grid->RowHeight(24), 20);
        QCOMPARE(grid->Cell(0, 0), QString());
        // Headers are numbered from 1; the corner cell stays empty.
        QCOMPARE(grid->Cell(1, 0), QStringLiteral("1"));
        QCOMPARE(grid->Cell(32, 0), QStringLiteral("32"));
        QCOMPARE(grid->Cell(0, 24), QStringLiteral("24"));
        QCOMPARE(grid->Cell(5, 5), QString());
        fForm->Form().DatasUpdateToGrid();  // no frame yet: nothing to show
        QCOMPARE(grid->Cell(5, 5), QString());
        const QImage shot = AtLogicalSize(grid->viewport()->grab().toImage());
        // Data cells are black before any frame, while a header cell is not.
        QCOMPARE(shot.pixelColor(grid->CellRect(1, 1).center()), QColor(0, 0, 0));
        QCOMPARE(shot.pixelColor(grid->CellRect(32, 24).center()), QColor(0, 0, 0));
        QVERIFY(shot.pixelColor(grid->CellRect(3, 0).topLeft() + QPoint(2, 2)) != QColor(0, 0, 0));
    }

    void gridShowsTheFramesTemperaturesAndColours() {
        Mlx()->LoadDatasFromTemperatureFile(TemperatureFile({{0, 0, QStringLiteral("25")},
                                                             {1, 0, QStringLiteral("23.4567890123456789")},
                                                             {31, 23, QStringLiteral("34")},
                                                             {4, 2, QStringLiteral("-3.25")}})
                                                .toStdString(),
                                            ".");
        fForm->Form().DatasUpdateToGrid();
        TStringGrid *grid = fForm->StringGrid1;
        QCOMPARE(grid->Cell(1, 1), QStringLiteral("25"));
        // The long value is shown with 15 significant digits.
        QCOMPARE(grid->Cell(2, 1), QStringLiteral("23.4567890123457"));
        QCOMPARE(grid->Cell(32, 24), QStringLiteral("34"));
        QCOMPARE(grid->Cell(5, 3), QStringLiteral("-3.25"));
        QCOMPARE(grid->Cell(7, 7), QStringLiteral("21.5"));
        QCOMPARE(grid->Cell(1, 0), QStringLiteral("1"));  // headers stay
        // Every data cell shows only the colour of its pixel.
        const auto frame = Mlx()->GetPublished();
        QVERIFY(frame);
        const QImage shot = AtLogicalSize(grid->viewport()->grab().toImage());
        for (const QPoint cell : {QPoint(1, 1), QPoint(2, 1), QPoint(32, 24), QPoint(5, 3), QPoint(7, 7)}) {
            // Pixs_Origin is indexed [column][row] from zero, while grid cells start at 1 after
            // the headers.
            const int32_t word = frame->Pixs_Origin[size_t(cell.x() - 1)][size_t(cell.y() - 1)].Color;
            QCOMPARE(shot.pixelColor(grid->CellRect(cell.x(), cell.y()).center()), ColorOfWord(word));
        }
        // The two cells' colours differ, so a single uniform fill cannot pass.
        QVERIFY(shot.pixelColor(grid->CellRect(32, 24).center()) !=
                shot.pixelColor(grid->CellRect(5, 3).center()));
        // The locale's decimal separator.
        TScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
        fForm->Form().DatasUpdateToGrid();
        // Only the fractional values change; 25 has no separator.
        QCOMPARE(grid->Cell(7, 7), QStringLiteral("21,5"));
        QCOMPARE(grid->Cell(1, 1), QStringLiteral("25"));
    }

    void everyGridCellShowsItsOwnPixelsColour() {
        // A ramp: 768 temperatures, all different, rising along each row and from row
        // to row, inside the colour range (0 to 35).
        QList<std::tuple<int, int, QString>> ramp;
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 32; ++c)
                ramp.append({c, r, QString::number(1.0 + (r * 32 + c) * 0.04, 'f', 2)});
        Mlx()->LoadDatasFromTemperatureFile(TemperatureFile(ramp).toStdString(), ".");
        // Timer1Timer shows the published frame and fills the grid from it.
        fForm->Form().Timer1Timer(nullptr);
        const auto frame = fForm->Form().GetShownFrame();
        QVERIFY(frame);
        // The palette gives neighbouring rows colours of their own, so a row painted
        // with its neighbour's colours cannot pass.
        auto wordAt = [&](int c, int r) { return frame->Pixs_Origin[size_t(c)][size_t(r)].Color; };
        for (int r = 1; r < 24; ++r)
            for (int c = 0; c < 32; ++c)
                QVERIFY(wordAt(c, r) != wordAt(c, r - 1));
        TStringGrid *grid = fForm->StringGrid1;
        const QImage shot = AtLogicalSize(grid->viewport()->grab().toImage());
        int wrong = 0;
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 32; ++c) {
                const QRect cell = grid->CellRect(c + 1, r + 1);
                const QColor expected = ColorOfWord(wordAt(c, r));
                // The whole cell, not only its centre.
                for (const QPoint p :
                     {cell.center(), cell.topLeft() + QPoint(2, 2), cell.bottomRight() - QPoint(2, 2)})
                    wrong += shot.pixelColor(p) != expected;
            }
        QCOMPARE(wrong, 0);
    }

    void gridShowsTheFrameWhosePictureIsOnShow() {
        Mlx()->LoadDatasFromTemperatureFile(TemperatureFile({{0, 0, QStringLiteral("25")}}).toStdString(),
                                            ".");
        fForm->Form().Timer1Timer(nullptr);  // this frame's picture is shown
        QCOMPARE(fForm->StringGrid1->Cell(1, 1), QStringLiteral("25"));
        // A newer frame published meanwhile does not reach the grid before its picture.
        Mlx()->LoadDatasFromTemperatureFile(TemperatureFile({{0, 0, QStringLiteral("30")}}).toStdString(),
                                            ".");
        // The grid follows the shown frame, so the newly published 30 is not shown until
        // Timer1Timer runs.
        fForm->Form().DatasUpdateToGrid();
        QCOMPARE(fForm->StringGrid1->Cell(1, 1), QStringLiteral("25"));
        fForm->Form().Timer1Timer(nullptr);
        QCOMPARE(fForm->StringGrid1->Cell(1, 1), QStringLiteral("30"));
    }
};

QTEST_MAIN(TstLegendGrid)
#include "LegendGridTest.moc"
