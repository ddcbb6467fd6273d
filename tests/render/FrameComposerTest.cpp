// Frames composed for a video: the picture where the window shows it, the legend of
// the frame's own colours and range, the corner text, and the overlays only where
// asked for.

#include "ui/render/FrameComposer.h"

#include "export/FrameReplay.h"
#include "pipeline/MLX90640.h"
#include "sim/SimRecord.h"
#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisPaint.h"
#include "ui/analysis/AnalysisTexts.h"

#include <QtTest>

namespace {

// A still picture: 21.5 everywhere but a hot pixel of 33.25 at column 9, row 5,
// coloured in grey from 20 to 35.
std::shared_ptr<const TMLX90640Published> Still(double lower = 20.0, double upper = 35.0) {
    static TMLX90640 object;
    object.SetTemperature_UpLowAuto(false);
    object.SetTemperature_LowerLimit(lower);
    object.SetTemperature_UpperLimit(upper);
    TTemperatureRows rows(24, std::vector<double>(32, 21.5));
    rows[5][9] = 33.25;
    object.LoadDatasFromTemperatures(rows, "test");
    return object.GetPublished();
}

QRgb PictureAt(const TMLX90640Published &f, int x, int y) {
    const uint8_t *bgr = f.BmpPic.ScanLine(y) + 3 * x;
    return qRgb(bgr[2], bgr[1], bgr[0]);
}

// The last frame of a recorded session of the virtual module looking at a 25 °C
// background with a square (sensor rows 8..15, columns 12..19) at 224 °C of
// emissivity 0.16, replayed as the window would with its emissivity of 0.95.
std::shared_ptr<const TMLX90640Published> ShinySquareFrame() {
    TSimOptions o;
    o.noise = 0;
    std::string error;
    if (!TScene::Parse("emissive:25,224,0.16", o.scene, &error))
        qFatal("%s", error.c_str());
    TBytes stream;
    if (!RecordSession(o, 4, stream, &error))
        qFatal("%s", error.c_str());
    TFrameReplay replay;
    replay.Object().SetEmissivity(0.95);
    replay.Object().SetTemperature_UpLowAuto(true);
    std::vector<TReplayFrame> frames;
    replay.Feed(stream.data(), stream.size(), frames);
    if (frames.empty())
        qFatal("the session gave no picture");
    return frames.back().published;
}

}  // namespace

class FrameComposerTest : public QObject {
    Q_OBJECT
private slots:
    void PictureLegendAndCornerWhereTheWindowHasThem();
    void MarkersAndRegionsOnlyWhenAsked();
    void TheLegendFollowsTheFramesRange();
    void ARegionsOwnEmissivityReadsAndShowsAsInTheWindow();
    void TheAlarmsFrameWhileItsReadoutIsAboveTheThreshold();
};

void FrameComposerTest::PictureLegendAndCornerWhereTheWindowHasThem() {
    const auto frame = Still();
    TFrameComposer composer{TComposeOptions()};
    const QImage image = composer.Compose(*frame, 12.375);
    QCOMPARE(image.size(), QSize(610, 400));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // The picture 8 pixels down, untouched away from the corner text.
    for (const QPoint p : {QPoint(300, 200), QPoint(511, 383), QPoint(150, 90)})
        QCOMPARE(image.pixel(p.x(), p.y() + TFrameComposer::kPictureTop), PictureAt(*frame, p.x(), p.y()));
    // The legend: the hottest colour at the top, the coldest at the bottom.
    const TColorTable &colors = frame->Picture.Colors;
    const auto word = [](int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    QCOMPARE(image.pixel(TFrameComposer::kLegendLeft + 5, 8), word(colors.Words[255]));
    QCOMPARE(image.pixel(TFrameComposer::kLegendLeft + 30, 8 + 383), word(colors.Words[0]));
    QCOMPARE(image.pixel(TFrameComposer::kLegendLeft + 5, 8 + 191), word(colors.Words[128]));
    // Labels to its right: dark pixels beside the top and bottom.
    const auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = TFrameComposer::kLabelsLeft; x < 610; ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    QVERIFY(inked(0, 20));
    QVERIFY(inked(380, 400));
    // The corner: time and the frame's maximum (from its grid, a still has no statistics).
    QCOMPARE(TFrameComposer::CornerText(12.375, 33.25, true, 1), QStringLiteral("12.375 s  Max 33.3℃"));
    QCOMPARE(TFrameComposer::CornerText(0.5, 2.0, false, 0), QStringLiteral("0.500 s  最高 2.0"));
    bool band = false;
    for (int x = 6; x < 60 && !band; ++x)
        band = image.pixel(x, 8 + 6) != PictureAt(*frame, x, 6);
    QVERIFY(band);
}

void FrameComposerTest::MarkersAndRegionsOnlyWhenAsked() {
    const auto frame = Still();
    const QImage plain = TFrameComposer(TComposeOptions()).Compose(*frame, 0);
    // The hottest pixel's mark lies at (16 * 9 + 9, 16 * 5 + 9) in the picture.
    const int mx = 16 * 9 + 9, my = 16 * 5 + 9 + TFrameComposer::kPictureTop;
    TComposeOptions marks;
    marks.ShowTargets = true;
    const QImage marked = TFrameComposer(marks).Compose(*frame, 0);
    QVERIFY(marked.pixel(mx + 6, my) != plain.pixel(mx + 6, my));

    TComposeOptions regions;
    regions.Regions.push_back(TRegion{RK_Box, {300, 250}, {400, 330}, "R"});
    const QImage boxed = TFrameComposer(regions).Compose(*frame, 0);
    QVERIFY(boxed.pixel(350, 250 + TFrameComposer::kPictureTop) !=
            plain.pixel(350, 250 + TFrameComposer::kPictureTop));
    QCOMPARE(boxed.pixel(mx + 6, my), plain.pixel(mx + 6, my));
}

void FrameComposerTest::TheLegendFollowsTheFramesRange() {
    TFrameComposer composer{TComposeOptions()};
    const QImage first = composer.Compose(*Still(20.0, 35.0), 0);
    const QImage again = composer.Compose(*Still(20.0, 35.0), 0);
    const QImage other = composer.Compose(*Still(-10.0, 90.0), 0);
    const QRect labels(TFrameComposer::kLabelsLeft, 0, TFrameComposer::kWidth - TFrameComposer::kLabelsLeft,
                       TFrameComposer::kHeight);
    QCOMPARE(again.copy(labels), first.copy(labels));
    QVERIFY(other.copy(labels) != first.copy(labels));
}

void FrameComposerTest::ARegionsOwnEmissivityReadsAndShowsAsInTheWindow() {
    const auto frame = ShinySquareFrame();
    QVERIFY(frame->Raw);
    // The window: a spot (region 1, removed again) and a box inside the square
    // from sample to sample (region 2) read at the square's own emissivity; picture
    // pixels are sensor pixels times 16, and columns 12..19 stay where they are when
    // mirrored.
    TAnalysis window;
    window.AddRegion(RK_Spot, {40, 40}, {40, 40});
    const int slot = window.AddRegion(RK_Box, {16 * 13 + 9, 16 * 9 + 9}, {16 * 18 + 9, 16 * 14 + 9});
    QCOMPARE(slot, 1);
    QVERIFY(window.SetRegionSurface(slot, 0.16, std::nullopt));
    // Region 3: a triangle inside the square, with the same surface.
    const int triangle =
        window.AddPolygon({{16 * 13 + 9, 16 * 9 + 9}, {16 * 18 + 9, 16 * 9 + 9}, {16 * 15 + 9, 16 * 14 + 9}});
    QCOMPARE(triangle, 2);
    QVERIFY(window.SetRegionSurface(triangle, 0.16, std::nullopt));
    QVERIFY(window.RemoveRegion(0));
    window.Select(-1);  // the selection's colour is the window's editing, not the picture
    window.MeasureRegions(*frame);
    const TRegionStats &shown = window.Stats(slot);
    QVERIFY(shown.Valid);
    // The square read at its own emissivity (at the window's 0.95 it reads about 80 °C).
    QVERIFY2(std::fabs(shown.Average - 224.0) < 10.0, qPrintable(QString::number(shown.Average)));
    // The window's picture: the frame's bitmap with the regions painted over it.
    const TBitmap24 &bmp = frame->BmpPic;
    QImage windowPicture =
        QImage(bmp.Bits(), bmp.Width(), bmp.Height(), bmp.BytesPerLine(), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    PaintRegions(windowPicture, window, true);

    // The video export, given the window's regions as the export button hands them over.
    TComposeOptions options;
    options.Regions = RegionsOf(window);
    TFrameComposer composer(options);
    const QImage image = composer.Compose(*frame, 0.5);
    const TAnalysis &exported = composer.Analysis();
    QVERIFY(!exported.HasRegion(0));
    QVERIFY(exported.HasRegion(slot));
    QCOMPARE(exported.Stats(slot).Max, shown.Max);
    QCOMPARE(exported.Stats(slot).Average, shown.Average);
    QCOMPARE(exported.Stats(slot).MaxAt, shown.MaxAt);
    QCOMPARE(RegionLabelText(exported, slot), RegionLabelText(window, slot));
    QVERIFY(RegionLabelText(exported, slot).startsWith(QStringLiteral("2 (ε 0.16")));
    QVERIFY(exported.HasRegion(triangle));
    QVERIFY(exported.Region(triangle)->Points == window.Region(triangle)->Points);
    QVERIFY(std::fabs(window.Stats(triangle).Average - 224.0) < 10.0);
    QCOMPARE(exported.Stats(triangle).Average, window.Stats(triangle).Average);
    QCOMPARE(exported.Stats(triangle).MaxAt, window.Stats(triangle).MaxAt);
    // Pixel for pixel the window's drawing below the corner text: outline, number with
    // its ε mark, the hottest point's cross and value.
    const QRect below(0, 60, TMLX90640::kBmpWidth, TMLX90640::kBmpHeight - 60);
    QCOMPARE(image.copy(below.translated(0, TFrameComposer::kPictureTop)), windowPicture.copy(below));
}

void FrameComposerTest::TheAlarmsFrameWhileItsReadoutIsAboveTheThreshold() {
    const auto frame = ShinySquareFrame();  // its maximum: the square, about 80 °C at 0.95
    // The window with the alarm on the frame's maximum at 50 °C: its picture gets the frame.
    TAnalysis window;
    window.SetAlarm(true, 50.0, TAnalysis::kAlarmFrameMax);
    window.FrameShown(*frame, 0.5);
    QVERIFY(window.AlarmActive());
    const TBitmap24 &bmp = frame->BmpPic;
    QImage windowPicture =
        QImage(bmp.Bits(), bmp.Width(), bmp.Height(), bmp.BytesPerLine(), QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    PaintRegions(windowPicture, window, true);
    PaintAlarmFrame(windowPicture);

    TComposeOptions options;
    options.Alarm = true;
    options.AlarmThreshold = 50.0;
    options.AlarmReadout = TAnalysis::kAlarmFrameMax;
    const QImage raised = TFrameComposer(options).Compose(*frame, 0.5);
    const QRect below(0, 60, TMLX90640::kBmpWidth, TMLX90640::kBmpHeight - 60);
    QCOMPARE(raised.copy(below.translated(0, TFrameComposer::kPictureTop)), windowPicture.copy(below));
    QCOMPARE(QColor(raised.pixel(1, TFrameComposer::kPictureTop + 200)), kAlarmFrameColor);
    // Above the frame's maximum: no frame.
    options.AlarmThreshold = 500.0;
    const QImage quiet = TFrameComposer(options).Compose(*frame, 0.5);
    QVERIFY(QColor(quiet.pixel(1, TFrameComposer::kPictureTop + 200)) != kAlarmFrameColor);
}

QTEST_MAIN(FrameComposerTest)
#include "FrameComposerTest.moc"
