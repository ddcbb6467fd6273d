// One picture, one composer: the window's picture area, its snapshot, the video export
// and the monitoring service draw the same frame with the same overlays (target
// markers, isotherm, a region labelled with its own emissivity) alike, and a visible
// camera's image joins the picture by its fusion mode on every path.

#include "compose/PictureComposer.h"
#include "monitor/picture/ThermalPicture.h"
#include "pipeline/MLX90640.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowUnderTest.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/liveview/PictureArea.h"
#include "ui/liveview/SnapshotCapture.h"
#include "ui/mainwindow/MainFrm.h"
#include "ui/render/FrameComposer.h"
#include "ui/widgets/PictureBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

namespace {

// 20 °C everywhere but a hot cell of 50 °C at column 10, row 5.
QString HotCellFile() {
    QByteArray contents;
    for (int r = 0; r < 24; ++r) {
        QStringList line;
        for (int c = 0; c < 32; ++c)
            line << QString::number(c == 10 && r == 5 ? 50.0 : 20.0);
        contents += line.join(QLatin1Char(' ')).toUtf8() + "\n";
    }
    return WriteTempFile(QStringLiteral("hotcell.txt"), contents);
}

// The region: a box with its own emissivity, in slot 1 (shown as "2").
constexpr TRegionPoint kBoxA{120, 60}, kBoxB{330, 230};

QImage Solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

class TstComposedPictures : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowUnderTest> fForm;

    // Markers on, the isotherm on the hot cell, the region with its surface, and the
    // frame shown.
    void ShowFrameWithOverlays() {
        QTest::mouseClick(ChildNamed<QCheckBox>(&fForm->Form(), "chk_ShowTarget"), Qt::LeftButton);
        TAnalysis &a = fForm->Form().Analysis();
        a.AddRegion(RK_Spot, {40, 40}, {40, 40});
        const int slot = a.AddRegion(RK_Box, kBoxA, kBoxB);
        QCOMPARE(slot, 1);
        QVERIFY(a.SetRegionSurface(slot, 0.16, std::nullopt));
        QVERIFY(a.RemoveRegion(0));
        a.Select(-1);
        a.SetIsotherm(true, 45.0, 55.0);
        fForm->Image().LoadDatasFromTemperatureFile(HotCellFile().toStdString());
        fForm->Form().Timer1Timer(fForm->Timer1);
        QVERIFY(fForm->Form().GetShownFrame());
    }

    // The video export given what the export button hands over.
    TComposeOptions VideoOptions() {
        const TAnalysis &a = fForm->Form().Analysis();
        TComposeOptions o;
        o.ShowTargets = true;
        o.Marks = MarkParamsFromTexts(ChildNamed<QLineEdit>(&fForm->Form(), "edt_TargetSize")->text(),
                                      ChildNamed<QLineEdit>(&fForm->Form(), "edt_TextHeight")->text());
        o.LanguageNum = fForm->Form().GetLanguageNum();
        o.Regions = RegionsOf(a);
        o.Isotherm = a.IsothermOn();
        o.IsoLow = a.IsoLow();
        o.IsoHigh = a.IsoHigh();
        return o;
    }

private slots:
    void init() { fForm = MakeStillForm(); }
    void cleanup() { fForm.reset(); }

    void theWindowItsSnapshotAndTheVideoShowTheSameOverlays() {
        ShowFrameWithOverlays();
        const auto frame = fForm->Form().GetShownFrame();
        const TAnalysis &a = fForm->Form().Analysis();
        QVERIFY(RegionLabelText(a, 1).startsWith(QStringLiteral("2 (ε 0.16")));

        TFrameComposer video(VideoOptions());
        const QImage exported = video.Compose(*frame, 0.25);
        // The same scene composed at the window's resolution is the window's picture,
        // pixel for pixel (at a scaled screen too: the layer at its resolution).
        const QImage shown = fForm->Image1->Shown();
        const qreal ratio = shown.devicePixelRatio();
        const QImage composed = ComposePicture(frame->BmpPic, video.Scene(*frame, 0.25), ratio);
        QCOMPARE(composed.size(), shown.size());
        QCOMPARE(composed.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

        // The window's picture is not the bare bitmap: markers, isotherm, the region's
        // outline and its label with the emissivity are all there.
        const QImage bare = FalseColourPicture(frame->BmpPic);
        const QImage window = ShownAtPictureScale(*fForm->Image1);
        const auto drawnIn = [&](const QImage &picture, const QRect &area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    n += picture.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
            return n;
        };
        const QRect label(kBoxA.x + 2, kBoxA.y + 1, 110, 18);  // "2 (ε 0.16)" on its plate
        QVERIFY(drawnIn(window, label) > 400);
        // The outline's right side (one past the box's last column) and the isotherm.
        QCOMPARE(QColor(window.pixel(kBoxB.x + 1, (kBoxA.y + kBoxB.y) / 2)), QColor(255, 255, 255));
        int isotherm = 0;
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x)
                isotherm += QColor(window.pixel(x, y)) == kIsothermColor ? 1 : 0;
        QVERIFY(isotherm > 20);
        // The video frame: the same picture below its corner text (at one pixel per
        // picture pixel, where the window's picture is exactly the video's).
        if (ratio == 1.0) {
            const QRect below(0, 60, TMLX90640::kBmpWidth, TMLX90640::kBmpHeight - 60);
            QCOMPARE(exported.copy(below.translated(0, TFrameComposer::kPictureTop)), window.copy(below));
            // The snapshot: what the screen shows of the picture, the same pixels.
            const QRect onScreen(fForm->Image1->mapToGlobal(QPoint(0, 0)), fForm->Image1->size());
            const QImage snapshot = CaptureScreenRect(&fForm->Form(), onScreen, false);
            QCOMPARE(snapshot.convertToFormat(QImage::Format_RGB32).copy(below), window.copy(below));
        } else {
            // On a scaled screen the video keeps one pixel per picture pixel: its label
            // is there all the same.
            QVERIFY(drawnIn(exported.copy(QRect(0, TFrameComposer::kPictureTop, 512, 384)), label) > 400);
        }
    }

    void theServiceDrawsTheWindowsRegionAndLabel() {
        ShowFrameWithOverlays();
        const auto frame = fForm->Form().GetShownFrame();
        const TAnalysis &a = fForm->Form().Analysis();
        // The service's region: the window's box with its surface, named as the window
        // numbers it.
        TRegion served = *a.Region(1);
        served.Name = "2";
        const QImage service = ComposeThermalImage(*frame, {served});
        QCOMPARE(service.size(), QSize(512 + kLegendWidth, 384));
        // What the window draws of the region (outline, "2 (ε 0.16)"), without the
        // maximum, which the service's picture does not show: the same pixels over the
        // whole picture.
        std::vector<TRegionMark> marks = RegionMarks(a, true);
        QCOMPARE(int(marks.size()), 1);
        QCOMPARE(marks[0].Label, ServiceRegionMarks({served})[0].Label);
        marks[0].MaxText.clear();
        TPictureScene scene;
        scene.Regions = marks;
        const QImage window = ComposePicture(frame->BmpPic, scene);
        QCOMPARE(service.copy(0, 0, 512, 384), window);
        // ... and the label is really there.
        const QImage bare = FalseColourPicture(frame->BmpPic);
        int differ = 0;
        for (int y = kBoxA.y + 2; y < kBoxA.y + 18; ++y)
            for (int x = kBoxA.x + 30; x < kBoxA.x + 90; ++x)
                differ += service.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
        QVERIFY2(differ > 100, qPrintable(QString::number(differ)));
    }

    void aVisibleImageJoinsByItsFusionMode() {
        const QImage thermal = Solid(QSize(512, 384), QColor(200, 0, 0));
        const QImage visible = Solid(QSize(64, 48), QColor(0, 0, 200));
        struct TCase {
            TFusionMode Mode;
            QImage Image;
            QPoint At;
            QColor Expected;
        };
        const TCase cases[] = {
            {TFusionMode::Thermal, visible, {256, 192}, QColor(200, 0, 0)},
            {TFusionMode::Blend, visible, {256, 192}, QColor(100, 0, 100)},
            {TFusionMode::Blend, QImage(), {256, 192}, QColor(200, 0, 0)},  // no camera image yet
            {TFusionMode::PictureInPicture, visible, {470, 350}, QColor(0, 0, 200)},
            {TFusionMode::PictureInPicture, visible, {100, 100}, QColor(200, 0, 0)},
            {TFusionMode::Visible, visible, {100, 100}, QColor(0, 0, 200)},
            {TFusionMode::Edges, visible, {100, 100}, QColor(200, 0, 0)},  // no edges in a plain picture
        };
        for (const TCase &c : cases) {
            QImage picture = thermal;
            TPictureScene scene;
            scene.Visible.Image = c.Image;
            scene.Visible.Mode = c.Mode;
            ComposeOverlays(picture, picture, scene);
            const QColor got = picture.pixelColor(c.At);
            QVERIFY2(std::abs(got.red() - c.Expected.red()) <= 2 &&
                         std::abs(got.blue() - c.Expected.blue()) <= 2,
                     qPrintable(QStringLiteral("mode %1 at %2,%3: %4")
                                    .arg(int(c.Mode))
                                    .arg(c.At.x())
                                    .arg(c.At.y())
                                    .arg(got.name())));
        }

        // The window and the video take the same layer and show it alike.
        ShowFrameWithOverlays();
        const auto frame = fForm->Form().GetShownFrame();
        const QImage before = ShownAtPictureScale(*fForm->Image1);
        TVisibleLayer layer;
        layer.Image = visible;
        layer.Mode = TFusionMode::Blend;
        layer.AmountPercent = 50;
        fForm->Form().PictureArea().SetVisibleLayer(layer);
        const QImage after = ShownAtPictureScale(*fForm->Image1);
        QVERIFY(after.pixel(20, 370) != before.pixel(20, 370));
        // Drawn again (a cursor's move redraws the markers): the layer is not blended twice.
        fForm->Form().PictureArea().UpdateTargetImg();
        QCOMPARE(ShownAtPictureScale(*fForm->Image1).pixel(20, 370), after.pixel(20, 370));

        TComposeOptions options = VideoOptions();
        options.Visible = layer;
        TFrameComposer video(options);
        const QImage composed = ComposePicture(frame->BmpPic, video.Scene(*frame, 0.0));
        QCOMPARE(composed.pixel(20, 370), after.pixel(20, 370));
    }

    void theReadingsAreTheSameWithFusionOnOrOff() {
        ShowFrameWithOverlays();
        const auto frame = fForm->Form().GetShownFrame();
        TAnalysis &a = fForm->Form().Analysis();
        TPictureArea &area = fForm->Form().PictureArea();
        const auto readings = [&] {
            QStringList texts;
            for (const TRegionMark &m : RegionMarks(a, true))
                texts << m.Label << m.MaxText << QString::number(m.MaxAt.x) << QString::number(m.MaxAt.y);
            texts << QString::number(a.AlarmActive());
            return texts;
        };
        a.MeasureRegions(*frame);
        const QStringList off = readings();
        const std::vector<double> temps = frame->Picture.Temps;
        const QImage before = ShownAtPictureScale(*fForm->Image1);
        // Every mode over the same frame: the picture changes, no reading does.
        for (const TFusionMode mode :
             {TFusionMode::Visible, TFusionMode::Blend, TFusionMode::PictureInPicture, TFusionMode::Edges}) {
            TVisibleLayer layer;
            layer.Image = Solid(QSize(64, 48), QColor(0, 0, 200));
            layer.Mode = mode;
            layer.Mask = TBlendMask::Above;
            layer.Threshold = 30.0;
            area.SetVisibleLayer(layer);
            fForm->Form().Timer1Timer(fForm->Timer1);
            a.MeasureRegions(*fForm->Form().GetShownFrame());
            QCOMPARE(readings(), off);
            QVERIFY(fForm->Form().GetShownFrame()->Picture.Temps == temps);
            if (mode == TFusionMode::Visible)
                QVERIFY(ShownAtPictureScale(*fForm->Image1).pixel(20, 370) != before.pixel(20, 370));
        }
    }
};

QTEST_MAIN(TstComposedPictures)
#include "ComposedPicturesTest.moc"
