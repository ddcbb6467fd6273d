// The picture temperatures under a window, computed from the sensor grid alone, are
// those of the whole picture bit for bit; a frame published without its picture
// temperatures gives the service the same readings and pictures as one with them.

#include "monitor/reading/PictureWindow.h"

#include "monitor/MonitorTestSupport.h"
#include "monitor/picture/ThermalPicture.h"
#include "monitor/reading/ModuleReading.h"
#include "pipeline/Interpolation.h"
#include "pipeline/MLX90640.h"
#include "pipeline/PictureRender.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace {

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TPixels RandomGrid(std::mt19937 &random) {
    std::uniform_real_distribution<double> t(-20.0, 300.0);
    TPixels grid = MakePixels(32, 24);
    for (auto &column : grid)
        for (TPixel &px : column)
            px.Temperature = t(random);
    return grid;
}

}  // namespace

// Every stretch of output of every line the picture is made of (24, 32, 96 and 128
// samples, both passes, 2 to 4 points), enlarged on its own, as in the whole line.
TEST(PictureWindow, AStretchOfALineEnlargesAsTheWholeLine) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> t(-40.0, 400.0);
    for (int n : {24, 32, 96, 128})
        for (int dir : {0, 1})
            for (int times : {2, 3, 4}) {
                SCOPED_TRACE("n " + std::to_string(n) + ", dir " + std::to_string(dir) + ", points " +
                             std::to_string(times));
                std::vector<double> line(static_cast<size_t>(n)), whole(static_cast<size_t>(4 * n)),
                    part(static_cast<size_t>(4 * n));
                for (double &v : line)
                    v = t(random);
                EnlargeLine(line.data(), n, dir, times, whole.data());
                std::vector<std::pair<int, int>> spans;
                for (int p = 0; p < 4 * n; ++p)
                    spans.push_back({p, p});  // every single output: heads, gaps, ends
                std::uniform_int_distribution<int> at(0, 4 * n - 1);
                for (int k = 0; k < 200; ++k) {
                    const int a = at(random), b = at(random);
                    spans.push_back({std::min(a, b), std::max(a, b)});
                }
                spans.push_back({0, 4 * n - 1});
                for (const auto &[p0, p1] : spans) {
                    const TLineStretch s = SourceStretch(n, dir, times, p0, p1);
                    ASSERT_LE(0, s.First);
                    ASSERT_LT(s.First, s.Last);
                    ASSERT_LT(s.Last, n);
                    const int m = s.Last - s.First + 1;
                    EnlargeLine(line.data() + s.First, m, dir, times, part.data());
                    for (int p = p0; p <= p1; ++p)
                        ASSERT_TRUE(SameBits(part[size_t(p - 4 * s.First)], whole[size_t(p)]))
                            << "output " << p << " of " << p0 << ".." << p1 << " from samples " << s.First
                            << ".." << s.Last;
                }
            }
}

// Windows anywhere (corners, edges, one pixel, the whole picture) with every
// interpolation and the filter: each pixel is the renderer's.
TEST(PictureWindow, WindowsHoldThePicturesTemperatures) {
    std::mt19937 random(11);
    struct TCase {
        int first, second;
        bool filter;
        int filterMethod;
    };
    for (const TCase c : {TCase{2, 2, false, 0}, TCase{4, 2, false, 0}, TCase{3, 3, false, 0},
                          TCase{4, 4, false, 0}, TCase{2, 4, true, 0}, TCase{4, 3, true, 2}}) {
        SCOPED_TRACE("points " + std::to_string(c.first) + "/" + std::to_string(c.second) +
                     (c.filter ? ", filter " + std::to_string(c.filterMethod) : std::string()));
        const TPixels grid = RandomGrid(random);
        TPictureSettings drawing;
        drawing.PointsFirst = c.first;
        drawing.PointsSecond = c.second;
        drawing.Filter = c.filter;
        drawing.FilterMethod = c.filterMethod;
        drawing.FilterPixsCount = 5;
        drawing.LowerLimit = 10.0;
        drawing.UpperLimit = 40.0;
        TPictureRenderer renderer;
        TPictureValues full;
        TBitmap24 none;
        renderer.Render(grid, drawing, full, none);
        ASSERT_EQ(full.Width, 512);

        TPictureWindow window;
        ASSERT_TRUE(window.Begin(grid, drawing));
        std::vector<std::array<int, 4>> windows = {
            {0, 0, 511, 383},    {0, 0, 0, 0},    {511, 383, 511, 383}, {0, 383, 20, 383}, {500, 0, 511, 10},
            {120, 80, 260, 200}, {-50, -9, 3, 2}, {509, 380, 600, 700}, {255, 0, 255, 383}};
        std::uniform_int_distribution<int> x(0, 511), y(0, 383);
        for (int k = 0; k < 40; ++k)
            windows.push_back({x(random), y(random), x(random), y(random)});
        for (auto [x0, y0, x1, y1] : windows) {
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);
            window.Fill(x0, y0, x1, y1);
            const TPictureValues &p = window.Picture();
            ASSERT_EQ(p.Width, 512);
            ASSERT_EQ(p.Height, 384);
            for (int yy = std::max(0, y0); yy <= std::min(383, y1); ++yy)
                for (int xx = std::max(0, x0); xx <= std::min(511, x1); ++xx)
                    ASSERT_TRUE(SameBits(p.Temperature(xx, yy), full.Temperature(xx, yy)))
                        << "pixel " << xx << ", " << yy << " of " << x0 << "," << y0 << " - " << x1 << ","
                        << y1;
        }
        EXPECT_EQ(window.Picture().LowerLimit, 10.0);
        EXPECT_EQ(window.Picture().UpperLimit, 40.0);
    }
    TPictureWindow window;
    EXPECT_FALSE(window.Begin(MakePixels(1, 24), TPictureSettings{}));
    window.Fill(0, 0, 10, 10);  // nothing to fill from: no effect, no fault
}

// The service's image objects publish neither bitmap nor picture temperatures: the
// readings (every kind of region, partly outside the picture, with a surface of its
// own) and pictures (with a visible camera blended by temperature) are those of a
// frame that carried them.
TEST(PictureWindow, AFramePublishedWithoutItsPictureReadsAndDrawsTheSame) {
    const TPictureApp app;
    const auto region = [](TRegionKind kind, const char *name, int x0, int y0, int x1, int y1) {
        TRegion r;
        r.Kind = kind;
        r.A = {x0, y0};
        r.B = {x1, y1};
        r.Name = name;
        return r;
    };
    std::vector<TRegion> regions = {
        region(RK_Box, "box", 120, 80, 260, 200),          region(RK_Spot, "spot", 263, 190, 0, 0),
        region(RK_Spot, "corner", 511, 383, 0, 0),         region(RK_Line, "line", 500, 10, 20, 370),
        region(RK_Ellipse, "ellipse", 300, 250, 420, 330), region(RK_Box, "edge", -30, 350, 40, 900),
        region(RK_Box, "outside", 600, 500, 700, 600)};
    TRegion shiny = region(RK_Box, "shiny", 220, 160, 300, 230);
    shiny.Emissivity = 0.6;
    shiny.Reflected = 30.0;
    regions.push_back(shiny);
    for (const char *scene : {"hotspot", "ramp"}) {
        SCOPED_TRACE(scene);
        const auto whole = SceneFrame(scene, true, true);
        const auto bare = SceneFrame(scene, true, true, true);
        ASSERT_TRUE(whole && bare);
        EXPECT_TRUE(bare->Picture.Empty());
        EXPECT_TRUE(bare->Picture.Temps.empty());
        ASSERT_FALSE(whole->Picture.Empty());
        EXPECT_EQ(bare->Picture.LowerLimit, whole->Picture.LowerLimit);
        EXPECT_EQ(bare->Picture.UpperLimit, whole->Picture.UpperLimit);

        const TModuleReading a = ReadFrame(*whole, regions), b = ReadFrame(*bare, regions);
        ASSERT_EQ(a.Regions.size(), b.Regions.size());
        for (size_t i = 0; i < a.Regions.size(); ++i) {
            SCOPED_TRACE(a.Regions[i].Name);
            EXPECT_EQ(a.Regions[i].Stats.Valid, b.Regions[i].Stats.Valid);
            EXPECT_TRUE(SameBits(a.Regions[i].Stats.Max, b.Regions[i].Stats.Max));
            EXPECT_TRUE(SameBits(a.Regions[i].Stats.Min, b.Regions[i].Stats.Min));
            EXPECT_TRUE(SameBits(a.Regions[i].Stats.Avg, b.Regions[i].Stats.Avg));
        }
        EXPECT_TRUE(a.Regions[0].Stats.Valid);
        EXPECT_FALSE(a.Regions[6].Stats.Valid);  // outside the picture

        TVisibleLayer layer;
        layer.Mode = TFusionMode::Blend;
        layer.Mask = TBlendMask::Above;  // the colours only where it is warmer: read per pixel
        layer.Threshold = 24.0;
        layer.Image = QImage(64, 48, QImage::Format_RGB888);
        layer.Image.fill(QColor(20, 200, 90));
        for (const TVisibleLayer *visible : std::vector<const TVisibleLayer *>{nullptr, &layer})
            EXPECT_TRUE(ComposeThermalPicture(*bare, regions, visible) ==
                        ComposeThermalPicture(*whole, regions, visible));
    }
}

// The board's JPEG is encoded from the composed image as it is: the same bytes as
// through the 24-bit bitmap the clip pictures take.
TEST(PictureWindow, TheJpegOfTheImageIsTheBitmapsJpeg) {
    const TPictureApp app;
    const auto frame = SceneFrame("hotspot", true, true, true);
    ASSERT_TRUE(frame);
    TRegion door;
    door.A = {120, 80};
    door.B = {260, 200};
    door.Name = "door";
    const QImage image = ComposeThermalImage(*frame, {door});
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    for (int quality : {85, 100}) {
        const std::string jpeg = EncodeJpeg(image, quality);
        EXPECT_GT(jpeg.size(), 1000u);
        EXPECT_EQ(jpeg, EncodeJpeg(ComposeThermalPicture(*frame, {door}), quality));
        EXPECT_EQ(jpeg, EncodeJpeg(image.convertToFormat(QImage::Format_RGB888), quality));
    }
    EXPECT_TRUE(EncodeJpeg(QImage()).empty());
}

// The legend's side is painted once per colour range and thread: pictures of frames
// with other ranges, one after another, are those a thread composing each for the first
// time makes.
TEST(PictureWindow, TheLegendFollowsEachFramesRange) {
    const TPictureApp app;
    const auto fixed = SceneFrame("hotspot", false, true, true);
    const auto automatic = SceneFrame("hotspot", true, true, true);
    ASSERT_TRUE(fixed && automatic);
    ASSERT_NE(fixed->Picture.UpperLimit, automatic->Picture.UpperLimit);
    const auto fresh = [](const TMLX90640Published &frame) {
        QImage image;
        std::thread([&] { image = ComposeThermalImage(frame, {}); }).join();
        return image;
    };
    const QImage a = fresh(*fixed), b = fresh(*automatic);
    EXPECT_NE(a, b);
    for (const auto &frame : {fixed, automatic, automatic, fixed, fixed, automatic})
        EXPECT_EQ(ComposeThermalImage(*frame, {}), frame == fixed ? a : b);
}
