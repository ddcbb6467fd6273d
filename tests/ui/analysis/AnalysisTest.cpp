// Regions drawn on the picture like a user would (drag, Shift-drag, Ctrl-click,
// click to select, Delete), kept through option changes and in snapshots; the
// analysis window's table, alarm, isotherm, trend export and captions.

#include "ui/analysis/Analysis.h"

#include "e2e/LinkTestKit.h"
#include "pipeline/MLX90640.h"
#include "ui/CaptionFit.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/analysis/Form_Analysis.h"
#include "ui/support/StatusTexts.h"
#include "ui/widgets/PictureBox.h"
#include "ui/widgets/StatusPanels.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// 20 °C everywhere but sensor cell (10, 5) at `hot` °C; a file is shown unmirrored,
// so the cell's value lands on picture pixel (169, 89).
QString HotCellFile(double hot) {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(c == 10 && r == 5 ? hot : 20.0);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\n";
    }
    return WriteTempFile(QStringLiteral("hot%1.txt").arg(hot), contents);
}

int Distance(const QColor &a, const QColor &b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The mean colour of the three pixels from one above `at` to one below it.
QColor BandMean(const QImage &image, QPoint at) {
    int r = 0, g = 0, b = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = image.pixelColor(at + QPoint(0, dy));
        r += c.red();
        g += c.green();
        b += c.blue();
    }
    return QColor(r / 3, g / 3, b / 3);
}

int CountColour(const QImage &image, const QRect &area, const QColor &colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// The ticks an axis shows: on round values (1, 2 or 5 x 10^n, whole multiples of
// their step), at least two and at most `maxTicks` within its range.
QList<double> RoundTicksShown(const QValueAxis *axis, int maxTicks) {
    QList<double> ticks;
    if (axis->tickType() != QValueAxis::TicksDynamic) {
        qWarning("ticks at %d fixed places", axis->tickCount());
        return ticks;
    }
    const double step = axis->tickInterval();
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    if (std::abs(mantissa - 1) > 1e-9 && std::abs(mantissa - 2) > 1e-9 && std::abs(mantissa - 5) > 1e-9) {
        qWarning("step %g is not round", step);
        return {};
    }
    const double anchor = axis->tickAnchor();
    for (double k = std::ceil((axis->min() - anchor) / step - 1e-9); anchor + k * step <= axis->max() + 1e-9;
         k += 1.0) {
        const double v = anchor + k * step;
        if (std::abs(v / step - std::round(v / step)) > 1e-6) {
            qWarning("tick %g is off the round values", v);
            return {};
        }
        ticks << v;
    }
    if (ticks.size() < 2 || ticks.size() > maxTicks) {
        qWarning("%lld ticks", qlonglong(ticks.size()));
        return {};
    }
    return ticks;
}

}  // namespace

class TstAnalysis : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;
    TAnalysis &Analysis() { return fForm->Form().Analysis(); }

    void ShowFrame(double hot = 50.0) {
        fForm->Image().LoadDatasFromTemperatureFile(HotCellFile(hot).toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        QVERIFY(fForm->Form().GetShownFrame());
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(fForm->Image1, Qt::LeftButton, mods, from);
        QTest::mouseMove(fForm->Image1, (from + to) / 2);
        QTest::mouseMove(fForm->Image1, to);
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, mods, to);
    }
    TForm_Analysis *OpenWindow() {
        auto *button = fForm->Form().findChild<QPushButton *>(QStringLiteral("btn_Analysis"));
        if (!button)
            qFatal("no btn_Analysis");
        QTest::mouseClick(button, Qt::LeftButton);
        return fForm->Form().AnalysisWindow();
    }
    template <class W>
    W *InWindow(const char *name) {
        W *w = fForm->Form().AnalysisWindow()->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s in the analysis window", name);
        return w;
    }

private slots:
    void init() {
        fForm = MakeShownForm();
        fForm->Timer1->stop();
        fForm->Timer2->stop();
        fForm->Form().showNormal();
        fForm->Form().setGeometry(0, 0, 1500, 760);
        QTest::qWait(20);
    }
    void cleanup() { fForm.reset(); }

    void gesturesCreateSelectAndDeleteRegions() {
        ShowFrame();
        const QImage bitmapOnly = fForm->Image1->Picture().copy();
        Drag(QPoint(150, 70), QPoint(190, 110));
        QCOMPARE(Analysis().RegionCount(), 1);
        QCOMPARE(Analysis().Region(0)->Kind, RK_Box);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{150, 70}));
        QCOMPARE(Analysis().Region(0)->B, (TRegionPoint{190, 110}));
        // Measured at once from the frame on screen, and drawn into the picture.
        QVERIFY(Analysis().Stats(0).Valid);
        QCOMPARE(Analysis().Stats(0).Max, 50.0);
        // Sensor cell (10, 5) is carried to picture pixel (16 * 10 + 9, 16 * 5 + 9).
        QCOMPARE(Analysis().Stats(0).MaxAt, (TRegionPoint{169, 89}));
        QVERIFY(ShownAtPictureScale(*fForm->Image1).pixelColor(170, 70) != bitmapOnly.pixelColor(170, 70));
        // Its number "1" inside the top-left corner, white on a dark plate; its outline
        // yellow while it is selected.
        const QRect numberArea(152, 72, 12, 16);
        QVERIFY(CountColour(ShownAtPictureScale(*fForm->Image1), numberArea, QColor(255, 255, 255)) > 0);
        QCOMPARE(ShownAtPictureScale(*fForm->Image1).pixelColor(150, 100), QColor(255, 255, 0));

        Drag(QPoint(300, 300), QPoint(400, 320), Qt::ShiftModifier);
        QCOMPARE(Analysis().Region(1)->Kind, RK_Line);
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(450, 50));
        QCOMPARE(Analysis().Region(2)->Kind, RK_Spot);
        QCOMPARE(Analysis().Region(2)->A, (TRegionPoint{450, 50}));
        QCOMPARE(Analysis().Selected(), 2);
        ShowFrame();
        QCOMPARE(ShownAtPictureScale(*fForm->Image1).pixelColor(150, 100), QColor(255, 255, 255));
        QVERIFY(CountColour(ShownAtPictureScale(*fForm->Image1), numberArea, QColor(255, 255, 255)) > 0);
        // A short drag is a click: it selects what lies under it, or nothing.
        Drag(QPoint(170, 90), QPoint(171, 91));
        QCOMPARE(Analysis().RegionCount(), 3);
        QCOMPARE(Analysis().Selected(), 0);
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(350, 310));
        QCOMPARE(Analysis().Selected(), 1);
        QTest::keyClick(fForm->Image1, Qt::Key_Delete);
        QCOMPARE(Analysis().RegionCount(), 2);
        QVERIFY(!Analysis().HasRegion(1));
        // A new region takes the free number.
        Drag(QPoint(10, 10), QPoint(40, 40));
        QVERIFY(Analysis().HasRegion(1));
        for (int k = 0; k < 6; ++k)
            QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::ControlModifier, QPoint(20 + 30 * k, 300));
        QCOMPARE(Analysis().RegionCount(), 8);  // the ninth was refused

        // Kept when the picture's options change and the next frame comes.
        fForm->chk_Mirror_LR->setChecked(false);
        fForm->chk_ShowTarget->setChecked(true);
        ShowFrame(60.0);
        QCOMPARE(Analysis().RegionCount(), 8);
        QCOMPARE(Analysis().Stats(0).Max, 60.0);
    }

    void editingMovesAndResizesOnlyTheTakenRegion() {
        ShowFrame();                           // 50 °C at picture pixel (169, 89), 20 °C elsewhere
        Drag(QPoint(20, 20), QPoint(80, 60));  // 1: a box far from the hot cell
        Drag(QPoint(300, 200), QPoint(400, 260), Qt::ShiftModifier);                        // 2: a line
        Drag(QPoint(200, 300), QPoint(260, 360), Qt::ControlModifier | Qt::ShiftModifier);  // 3: an ellipse
        QCOMPARE(Analysis().RegionCount(), 3);
        QCOMPARE(Analysis().Region(2)->Kind, RK_Ellipse);
        QCOMPARE(Analysis().Stats(0).Max, 20.0);
        const auto others = [&](int moved) {
            std::vector<std::tuple<int, TRegionPoint, TRegionPoint, double, double, int64_t>> v;
            for (int slot = 0; slot < 3; ++slot)
                if (slot != moved)
                    v.emplace_back(slot, Analysis().Region(slot)->A, Analysis().Region(slot)->B,
                                   Analysis().Stats(slot).Max, Analysis().Stats(slot).Average,
                                   Analysis().Stats(slot).PixelCount);
            return v;
        };
        const auto untouched = others(0);

        // Dragging inside the box moves it (no new region), onto the hot cell.
        Drag(QPoint(50, 40), QPoint(50 + 120, 40 + 50));
        QCOMPARE(Analysis().RegionCount(), 3);
        QCOMPARE(Analysis().Selected(), 0);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{140, 70}));
        QCOMPARE(Analysis().Region(0)->B, (TRegionPoint{200, 110}));
        QCOMPARE(Analysis().Stats(0).Max, 50.0);
        QCOMPARE(Analysis().Stats(0).MaxAt, (TRegionPoint{169, 89}));
        QVERIFY(others(0) == untouched);

        // Its bottom-right handle resizes it; the top-left corner stays.
        Drag(QPoint(201, 111), QPoint(251, 151));
        QCOMPARE(Analysis().RegionCount(), 3);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{140, 70}));
        QCOMPARE(Analysis().Region(0)->B, (TRegionPoint{250, 150}));
        QCOMPARE(Analysis().Stats(0).PixelCount, int64_t(111 * 81));
        QVERIFY(others(0) == untouched);
        // The handles are drawn while it is selected.
        QCOMPARE(ShownAtPictureScale(*fForm->Image1).pixelColor(250, 150), QColor(255, 255, 255));

        // Arrow keys nudge it by one sensor pixel (16 picture pixels); the hot cell leaves it.
        QTest::keyClick(fForm->Image1, Qt::Key_Right);
        QTest::keyClick(fForm->Image1, Qt::Key_Down);
        QTest::keyClick(fForm->Image1, Qt::Key_Right);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{172, 86}));
        QCOMPARE(Analysis().Region(0)->B, (TRegionPoint{282, 166}));
        QVERIFY(Analysis().Stats(0).Max < 45.0);
        QVERIFY(Analysis().Stats(0).MaxAt.x >= 172);
        QTest::keyClick(fForm->Image1, Qt::Key_Left);
        QTest::keyClick(fForm->Image1, Qt::Key_Up);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{156, 70}));
        QCOMPARE(Analysis().Stats(0).Max, 50.0);
        QVERIFY(others(0) == untouched);
        // Pushed against the picture's edge it stops there, its size kept.
        for (int k = 0; k < 40; ++k)
            QTest::keyClick(fForm->Image1, Qt::Key_Up);
        QCOMPARE(Analysis().Region(0)->A, (TRegionPoint{156, 0}));
        QCOMPARE(Analysis().Region(0)->B, (TRegionPoint{266, 80}));

        // The line: taken at its end before it is selected, it moves as a whole; once
        // selected, its end's handle moves that end only. The rest is unchanged.
        const auto beforeLine = others(1);
        Drag(QPoint(400, 260), QPoint(400, 250));
        QCOMPARE(Analysis().Region(1)->A, (TRegionPoint{300, 190}));
        QCOMPARE(Analysis().Region(1)->B, (TRegionPoint{400, 250}));
        Drag(QPoint(400, 250), QPoint(450, 100));
        QCOMPARE(Analysis().Selected(), 1);
        QCOMPARE(Analysis().Region(1)->A, (TRegionPoint{300, 190}));
        QCOMPARE(Analysis().Region(1)->B, (TRegionPoint{450, 100}));
        QVERIFY(others(1) == beforeLine);
        // A click on a region selects it without moving it (a trembling hand too).
        const TRegion ellipse = *Analysis().Region(2);
        Drag(QPoint(230, 330), QPoint(231, 331));
        QCOMPARE(Analysis().Selected(), 2);
        QCOMPARE(Analysis().Region(2)->A, ellipse.A);
        QCOMPARE(Analysis().Region(2)->B, ellipse.B);
        // Dragging outside every region still draws a new box.
        Drag(QPoint(420, 300), QPoint(480, 350));
        QCOMPARE(Analysis().RegionCount(), 4);
        QCOMPARE(Analysis().Region(3)->Kind, RK_Box);
        // Delete removes the selected one (the new box); the others stay as they were.
        const auto beforeDelete = others(3);
        QTest::keyClick(fForm->Image1, Qt::Key_Delete);
        QCOMPARE(Analysis().RegionCount(), 3);
        QVERIFY(others(3) == beforeDelete);
        // Nothing selected: the arrows move nothing.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(500, 20));
        QCOMPARE(Analysis().Selected(), -1);
        QTest::keyClick(fForm->Image1, Qt::Key_Left);
        QVERIFY(others(3) == beforeDelete);
    }

    void polygonIsDrawnByClicksAndEditedByItsCorners() {
        // A double-click that closes a polygon saves no snapshot.
        QTemporaryDir programDir;
        fForm->Form().SetApplicationPathStr(programDir.path() + QLatin1Char('/'));
        QVERIFY(QDir(programDir.path()).mkdir(QStringLiteral("Photos")));
        ShowFrame();                           // 50 °C at picture pixel (169, 89), 20 °C elsewhere
        Drag(QPoint(20, 20), QPoint(80, 60));  // 1: a box far from the hot cell
        const QImage bitmapOnly = fForm->Image1->Picture().copy();

        // 2: Alt-click the first corner, click the next, double-click the last.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::AltModifier, QPoint(140, 60));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(230, 60));
        QCOMPARE(fForm->Image1->PolygonCorners().size(), 2);
        QCOMPARE(Analysis().RegionCount(), 1);  // not a region until it is closed
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(150, 150));
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, {}, QPoint(150, 150));
        QCOMPARE(Analysis().RegionCount(), 2);
        QVERIFY(fForm->Image1->PolygonCorners().isEmpty());
        QCOMPARE(
            QDir(programDir.filePath(QStringLiteral("Photos"))).entryList({QStringLiteral("*.jpg")}).size(),
            0);
        const TRegion &polygon = *Analysis().Region(1);
        QCOMPARE(polygon.Kind, RK_Polygon);
        QVERIFY((polygon.Points == std::vector<TRegionPoint>{{140, 60}, {230, 60}, {150, 150}}));
        QCOMPARE(Analysis().Selected(), 1);
        QCOMPARE(Analysis().Stats(1).Max, 50.0);
        QCOMPARE(Analysis().Stats(1).MaxAt, (TRegionPoint{169, 89}));
        QCOMPARE(Analysis().Stats(0).Max, 20.0);
        // Drawn: its top edge in the selected colour over the picture, its number by
        // its first corner.
        const QImage shown = ShownAtPictureScale(*fForm->Image1);
        QVERIFY(bitmapOnly.pixelColor(185, 60) != QColor(255, 255, 0));
        QCOMPARE(shown.pixelColor(185, 60), QColor(255, 255, 0));
        QVERIFY(CountColour(shown, QRect(146, 40, 14, 18), QColor(255, 255, 255)) > 0);

        // In the table as a polygon.
        TForm_Analysis *window = OpenWindow();
        window->Refresh();
        auto *table = InWindow<QTableWidget>("tbl_Regions");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Polygon"));
        QCOMPARE(table->item(1, 3)->text(), QLocale().toString(50.0, 'f', 1));

        // One corner dragged by its handle: the hot cell leaves it; the other corners
        // and the box stay as they were.
        const auto box = [&] {
            return std::make_tuple(Analysis().Region(0)->A, Analysis().Region(0)->B, Analysis().Stats(0).Max,
                                   Analysis().Stats(0).Average, Analysis().Stats(0).PixelCount);
        };
        const auto boxBefore = box();
        Drag(QPoint(140, 60), QPoint(250, 140));
        QCOMPARE(Analysis().RegionCount(), 2);
        QVERIFY(
            (Analysis().Region(1)->Points == std::vector<TRegionPoint>{{250, 140}, {230, 60}, {150, 150}}));
        QVERIFY(Analysis().Stats(1).Max < 45.0);
        QVERIFY(box() == boxBefore);

        // Dragged inside, it moves whole; the arrow keys move it by a sensor pixel.
        Drag(QPoint(220, 110), QPoint(200, 100));
        QVERIFY(
            (Analysis().Region(1)->Points == std::vector<TRegionPoint>{{230, 130}, {210, 50}, {130, 140}}));
        QTest::keyClick(fForm->Image1, Qt::Key_Left);
        QVERIFY(
            (Analysis().Region(1)->Points == std::vector<TRegionPoint>{{214, 130}, {194, 50}, {114, 140}}));
        QVERIFY(box() == boxBefore);

        // Enter closes one with three corners or more; Esc abandons one being drawn.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::AltModifier, QPoint(300, 300));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(350, 300));
        QTest::keyClick(fForm->Image1, Qt::Key_Return);  // two corners: still drawing
        QCOMPARE(Analysis().RegionCount(), 2);
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(350, 350));
        QTest::keyClick(fForm->Image1, Qt::Key_Return);
        QCOMPARE(Analysis().RegionCount(), 3);
        QCOMPARE(Analysis().Region(2)->Points.size(), size_t(3));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::AltModifier, QPoint(400, 300));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(450, 300));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(450, 350));
        QTest::keyClick(fForm->Image1, Qt::Key_Escape);
        QVERIFY(fForm->Image1->PolygonCorners().isEmpty());
        QVERIFY(!fForm->Image1->hasMouseTracking());
        QCOMPARE(Analysis().RegionCount(), 3);
        // Backspace takes corners back, the last one abandons it.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::AltModifier, QPoint(400, 300));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(450, 300));
        QTest::keyClick(fForm->Image1, Qt::Key_Backspace);
        QCOMPARE(fForm->Image1->PolygonCorners(), (QList<QPoint>{{400, 300}}));
        QTest::keyClick(fForm->Image1, Qt::Key_Backspace);
        QVERIFY(fForm->Image1->PolygonCorners().isEmpty());
        QVERIFY(!fForm->Image1->hasMouseTracking());
        QCOMPARE(Analysis().RegionCount(), 3);
        // The sixteenth corner closes it by itself (a double-click on it saves no
        // snapshot); a corner beyond the picture's edge lies on the edge.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, Qt::AltModifier, QPoint(300, 20));
        for (int k = 1; k < 15; ++k)
            QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(300 + 10 * k, 20 + (k % 2) * 30));
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(600, -10));
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(600, -10));
        QTest::mouseRelease(fForm->Image1, Qt::LeftButton, {}, QPoint(600, -10));
        QCOMPARE(Analysis().RegionCount(), 4);
        QCOMPARE(Analysis().Region(3)->Points.size(), size_t(16));
        QCOMPARE(Analysis().Region(3)->Points.back(), (TRegionPoint{511, 0}));
        QCOMPARE(
            QDir(programDir.filePath(QStringLiteral("Photos"))).entryList({QStringLiteral("*.jpg")}).size(),
            0);

        // Delete removes the selected polygon only.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(160, 120));
        QCOMPARE(Analysis().Selected(), 1);
        QTest::keyClick(fForm->Image1, Qt::Key_Delete);
        QVERIFY(!Analysis().HasRegion(1));
        QCOMPARE(Analysis().RegionCount(), 3);
        QVERIFY(box() == boxBefore);
    }

    void snapshotIncludesTheRegions() {
        QTemporaryDir programDir;
        fForm->Form().SetApplicationPathStr(programDir.path() + QLatin1Char('/'));
        QVERIFY(QDir(programDir.path()).mkdir(QStringLiteral("Photos")));
        ShowFrame();
        const QImage bitmapOnly = fForm->Image1->Picture().copy();
        Drag(QPoint(100, 100), QPoint(300, 250));
        QTest::qWait(50);
        QTest::mouseDClick(fForm->Image1, Qt::LeftButton, {}, QPoint(400, 300));
        const QStringList jpegs =
            QDir(programDir.filePath(QStringLiteral("Photos"))).entryList({QStringLiteral("*.jpg")});
        QCOMPARE(jpegs.size(), 1);
        const QImage jpeg(programDir.filePath(QStringLiteral("Photos/") + jpegs[0]));
        // The box's top edge, 8 rows down in the file: the outline, not the bitmap. The
        // outline's band (its line between two black ones) is read as a whole: a capture
        // of a screen at another scale may blend neighbouring rows (the test platform's
        // screen grab at 200 % lies one screen pixel off the window's).
        const QPoint edge(200, 100);
        const QColor inFile = BandMean(jpeg, edge + QPoint(0, 8));
        QVERIFY(Distance(inFile, BandMean(ShownAtPictureScale(*fForm->Image1), edge)) <
                Distance(inFile, BandMean(bitmapOnly, edge)));
        QCOMPARE(Analysis().RegionCount(), 1);  // the double-click made none
    }

    void tableAlarmAndIsotherm() {
        ShowFrame();
        Drag(QPoint(150, 70), QPoint(190, 110));
        TForm_Analysis *window = OpenWindow();
        QVERIFY(window && window->isVisible());
        auto *table = InWindow<QTableWidget>("tbl_Regions");
        QCOMPARE(table->rowCount(), 1);
        window->Refresh();
        QCOMPARE(table->item(0, 3)->text(), QLocale().toString(50.0, 'f', 1));
        QCOMPARE(table->item(0, 2)->text(), QLocale().toString(20.0, 'f', 1));
        // 150..190 x 70..110 touches sensor columns 9..11 and rows 4..6.
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("9"));
        // A new name from the table.
        table->item(0, 0)->setText(QStringLiteral("chip"));
        QCOMPARE(Analysis().RegionName(0), QStringLiteral("chip"));

        // Alarm on the region's maximum (a file leaves the frame's own statistics as
        // they were) above 50: equal is no alarm; 55 is, once, with panel 6 and a red
        // frame.
        PickItem(InWindow<QComboBox>("cbb_AlarmReadout"), 1);
        TypeInto(InWindow<QLineEdit>("edt_AlarmAbove"), QStringLiteral("50"));
        InWindow<QCheckBox>("chk_Alarm")->setChecked(true);
        ShowFrame(50.0);
        auto *log = InWindow<QListWidget>("lst_AlarmLog");
        QCOMPARE(log->count(), 0);
        ShowFrame(55.0);
        ShowFrame(56.0);
        QCOMPARE(log->count(), 1);
        QVERIFY(log->item(0)->text().contains(QLocale().toString(55.0, 'f', 1)));
        QVERIFY(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("Alarm")));
        QCOMPARE(ShownAtPictureScale(*fForm->Image1).pixelColor(1, 200), kAlarmFrameColor);
        ShowFrame(40.0);
        QVERIFY(!fForm->StatusBar1->PanelText(6).contains(QStringLiteral("Alarm")));
        QVERIFY(ShownAtPictureScale(*fForm->Image1).pixelColor(1, 200) != kAlarmFrameColor);

        // Isotherm 25..45: the slope beside the hot cell (28.75 °C 9 pixels left of
        // it) in the highlight, the 20 °C background not.
        TypeInto(InWindow<QLineEdit>("edt_IsoLow"), QStringLiteral("25"));
        TypeInto(InWindow<QLineEdit>("edt_IsoHigh"), QStringLiteral("45"));
        InWindow<QCheckBox>("chk_Isotherm")->setChecked(true);
        QCOMPARE(fForm->Image1->Picture().pixelColor(160, 89), kIsothermColor);
        QVERIFY(fForm->Image1->Picture().pixelColor(400, 300) != kIsothermColor);

        // The English captions fit, the window's included.
        QTest::qWait(20);
        const QStringList problems = CaptionProblems(*window);
        for (const QString &p : problems)
            qWarning("%s", qPrintable(p));
        QVERIFY(problems.isEmpty());

        // Removed from the table: its row selected, Delete.
        table->selectRow(0);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(Analysis().RegionCount(), 0);
        QCOMPARE(table->rowCount(), 0);
    }

    void lostLinkOutranksAnAlarm() {
        ShowFrame();
        Drag(QPoint(150, 70), QPoint(190, 110));
        OpenWindow();
        PickItem(InWindow<QComboBox>("cbb_AlarmReadout"), 1);
        TypeInto(InWindow<QLineEdit>("edt_AlarmAbove"), QStringLiteral("50"));
        InWindow<QCheckBox>("chk_Alarm")->setChecked(true);
        TPtyModule pty;
        QVERIFY(ConnectWindow(*fForm, pty.SlavePath()));
        ShowFrame(55.0);
        QVERIFY(Analysis().AlarmActive());
        QVERIFY(fForm->StatusBar1->PanelText(6).contains(QStringLiteral("Alarm")));

        // The module goes away while the alarm is up: the notice says so, and frames
        // still decoded afterwards (the alarm still up) do not cover it.
        pty.CloseMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!fForm->Session().IsConnected(), 5000);
        const QString lost = ConnectionLostText(fForm->Form().GetLanguageNum());
        QCOMPARE(fForm->StatusBar1->PanelText(6), lost);
        ShowFrame(57.0);
        QVERIFY(Analysis().AlarmActive());
        QCOMPARE(fForm->StatusBar1->PanelText(6), lost);
        // The picture is no longer live: no alarm frame on it as if it were.
        QVERIFY(ShownAtPictureScale(*fForm->Image1).pixelColor(1, 200) != kAlarmFrameColor);
    }

    void lineProfileIsPlottedLiveAndExported() {
        ShowFrame();
        TForm_Analysis *window = OpenWindow();
        window->Refresh();
        QVERIFY(!InWindow<QPushButton>("btn_ExportProfile")->isEnabled());  // no line yet
        // A line across the hot cell (picture pixel (169, 89)), drawn with Shift.
        Drag(QPoint(100, 89), QPoint(240, 89), Qt::ShiftModifier);
        window->Refresh();
        auto *chart = InWindow<QChartView>("chart_Profile");
        auto *series = qobject_cast<QLineSeries *>(chart->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->count(), 141);
        QPointF peak(0, -1e9);
        for (const QPointF &p : series->points())
            if (p.y() > peak.y())
                peak = p;
        QCOMPARE(peak, QPointF(69.0, 50.0));
        QCOMPARE(series->at(0).y(), 20.0);
        QCOMPARE(InWindow<QLabel>("lbl_Profile")->text(), Analysis().RegionName(0));
        // Both axes tick on round values: 140 px long, 20 to 50 °C.
        auto *distance = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Horizontal).value(0));
        auto *temperature = qobject_cast<QValueAxis *>(chart->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(distance && temperature);
        QCOMPARE(RoundTicksShown(distance, 8), (QList<double>{0, 20, 40, 60, 80, 100, 120, 140}));
        QCOMPARE(RoundTicksShown(temperature, 8), (QList<double>{20, 25, 30, 35, 40, 45, 50}));
        QCOMPARE(distance->labelFormat(), QStringLiteral("%.0f"));
        // The histogram's axes tick on round values as well.
        auto *histogram = InWindow<QChartView>("chart_Histogram")->chart();
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            auto *axis = qobject_cast<QValueAxis *>(histogram->axes(o).value(0));
            QVERIFY(axis && !RoundTicksShown(axis, 8).isEmpty());
        }
        // Live: the next frame's values are plotted.
        ShowFrame(60.0);
        window->Refresh();
        QCOMPARE(series->at(69), QPointF(69.0, 60.0));
        // Exported as CSV, dot decimals whatever the locale.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profile.csv"));
        window->SetExportFileChooser([path] { return path; });
        TScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        QTest::mouseClick(InWindow<QPushButton>("btn_ExportProfile"), Qt::LeftButton);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 141);
        QCOMPARE(lines[0], QStringLiteral("distance_px,x,y,temperature"));
        QCOMPARE(lines[1 + 69], QStringLiteral("69.00,169,89,60.00"));
        // The line deleted: nothing to profile, nothing plotted.
        QTest::mouseClick(fForm->Image1, Qt::LeftButton, {}, QPoint(150, 89));
        QTest::keyClick(fForm->Image1, Qt::Key_Delete);
        window->Refresh();
        QCOMPARE(series->count(), 0);
        QVERIFY(!InWindow<QPushButton>("btn_ExportProfile")->isEnabled());
    }

    void exportWritesTheTrendAsCsv() {
        ShowFrame();
        Drag(QPoint(150, 70), QPoint(190, 110));
        for (double hot : {30.0, 40.0, 50.0})
            ShowFrame(hot);
        TForm_Analysis *window = OpenWindow();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        window->SetExportFileChooser([path] { return path; });
        TScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
        QTest::mouseClick(InWindow<QPushButton>("btn_ExportTrend"), Qt::LeftButton);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("time_s,time,Frame max,Frame min,Frame avg,R1 max"));
        // Each sample's clock time: today, in ISO 8601.
        const QString clock = lines.value(1).section(QLatin1Char(','), 1, 1);
        QVERIFY2(QDateTime::fromString(clock, Qt::ISODateWithMs).isValid(), qPrintable(clock));
        QCOMPARE(QDateTime::fromString(clock, Qt::ISODateWithMs).date(), QDate::currentDate());
        // Four frames shown (the region came with the second); the last three carry it.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[1].endsWith(QLatin1Char(',')));
        QVERIFY(lines[2].endsWith(QStringLiteral(",30.00")));
        QVERIFY(lines[4].endsWith(QStringLiteral(",50.00")));
        // The frame's maximum of a file is the object's last frame maximum: a number.
        QCOMPARE(lines[4].count(QLatin1Char(',')), 5);
        // A folder that cannot be written reports failure and leaves no file.
        QVERIFY(!window->ExportTrend(dir.filePath(QStringLiteral("missing/trend.csv"))));
    }
};

QTEST_MAIN(TstAnalysis)
#include "AnalysisTest.moc"
