// An image object that draws its pictures on demand publishes the same temperatures
// as one that draws every frame, and its bitmaps, drawn when asked, are byte for
// byte those the other wrote, whichever frame and display settings they came from.

#include "pipeline/OwedStepRange.h"
#include "pipeline/PipelineBuffers.h"
#include "pipeline/SensorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TDrawCase {
    std::string Name;
    std::function<void(TMLX90640 &)> Set;
};

}  // namespace

TEST(PictureOnDemand, SameTemperaturesAndTheSameBitmapWhenAsked) {
    const std::vector<TDrawCase> cases = {
        {"window defaults", [](TMLX90640 &) {}},
        {"mirrored, fixed range, pseudo colours",
         [](TMLX90640 &o) {
             o.SetMirror_LR(true);
             o.SetTemperature_UpLowAuto(false);
             o.SetTemperature_LowerLimit(25.0);  // the hot spot beyond the upper end
             o.SetTemperature_UpperLimit(60.0);
             o.SetGrayColor_SubMeth(GCM_Pseudo2);
         }},
        {"smoothing filter, cubic then linear",
         [](TMLX90640 &o) {
             o.SetFilter(true);
             o.SetFilterMethod(1);
             o.SetFilterPixsCount(9);
             o.SetInterMethodFirst(IM_Poly3);
             o.SetInterMethodSecond(IM_Poly1);
         }},
        {"Gaussian filter, cubic both passes",
         [](TMLX90640 &o) {
             o.SetFilter(true);
             o.SetFilterMethod(2);
             o.SetInterMethodFirst(IM_Poly3);
             o.SetInterMethodSecond(IM_Poly3);
         }},
        {"step display", [](TMLX90640 &o) { o.SetTemperatureStep(true); }},
        {"continuous colours", [](TMLX90640 &o) { o.SetTempToColorConverMeth(CM_ContinuColor); }},
        {"no colouring", [](TMLX90640 &o) { o.SetTempToColorConverMeth(CM_DenLayer); }},
    };
    const TSyntheticSensor sensor;
    for (const TDrawCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TMLX90640 eager, lazy;
        for (TMLX90640 *o : {&eager, &lazy}) {
            ApplyWindowDefaults(*o);
            c.Set(*o);
            ASSERT_TRUE(o->SetEEPROMArr(sensor.calibration));
        }
        lazy.SetPictureOnDemand(true);
        std::vector<std::shared_ptr<const TMLX90640Published>> eagerStates, lazyStates;
        for (int k = 0; k < 4; ++k) {
            const auto scene = HotSpotScene(22.0 + k, 5 + 3 * k, 7 + 4 * k, 90.0 - 10 * k);
            const auto words = sensor.Frame(scene, k % 2);
            const bool a = eager.SetRAMArr(words);
            ASSERT_EQ(lazy.SetRAMArr(words), a) << "frame " << k;
            if (!a)
                continue;
            eagerStates.push_back(eager.GetPublished());
            lazyStates.push_back(lazy.GetPublished());
        }
        ASSERT_EQ(lazyStates.size(), 3u);
        // Drawn late, after later frames: each state keeps what it was drawn with.
        SettleStepRange();
        const double minBefore = minStep, maxBefore = maxStep;
        for (size_t i = 0; i < lazyStates.size(); ++i) {
            const TMLX90640Published &e = *eagerStates[i];
            const TMLX90640Published &l = *lazyStates[i];
            EXPECT_TRUE(l.BmpPic.Empty()) << "state " << i;  // no bitmap kept per frame
            EXPECT_FALSE(l.BmpPicDrawn);
            EXPECT_EQ(l.Picture.Temps, e.Picture.Temps) << "state " << i;
            EXPECT_EQ(l.Picture.Width, e.Picture.Width);
            EXPECT_EQ(l.FrameNumber, e.FrameNumber);
            ASSERT_EQ(e.BmpPic.Width(), TMLX90640::kBmpWidth);
            EXPECT_TRUE(TMLX90640::DrawPicture(l) == e.BmpPic) << "state " << i;
            EXPECT_TRUE(TMLX90640::DrawPicture(e) == e.BmpPic) << "state " << i;
        }
        SettleStepRange();
        EXPECT_EQ(minStep, minBefore);  // the last frame's filter range stays
        EXPECT_EQ(maxStep, maxBefore);
        EXPECT_TRUE(lazy.GetBmpPic() == eager.GetBmpPic());
        // Switched off again: the next frame carries its bitmap as before.
        lazy.SetPictureOnDemand(false);
        const auto words = sensor.Frame(HotSpotScene(30.0, 12, 16, 70.0), 0);
        ASSERT_TRUE(eager.SetRAMArr(words));
        ASSERT_TRUE(lazy.SetRAMArr(words));
        EXPECT_TRUE(lazy.GetPublished()->BmpPicDrawn);
        EXPECT_TRUE(lazy.GetPublished()->BmpPic == eager.GetPublished()->BmpPic);
    }
}
