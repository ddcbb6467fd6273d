// End to end: the simulated scene seen by the sensor and by the virtual visible
// camera beside it; two features clicked in both pictures align them, and then a hot
// object's centre in the visible layer lies within a sensor pixel of its thermal
// centre.
#include "fusion/Alignment.h"
#include "fusion/MapVisible.h"
#include "sim/SimScene.h"
#include "sim/SimVisible.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace fusion;

namespace {

using TPixelTest = std::function<bool(const uint8_t *rgb)>;

// Centroid (visible coordinates, centres at +0.5) of the pixels that pass.
TPoint Centroid(const std::vector<uint8_t> &rgb, int w, int h, const TPixelTest &is) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (is(&rgb[3 * (y * w + x)])) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    EXPECT_GT(n, 0);
    return {sx / std::max(1.0, n), sy / std::max(1.0, n)};
}

// Centroid (sensor coordinates) of the thermal pixels within [lo, hi] °C above row
// lastRow.
TPoint ThermalCentroid(const double *grid, double lo, double hi, int lastRow = 23) {
    double sx = 0, sy = 0, n = 0;
    for (int p = 0; p < 32 * (lastRow + 1); ++p)
        if (grid[p] >= lo && grid[p] <= hi) {
            sx += p % 32 + 0.5;
            sy += p / 32 + 0.5;
            ++n;
        }
    EXPECT_GT(n, 0);
    return {sx / std::max(1.0, n), sy / std::max(1.0, n)};
}

const TPixelTest kWindow = [](const uint8_t *p) {
    return p[0] > 120 && p[2] > p[0] + 40 && p[1] > p[0] + 25;
};
const TPixelTest kRadiator = [](const uint8_t *p) { return p[0] > 214 && p[1] > 214 && p[2] > 214; };
const TPixelTest kMug = [](const uint8_t *p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; };
const TPixelTest kHead = [](const uint8_t *p) {
    return p[0] > 200 && p[1] > 140 && p[1] < 200 && p[2] < 150;
};

}  // namespace

TEST(VirtualCamera, TwoPointAlignmentPutsHotObjectsOnTheirThermalCentre) {
    TScene scene;
    ASSERT_TRUE(TScene::Parse("room", scene, nullptr));
    constexpr int W = TVisibleView::kWidth, H = TVisibleView::kHeight;

    // Calibration at t = 0 (the person in the middle): the window's and the radiator's
    // centres, clicked in both pictures.
    double grid[768];
    scene.Render(0, grid);
    std::vector<uint8_t> visible;
    RenderVisible(scene, 0, visible);
    ASSERT_EQ(visible.size(), size_t(W) * H * 3);
    const TPoint thermalWindow = ThermalCentroid(grid, -50, 17);
    const TPoint thermalRadiator = ThermalCentroid(grid, 38, 50);
    TAlignment a;
    std::string error;
    ASSERT_TRUE(SolveTwoPoints(Centroid(visible, W, H, kWindow), Centroid(visible, W, H, kRadiator),
                               thermalWindow, thermalRadiator, false, W, H, a, &error))
        << error;
    // The camera's known view: 18 visible pixels a sensor pixel, turned 1.5° (the
    // transform back to the sensor turns the other way).
    EXPECT_NEAR(a.scale, 1.0 / TVisibleView::kPixelsPerSensorPixel, 0.05 / 18);
    EXPECT_NEAR(90.0 * a.quarterTurns + a.fineDegrees - (a.quarterTurns > 1 ? 360 : 0),
                -TVisibleView::kRotationDegrees, 0.5);

    // The mug (the hottest thing in the room), through the whole chain: the visible
    // picture mapped onto the thermal grid at 512 x 384, its red pixels' centre in
    // sensor coordinates against the thermal hot spot's.
    constexpr int OW = 512, OH = 384;
    std::vector<uint8_t> mapped(OW * OH * 3);
    MapVisibleToThermal(visible.data(), W, H, W * 3, a, mapped.data(), OW, OH);
    const TPoint mugOut = Centroid(mapped, OW, OH, kMug);
    const TPoint mugThermal = ThermalCentroid(grid, 50, 200);
    EXPECT_NEAR(mugOut.x * 32 / OW, mugThermal.x, 1.0);
    EXPECT_NEAR(mugOut.y * 24 / OH, mugThermal.y, 1.0);

    // Later, the person's head elsewhere in the room (a moving warm object).
    for (double t : {5.0, 12.0}) {
        scene.Render(t, grid);
        RenderVisible(scene, t, visible);
        const TPoint head = VisibleToSensor(a, Centroid(visible, W, H, kHead));
        // The head's rows only: where the body passes the radiator, the edge between
        // the two is as warm as a face.
        const TPoint headThermal = ThermalCentroid(grid, 33, 36, 9);
        EXPECT_NEAR(head.x, headThermal.x, 1.0) << t;
        EXPECT_NEAR(head.y, headThermal.y, 1.0) << t;
    }
}

// The scene at a point gives what Render gives at the pixels' centres, for every scene.
TEST(VirtualCamera, SceneAtAPointMatchesTheRenderedPixels) {
    for (const char *spec : {"room", "room:3", "uniform:30", "ramp", "hotspot", "emissive:25,80,0.7"}) {
        TScene scene;
        ASSERT_TRUE(TScene::Parse(spec, scene, nullptr));
        for (double t : {0.0, 2.25, 9.5}) {
            double grid[768];
            scene.Render(t, grid);
            for (int p = 0; p < 768; ++p)
                ASSERT_EQ(scene.At(t, p / 32, p % 32).temperature, grid[p]) << spec << " pixel " << p;
        }
    }
}
