// What the service shows and publishes about a frame: the picture with legend and
// outlines, its JPEG, the frame and region readings, the state and discovery JSON,
// frame.json and the Prometheus text.

#include "analysis/RegionField.h"
#include "analysis/SensorHealth.h"
#include "monitor/MonitorTestSupport.h"
#include "monitor/http/Metrics.h"
#include "monitor/mqtt/MonitorJson.h"
#include "monitor/picture/ThermalPicture.h"
#include "monitor/reading/ModuleReading.h"
#include "monitor/reading/MonitorBoard.h"
#include "monitor/reading/VisibleView.h"
#include "sim/SimVisible.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace {

// Decodes a JPEG in memory; width and height, or 0 x 0 when it is not one.
std::pair<int, int> JpegSize(const std::string &bytes) {
    // Only the header is read, so no pixels are decoded. The decompress object is destroyed before
    // returning, whether or not the header was valid.
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    std::pair<int, int> size{0, 0};
    // Width and height are filled only when the header parses; otherwise the 0 x 0 default stays.
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
        size = {int(info.image_width), int(info.image_height)};
    jpeg_destroy_decompress(&info);
    return size;
}

// A box region from corner A to corner B, in the service picture's pixels (512 x 384 in these
// tests), with the default emissivity of TRegion.
TRegion Box(const std::string &name, int x0, int y0, int x1, int y1) {
    TRegion r;
    r.Kind = RK_Box;
    r.A = {x0, y0};
    r.B = {x1, y1};
    r.Name = name;
    return r;
}

// A parse error records a non-fatal failure showing the JSON; the caller then gets an empty
// object, so its own checks fail too.
QJsonObject Parse(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
    return doc.object();
}

}  // namespace

// The picture is the 512 x 384 thermal picture with a legend of kLegendWidth columns on its right.
// The box from (100, 100) to (200, 150) is outlined at x 100 and 201 and at y 100 and 151, one
// past its right and bottom edges. The pixel just outside the left side, x 99, is black: the dark
// band.
TEST(ThermalPicture, PictureLegendAndOutlines) {
    const TPictureApp app;
    const auto frame = SceneFrame("hotspot");
    ASSERT_TRUE(frame);
    const TRegion box = Box("door", 100, 100, 200, 150);
    const TBitmap24 picture = ComposeThermalPicture(*frame, {box});
    ASSERT_EQ(picture.Width(), 512 + kLegendWidth);
    ASSERT_EQ(picture.Height(), 384);
    // The picture itself, untouched away from the outline.
    EXPECT_EQ(picture.Pixel(300, 300), frame->BmpPic.Pixel(300, 300));
    // The outline in white on all four sides, on a dark band, as the window strokes it:
    // along the box's left and top pixels and one past its right and bottom ones.
    EXPECT_EQ(picture.Pixel(100, 120), 0xFFFFFF);
    EXPECT_EQ(picture.Pixel(201, 120), 0xFFFFFF);
    EXPECT_EQ(picture.Pixel(150, 100), 0xFFFFFF);
    EXPECT_EQ(picture.Pixel(150, 151), 0xFFFFFF);
    EXPECT_EQ(picture.Pixel(99, 120), 0);
    // The legend bar: the upper limit's colour at its top, the lower's at its bottom.
    ASSERT_TRUE(frame->Picture.Colors.Produces);
    // The legend's top row shows the palette's last entry (index 255), the upper limit; its lower
    // part, 21 rows above the bottom edge, shows entry 0, the lower limit.
    EXPECT_EQ(picture.Pixel(512 + 10, 10), frame->Picture.Colors.Words[255]);
    EXPECT_EQ(picture.Pixel(512 + 10, 384 - 21), frame->Picture.Colors.Words[0]);
    // Labels were drawn beside the bar.
    int white = 0;
    // The labels sit in the columns from 512 + 26 to the right edge; more than 100 white pixels
    // there means text was drawn.
    for (int y = 0; y < 384; ++y)
        for (int x = 512 + 26; x < picture.Width(); ++x)
            white += picture.Pixel(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 100);

    // A JPEG starts with the bytes FF D8. Decoding the header gives back the composed size, and an
    // empty bitmap encodes to an empty string.
    const std::string jpeg = EncodeJpeg(picture);
    ASSERT_GT(jpeg.size(), 1000u);
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    EXPECT_EQ(JpegSize(jpeg), std::make_pair(512 + kLegendWidth, 384));
    EXPECT_TRUE(EncodeJpeg(TBitmap24()).empty());
}

TEST(ThermalPicture, TheVisibleCameraIsFusedAsConfiguredAndTheJpegFollowsIt) {
    const TPictureApp app;
    const auto frame = SceneFrame("hotspot");
    ASSERT_TRUE(frame);
    TModuleConfig module;
    module.Name = "k";
    module.Visible = "videotestsrc";
    module.Fusion = "visible";
    // The fusion mode comes from the module's configuration; before any camera image is set,
    // composing gives the thermal pixel unchanged.
    TVisibleLayer layer = ModuleVisibleLayer(module);
    EXPECT_EQ(layer.Mode, TFusionMode::Visible);
    // No frame from the camera yet: the thermal picture alone.
    EXPECT_EQ(ComposeThermalPicture(*frame, {}, &layer).Pixel(300, 300), frame->BmpPic.Pixel(300, 300));
    // A 64 x 48 green frame with no alignment scale is stretched over the whole field, so in
    // "visible" mode the middle pixel comes out pure green.
    QImage green(64, 48, QImage::Format_RGB888);
    green.fill(QColor(0, 255, 0));
    layer.Image = green;
    const TBitmap24 fused = ComposeThermalPicture(*frame, {}, &layer);
    EXPECT_EQ(fused.Pixel(300, 300), 0x00FF00);
    // The legend keeps the thermal colours.
    EXPECT_EQ(fused.Pixel(512 + 10, 10), frame->Picture.Colors.Words[255]);

    // The board's JPEG is made again when a new camera frame arrives, not only per frame.
    TModuleView view;
    // The board holds one view per module name, and Update edits a view in place. Jpeg("k").first
    // is dereferenced below, so it is checked first.
    view.Name = "k";
    TMonitorBoard board({view});
    board.Update("k", [&](TModuleView &v) { v.Frame = frame; });
    const auto thermal = board.Jpeg("k").first;
    // The thermal frame stays the same; only the camera layer and its sequence number change. The
    // JPEG must still differ, so the board re-encodes on a new camera frame.
    board.Update("k", [&](TModuleView &v) {
        v.Visible = layer;
        ++v.VisibleSequence;
    });
    const auto withCamera = board.Jpeg("k").first;
    ASSERT_TRUE(thermal && withCamera);
    EXPECT_NE(*thermal, *withCamera);
}

// Each fusion word maps to its mode; FusionAmount 0.25 becomes 25 percent. The rotation is cut
// into whole quarter turns plus a fine rest: 100 degrees is 1 quarter and +10, 350 is 0 quarters
// and -10, -90 is 3 quarters, and 225 is 3 quarters and -45. The other fields pass through
// unchanged.
TEST(ThermalPicture, TheConfiguredAlignmentAndFusion) {
    TModuleConfig m;
    m.Visible = "/dev/video0";
    struct TCase {
        const char *Fusion;
        TFusionMode Mode;
    };
    for (const TCase c : {TCase{"thermal", TFusionMode::Thermal}, TCase{"visible", TFusionMode::Visible},
                          TCase{"blend", TFusionMode::Blend}, TCase{"pip", TFusionMode::PictureInPicture},
                          TCase{"edges", TFusionMode::Edges}}) {
        m.Fusion = c.Fusion;
        EXPECT_EQ(ModuleVisibleLayer(m).Mode, c.Mode) << c.Fusion;
    }
    m.FusionAmount = 0.25;
    EXPECT_EQ(ModuleVisibleLayer(m).AmountPercent, 25);
    // No scale: each frame stretched over the whole field, whatever its size.
    EXPECT_EQ(ModuleAlignment(m, 320, 240), fusion::FitWholeField(320, 240));
    m.AlignScale = 0.1;
    m.AlignOffsetX = 2;
    m.AlignOffsetY = -1;
    m.AlignMirror = true;
    for (const auto &[degrees, quarters, fine] : {std::tuple{0.0, 0, 0.0},
                                                  {90.0, 1, 0.0},
                                                  {100.0, 1, 10.0},
                                                  {-90.0, 3, 0.0},
                                                  {350.0, 0, -10.0},
                                                  {180.0, 2, 0.0},
                                                  {225.0, 3, -45.0}}) {
        m.AlignRotation = degrees;
        const fusion::TAlignment a = ModuleAlignment(m, 320, 240);
        EXPECT_EQ(a.quarterTurns, quarters) << degrees;
        EXPECT_NEAR(a.fineDegrees, fine, 1e-9) << degrees;
        EXPECT_TRUE(fusion::ValidAlignment(a, nullptr)) << degrees;
        EXPECT_EQ(a.visibleWidth, 320);
        EXPECT_DOUBLE_EQ(a.scale, 0.1);
        EXPECT_DOUBLE_EQ(a.offsetX, 2.0);
        EXPECT_TRUE(a.mirror);
    }
}

// Each fusion mode over the virtual module's room as its virtual camera sees it,
// aligned by two points; with KORVALE_DOCS_DIR set the pictures are written there
// (docs/fusion-<mode>.png).
TEST(ThermalPicture, EachFusionModeOverTheRoom) {
    // The thermal frame and the camera image come from the same "room" scene at time 0, so
    // features line up once aligned.
    const TPictureApp app;
    const auto frame = SceneFrame("room");
    ASSERT_TRUE(frame);
    TSimOptions options;
    ASSERT_TRUE(TScene::Parse("room", options.scene, nullptr));
    std::vector<uint8_t> rgb;
    RenderVisible(options.scene, 0.0, rgb);
    // copy() gives the QImage its own pixels; without it the image would point into `rgb`, a
    // vector owned by this function.
    const QImage camera = QImage(rgb.data(), TVisibleView::kWidth, TVisibleView::kHeight,
                                 TVisibleView::kWidth * 3, QImage::Format_RGB888)
                              .copy();
    // Two features clicked in both pictures: where the camera sees two sensor points,
    // and where the service's picture shows them (mirrored left-right, as the window's
    // picture is), so the camera is aligned mirrored too.
    const fusion::TPoint s1{4.5, 4.5}, s2{27.5, 19.5};
    // The camera's position of each sensor point comes from the virtual camera's own mapping. The
    // picture's position mirrors x as 32 - x, so s1 at x 4.5 appears at 27.5; hence the mirrored
    // solve.
    fusion::TPoint v1, v2;
    TVisibleView::SensorToVisible(s1.x, s1.y, v1.x, v1.y);
    TVisibleView::SensorToVisible(s2.x, s2.y, v2.x, v2.y);
    TVisibleLayer layer;
    layer.Image = camera;
    std::string why;
    ASSERT_TRUE(fusion::SolveTwoPoints(v1, v2, {32 - s1.x, s1.y}, {32 - s2.x, s2.y}, true,
                                       TVisibleView::kWidth, TVisibleView::kHeight, layer.Alignment, &why))
        << why;
    // Where blending applies, only pixels above 26 °C show through.
    layer.Mask = TBlendMask::Above;
    layer.Threshold = 26.0;
    const char *dir = std::getenv("KORVALE_DOCS_DIR");
    std::vector<QImage> pictures;
    for (const auto &[mode, name] : {std::pair{TFusionMode::Thermal, "thermal"},
                                     {TFusionMode::Visible, "visible"},
                                     {TFusionMode::Blend, "blend"},
                                     {TFusionMode::PictureInPicture, "pip"},
                                     {TFusionMode::Edges, "edges"}}) {
        layer.Mode = mode;
        const QImage picture = ComposeThermalImage(*frame, {}, &layer);
        ASSERT_FALSE(picture.isNull()) << name;
        // Every new mode is compared with all earlier ones, so no two of the five modes may give
        // the same image.
        for (const QImage &other : pictures)
            EXPECT_NE(picture, other) << name << " looks like another mode";
        pictures.push_back(picture);
        if (dir) {
            EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + "/fusion-" + name + ".png")) << name;
        }
    }
}

// The service's image objects publish no bitmap; its pictures, drawn when asked,
// are those of a frame that carried one.
TEST(ThermalPicture, TheSameFromAFrameDrawnOnDemand) {
    // Four combinations: two scenes, each with a fixed and an automatic range. The frame drawn on
    // demand carries no bitmap but the same temperatures. Composing it must give the same picture,
    // outline included, as the frame that carried a bitmap.
    const TPictureApp app;
    const TRegion box = Box("door", 100, 100, 200, 150);
    for (const char *scene : {"hotspot", "ramp"})
        for (bool autoRange : {false, true}) {
            SCOPED_TRACE(std::string(scene) + (autoRange ? ", automatic range" : ", fixed range"));
            const auto drawn = SceneFrame(scene, autoRange);
            const auto onDemand = SceneFrame(scene, autoRange, true);
            ASSERT_TRUE(drawn && onDemand);
            EXPECT_TRUE(onDemand->BmpPic.Empty());
            EXPECT_EQ(onDemand->Picture.Temps, drawn->Picture.Temps);
            const TBitmap24 picture = ComposeThermalPicture(*onDemand, {box});
            EXPECT_EQ(picture.Width(), 512 + kLegendWidth);
            EXPECT_TRUE(picture == ComposeThermalPicture(*drawn, {box}));
        }
}

// Labels run from the upper limit down to the lower one in equal steps: 0 to 35 in six labels is a
// step of 7. -0.04 rounds to zero and is printed as "0.0", with no minus sign.
TEST(ThermalPicture, LegendLabelsAndText) {
    EXPECT_EQ(LegendLabels(0, 35, 6),
              (std::vector<std::string>{"35.0", "28.0", "21.0", "14.0", "7.0", "0.0"}));
    EXPECT_EQ(LegendLabels(-0.04, 0.0, 2), (std::vector<std::string>{"0.0", "0.0"}));
}

// Both regions share a name; the one whose emissivity differs from the default gets it added to
// its label, with two decimals.
TEST(ThermalPicture, ARegionIsLabelledWithItsNameAndOwnSurface) {
    const TPictureApp app;
    const auto frame = SceneFrame("hotspot");
    TRegion door = Box("door", 100, 100, 200, 150);
    TRegion shiny = Box("door", 300, 100, 400, 150);
    shiny.Emissivity = 0.5;
    const std::vector<TRegionMark> marks = ServiceRegionMarks({door, shiny});
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].Label.toStdString(), "door");
    EXPECT_EQ(marks[1].Label.toStdString(), "door (ε 0.50)");
    // The label is drawn: the same name with the surface reaches further right.
    const TBitmap24 picture = ComposeThermalPicture(*frame, {door, shiny});
    // This counts pixels changed from the bare picture in rows 102 to 117, columns 40 to 89 to the
    // right of a box's left edge. The short label ends before these columns; the longer one
    // reaches into them.
    const auto drawn = [&](int left) {
        int n = 0;
        for (int y = 102; y < 118; ++y)
            for (int x = left + 40; x < left + 90; ++x)
                n += picture.Pixel(x, y) != frame->BmpPic.Pixel(x, y);
        return n;
    };
    EXPECT_LT(drawn(100), drawn(300));
    EXPECT_GT(drawn(300), 100);
}

// SceneFrame synthesizes at 25 °C and 3.3 V, which come back as ambient and supply. The 22 °C
// minimum is the scene's background, which the corner box sees alone.
TEST(ModuleReading, HotSpotAgainstTheScene) {
    const auto frame = SceneFrame("hotspot");
    // The hot spot (150 °C, sensor columns 15 and 16 of rows 11 and 12) lies in the
    // middle of the mirrored picture too.
    const TModuleReading r =
        ReadFrame(*frame, {Box("spot", 230, 170, 290, 220), Box("corner", 0, 0, 40, 40)});
    EXPECT_NEAR(r.Frame.Max, 150.0, 0.5);
    EXPECT_NEAR(r.Frame.Min, 22.0, 0.5);
    ASSERT_EQ(r.Regions.size(), 2u);
    EXPECT_NEAR(r.Regions[0].Stats.Max, 150.0, 0.5);
    EXPECT_NEAR(r.Regions[1].Stats.Max, 22.0, 0.5);
    EXPECT_NEAR(r.Ambient, 25.0, 0.5);
    EXPECT_NEAR(r.Supply, 3.3, 0.05);
}

// SceneFrame computes the frame at emissivity 1, so "same" must match "plain" to 1e-9. Emissivity
// 0.5 makes the same radiation read more than 20 degrees warmer. The reading must equal what a
// TRegionMeter gives for that region.
TEST(ModuleReading, ARegionWithItsOwnSurfaceIsComputedWithIt) {
    const auto frame = SceneFrame("hotspot");
    TRegion plain = Box("spot", 230, 170, 290, 220);
    TRegion shiny = plain;
    shiny.Name = "shiny";
    shiny.Emissivity = 0.5;
    TRegion same = plain;
    same.Name = "same";
    same.Emissivity = 1.0;  // the emissivity the frame was computed with
    const TModuleReading r = ReadFrame(*frame, {plain, shiny, same});
    ASSERT_EQ(r.Regions.size(), 3u);
    // A surface that emits less is warmer than the frame's emissivity says.
    EXPECT_GT(r.Regions[1].Stats.Max, r.Regions[0].Stats.Max + 20.0);
    TRegionMeter meter;
    EXPECT_DOUBLE_EQ(r.Regions[1].Stats.Max, meter.Measure(*frame, shiny).Max);
    // Its own values equal to the frame's give the frame's reading.
    EXPECT_NEAR(r.Regions[2].Stats.Max, r.Regions[0].Stats.Max, 1e-9);
    EXPECT_NEAR(r.Regions[2].Stats.Avg, r.Regions[0].Stats.Avg, 1e-9);
}

// The report turns into counts; a NaN subpage offset becomes null in the state JSON and leaves its
// metric out.
TEST(SensorFigures, HealthReportInStateAndMetrics) {
    TSensorHealthReport report;
    report.NetdMk = 183.25;
    report.SubpageOffsetMk = std::numeric_limits<double>::quiet_NaN();  // one subpage seen so far
    report.NoisyPixels = {165};
    report.StuckPixels = {340, 341};
    report.DefectivePixels = {7};
    report.OutlierPixels = {9, 10};
    const TSensorFigures f = SensorFigures(report);
    EXPECT_EQ(f.NoisyPixels, 1);
    EXPECT_EQ(f.StuckPixels, 2);
    EXPECT_EQ(f.DefectivePixels, 3);

    TModuleReading r;
    // Aggregate order is valid, max, min, avg: {true, 30, 20, 25} is a valid frame with max 30.
    r.Frame = {true, 30, 20, 25};
    TStateExtras extras;
    const QJsonObject without = QJsonDocument::fromJson(StateJson(r, extras)).object();
    EXPECT_FALSE(without.contains("sensor"));
    extras.Sensor = f;
    const QJsonObject sensor = QJsonDocument::fromJson(StateJson(r, extras)).object()["sensor"].toObject();
    // The state rounds NETD to whole millikelvin (183.25 becomes 183); the metrics keep 183.25.
    EXPECT_EQ(sensor["netd_mk"].toDouble(), 183.0);  // whole millikelvin
    EXPECT_TRUE(sensor["subpage_offset_mk"].isNull());
    EXPECT_EQ(sensor["noisy_pixels"].toInt(), 1);
    EXPECT_EQ(sensor["stuck_pixels"].toInt(), 2);
    EXPECT_EQ(sensor["defective_pixels"].toInt(), 3);

    TModuleView up;
    up.Name = "kiln";
    up.Up = true;
    up.Sensor = f;
    TModuleView away = up;
    away.Name = "gone";
    // The away module still has sensor figures, but the metrics text must leave them out.
    away.Up = false;  // figures of a module that is away are not shown
    const std::string text = PrometheusText({up, away});
    for (const char *line : {"korvale_sensor_netd_millikelvin{module=\"kiln\"} 183.25\n",
                             "korvale_sensor_noisy_pixels{module=\"kiln\"} 1\n",
                             "korvale_sensor_stuck_pixels{module=\"kiln\"} 2\n",
                             "korvale_sensor_defective_pixels{module=\"kiln\"} 3\n",
                             "# TYPE korvale_sensor_netd_millikelvin gauge\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    EXPECT_EQ(text.find("korvale_sensor_subpage_offset_millikelvin{"), std::string::npos);
    EXPECT_EQ(text.find("module=\"gone\"} 183"), std::string::npos);
}

// With the scene still, NETD 200 and the one noisy pixel appear both in the state and in the
// metrics. While it moves both are left out, and scene_moving reads 1 instead of 0.
TEST(SensorFigures, SceneMovingGivesNoNoiseFigures) {
    // The same report with the scene still and moving: while it moves the noise is not
    // judged, so the state has null for NETD and noisy pixels and the metrics leave
    // them out; the stuck pixels are still counted.
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving);
        TSensorHealthReport report;
        report.NetdMk = 200.0;
        report.SubpageOffsetMk = 12.0;
        report.SceneMoving = moving;
        if (!moving)
            report.NoisyPixels = {165};
        report.StuckPixels = {340};
        const TSensorFigures f = SensorFigures(report);
        TModuleReading r;
        TStateExtras extras;
        extras.Sensor = f;
        const QJsonObject sensor =
            QJsonDocument::fromJson(StateJson(r, extras)).object()["sensor"].toObject();
        EXPECT_EQ(sensor["scene_moving"].toBool(), moving);
        // While the scene moves, the NETD already in the report is withheld as well.
        EXPECT_EQ(sensor["netd_mk"].isNull(), moving);
        EXPECT_EQ(sensor["noisy_pixels"].isNull(), moving);
        EXPECT_EQ(sensor["stuck_pixels"].toInt(), 1);
        EXPECT_EQ(sensor["subpage_offset_mk"].toDouble(), 12.0);

        TModuleView up;
        up.Name = "kiln";
        up.Up = true;
        up.Sensor = f;
        const std::string text = PrometheusText({up});
        EXPECT_EQ(text.find("korvale_sensor_netd_millikelvin{module=\"kiln\"} 200\n") != std::string::npos,
                  !moving)
            << text;
        EXPECT_EQ(text.find("korvale_sensor_noisy_pixels{module=\"kiln\"} 1\n") != std::string::npos,
                  !moving);
        EXPECT_NE(text.find(moving ? "korvale_sensor_scene_moving{module=\"kiln\"} 1\n"
                                   : "korvale_sensor_scene_moving{module=\"kiln\"} 0\n"),
                  std::string::npos);
        EXPECT_NE(text.find("korvale_sensor_stuck_pixels{module=\"kiln\"} 1\n"), std::string::npos);
    }
}

// Readings are rounded to two decimals (150.004 to 150.0, 23.456 to 23.46) and fps to one (7.96 to
// 8.0). Time is UnixMillis as UTC ISO 8601 with milliseconds. An invalid region gives null values.
TEST(MonitorJson, StateAlarmEventAndFrame) {
    TModuleReading r;
    r.Frame = {true, 150.004, 22.1, 23.456};
    r.Ambient = 25.0;
    r.Supply = 3.3;
    r.Regions = {{"door", {true, 90, 30, 50}}, {"none", {false, 0, 0, 0}}};
    TStateExtras extras;
    extras.FramesPerSecond = 7.96;
    extras.CheckErrors = 3;
    extras.Frames = 100;
    extras.UnixMillis = 1'700'000'000'123;
    const QJsonObject s = Parse(StateJson(r, extras));
    EXPECT_DOUBLE_EQ(s["max"].toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(s["avg"].toDouble(), 23.46);
    EXPECT_DOUBLE_EQ(s["fps"].toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(s["vdd"].toDouble(), 3.3);
    EXPECT_EQ(s["check_errors"].toInt(), 3);
    EXPECT_EQ(s["time"].toString(), "2023-11-14T22:13:20.123Z");
    EXPECT_DOUBLE_EQ(s["regions"]["door"]["min"].toDouble(), 30);
    EXPECT_TRUE(s["regions"]["none"]["max"].isNull());

    // The alarm value keeps two decimals (91.234 to 91.23); "since" is null only when the alarm is
    // not active.
    TAlarmConfig alarm;
    alarm.Threshold = 80;
    alarm.WatchText = "door.max";
    const QJsonObject a = Parse(AlarmAttrJson(alarm, 91.234, true, 1'700'000'000'000));
    EXPECT_DOUBLE_EQ(a["value"].toDouble(), 91.23);
    EXPECT_EQ(a["direction"].toString(), "above");
    EXPECT_FALSE(a["since"].isNull());
    EXPECT_TRUE(Parse(AlarmAttrJson(alarm, 20, false, 0))["since"].isNull());

    // The clip duration keeps three decimals: 12.3456 becomes 12.346.
    const QJsonObject e = Parse(ClipEventJson("hot", "/c/x.kvc", 12.3456, 0, "clip cut"));
    EXPECT_EQ(e["file"].toString(), "/c/x.kvc");
    EXPECT_DOUBLE_EQ(e["duration"].toDouble(), 12.346);
    EXPECT_EQ(e["error"].toString(), "clip cut");

    // Rows and columns follow the sensor's 24 x 32 grid, and columns are mirrored as column 31 -
    // c. The spot's columns 15 and 16 thus land at 16 and 15.
    const auto frame = SceneFrame("hotspot");
    const QJsonObject f = Parse(FrameJson(*frame));
    EXPECT_EQ(f["rows"].toInt(), 24);
    EXPECT_EQ(f["cols"].toInt(), 32);
    const QJsonArray data = f["data"].toArray();
    ASSERT_EQ(data.size(), 24);
    double max = -1e9;
    for (const auto &row : data) {
        ASSERT_EQ(row.toArray().size(), 32);
        for (const auto &v : row.toArray())
            max = std::max(max, v.toDouble());
    }
    EXPECT_NEAR(max, 150.0, 0.5);
    // Mirrored as the picture: the spot's columns 15, 16 become 16, 15; row 11 holds it.
    EXPECT_NEAR(data[11].toArray()[16].toDouble(), 150.0, 0.5);
}

// Topics and ids are built from the site and the module name, as korvale/<site>/<module>/... and
// korvale_<site>_<module>. Component keys add the reading, region or alarm to that id.
TEST(MonitorJson, HomeAssistantDiscovery) {
    TMqttConfig mqtt;
    mqtt.Site = "plant-a";
    TModuleConfig m;
    m.Name = "kiln";
    m.Regions = {Box("door", 0, 0, 10, 10)};
    TAlarmConfig alarm;
    alarm.Name = "overheat";
    m.Alarms = {alarm};
    const TModuleTopics topics(mqtt, "kiln");
    EXPECT_EQ(topics.Discovery(), "homeassistant/device/korvale_plant-a_kiln/config");
    EXPECT_EQ(topics.Status(), "korvale/plant-a/kiln/status");
    const QJsonObject d = Parse(DiscoveryJson(m, topics, "1.0.0.0"));
    EXPECT_EQ(d["availability_topic"].toString(), "korvale/plant-a/kiln/status");
    EXPECT_EQ(d["state_topic"].toString(), "korvale/plant-a/kiln/state");
    EXPECT_EQ(d["dev"]["ids"].toArray()[0].toString(), "korvale_plant-a_kiln");
    const QJsonObject cmps = d["cmps"].toObject();
    const QJsonObject max = cmps["korvale_plant-a_kiln_frame_max"].toObject();
    EXPECT_EQ(max["p"].toString(), "sensor");
    EXPECT_EQ(max["device_class"].toString(), "temperature");
    EXPECT_EQ(max["unit_of_measurement"].toString(), QStringLiteral("°C"));
    EXPECT_EQ(max["state_class"].toString(), "measurement");
    EXPECT_EQ(max["value_template"].toString(), "{{ value_json.max }}");
    EXPECT_EQ(cmps["korvale_plant-a_kiln_door_avg"]["value_template"].toString(),
              "{{ value_json.regions['door'].avg }}");
    const QJsonObject heat = cmps["korvale_plant-a_kiln_alarm_overheat"].toObject();
    EXPECT_EQ(heat["p"].toString(), "binary_sensor");
    EXPECT_EQ(heat["device_class"].toString(), "heat");
    EXPECT_EQ(heat["state_topic"].toString(), "korvale/plant-a/kiln/alarm/overheat");
    EXPECT_EQ(cmps["korvale_plant-a_kiln_camera"]["topic"].toString(), "korvale/plant-a/kiln/image");
    // 3 frame + 3 region sensors, ambient, supply, check errors, NETD, subpage offset,
    // noisy and stuck pixels, the alarm and the camera.
    EXPECT_EQ(cmps.size(), 15);
    // Everything read from the state expires when the states stop (three missed, at
    // least 30 s); the alarms and the picture have topics of their own.
    for (auto it = cmps.begin(); it != cmps.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        const bool fromState = c["value_template"].toString().contains("value_json");
        EXPECT_EQ(c.contains("expire_after"), fromState) << it.key().toStdString();
        if (fromState) {
            EXPECT_GE(c["expire_after"].toInt(), 30) << it.key().toStdString();
            EXPECT_GE(c["expire_after"].toInt(), 3 * StateIntervalMs / 1000) << it.key().toStdString();
        }
    }
    // The sensor's own figures are diagnostics, the readings are not.
    const struct {
        const char *Key;
        const char *Template;
        const char *Unit;
    } diagnostics[] = {
        {"ambient", "value_json.ambient", "°C"},
        {"vdd", "value_json.vdd", "V"},
        {"check_errors", "value_json.check_errors", ""},
        {"netd", "value_json.sensor.netd_mk", "mK"},
        {"subpage_offset", "value_json.sensor.subpage_offset_mk", "mK"},
        {"noisy_pixels", "value_json.sensor.noisy_pixels", ""},
        {"stuck_pixels", "value_json.sensor.stuck_pixels", ""},
    };
    for (const auto &k : diagnostics) {
        const QJsonObject c = cmps[QStringLiteral("korvale_plant-a_kiln_") + k.Key].toObject();
        EXPECT_EQ(c["p"].toString(), "sensor") << k.Key;
        EXPECT_EQ(c["entity_category"].toString(), "diagnostic") << k.Key;
        EXPECT_TRUE(c["value_template"].toString().contains(k.Template)) << k.Key;
        EXPECT_EQ(c["unit_of_measurement"].toString(), QString::fromUtf8(k.Unit)) << k.Key;
    }
    // The check error count only grows, so it is a total_increasing state.
    EXPECT_EQ(cmps["korvale_plant-a_kiln_check_errors"]["state_class"].toString(), "total_increasing");
    // Temperature readings must carry no entity_category.
    for (const char *reading : {"frame_max", "frame_min", "door_avg"})
        EXPECT_FALSE(
            cmps[QStringLiteral("korvale_plant-a_kiln_") + reading].toObject().contains("entity_category"))
            << reading;
}

// A module that is up exports temperatures for the frame and each region, counters and alarm
// states. The away module, named with a quote, exports only module_up 0, with the quote escaped as
// \" inside the label.
TEST(Metrics, PrometheusText) {
    TModuleView up;
    up.Name = "kiln";
    up.Up = true;
    up.Frames = 42;
    up.FramesReceived = 43;
    up.CheckErrors = 2;
    TModuleReading r;
    r.Frame = {true, 30.5, 20, 25};
    r.Regions = {{"door", {true, 28, 21, 24}}};
    up.Reading = r;
    up.Alarms = {{"overheat", true}};
    TModuleView down;
    down.Name = "cab\"inet";
    down.Reading = r;  // a reading of a module that is away is not shown
    const std::string text = PrometheusText({up, down});
    for (const char *line : {
             "korvale_temperature_celsius{module=\"kiln\",region=\"frame\",stat=\"max\"} 30.5\n",
             "korvale_temperature_celsius{module=\"kiln\",region=\"door\",stat=\"min\"} 21\n",
             "korvale_module_up{module=\"kiln\"} 1\n",
             "korvale_module_up{module=\"cab\\\"inet\"} 0\n",
             "korvale_frames_total{module=\"kiln\"} 42\n",
             "korvale_frames_received_total{module=\"kiln\"} 43\n",
             "# TYPE korvale_frames_received_total counter\n",
             "korvale_check_errors_total{module=\"kiln\"} 2\n",
             "korvale_alarm_active{module=\"kiln\",alarm=\"overheat\"} 1\n",
             "# TYPE korvale_frames_total counter\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The away module's reading must not be exported, even though its view holds one.
    EXPECT_EQ(text.find("cab\\\"inet\",region"), std::string::npos);
    // Label escaping doubles a backslash and turns a newline into \n: a\b<newline>c becomes
    // a\\b\nc.
    EXPECT_EQ(PrometheusLabel("a\\b\nc"), "a\\\\b\\nc");
}
