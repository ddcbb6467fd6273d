// Regions with their own emissivity and reflected temperature, computed again from
// the frame's raw memories, and the mark of a region too small to be measured.
#include "analysis/RegionField.h"

#include "analysis/Materials.h"
#include "pipeline/MLX90640.h"
#include "pipeline/SensorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A scene with structure everywhere, so neighbouring pixels differ.
std::vector<double> Structured() {
    std::vector<double> s(768);
    for (int p = 0; p < 768; ++p)
        s[p] = 20.0 + 0.05 * p + 8.0 * std::sin(p * 0.37);
    return s;
}

// The emissive scene: 25 °C background at emissivity 1, sensor rows 8..15 and
// columns 12..19 at 80 °C of emissivity 0.7.
void EmissiveScene(std::vector<double> &scene, std::vector<double> &emissivity) {
    scene.assign(768, 25.0);
    emissivity.assign(768, 1.0);
    for (int row = 8; row <= 15; ++row)
        for (int col = 12; col <= 19; ++col) {
            scene[size_t(32 * row + col)] = 80.0;
            emissivity[size_t(32 * row + col)] = 0.7;
        }
}

TUINT16s EmissiveFrame(const TSyntheticSensor &sensor, int subpage) {
    std::vector<double> scene, emissivity;
    EmissiveScene(scene, emissivity);
    TFrameConditions c;
    c.subpage = subpage;
    c.emissivities = emissivity.data();
    TUINT16s words = sensor.synth->Render(scene.data(), c);
    words.push_back(0);
    return words;
}

TRegion Box(int x0, int y0, int x1, int y1) {
    TRegion r;
    r.Kind = RK_Box;
    r.A = {x0, y0};
    r.B = {x1, y1};
    return r;
}

TRegion Spot(int x, int y) {
    TRegion r;
    r.Kind = RK_Spot;
    r.A = r.B = {x, y};
    return r;
}

class RegionField : public testing::Test {
protected:
    void SetUp() override {
        for (TMLX90640 *obj : {&window, &other}) {
            ApplyWindowDefaults(*obj);
            obj->SetEEPROMArr(sensor.calibration);
        }
        window.SetEmissivity(0.95);
    }
    void Feed(const TUINT16s &f0, const TUINT16s &f1) {
        for (TMLX90640 *obj : {&window, &other}) {
            const bool first = !obj->GetPublished();  // the session's first frame is withheld
            ASSERT_EQ(obj->SetRAMArr(f0), !first);
            ASSERT_TRUE(obj->SetRAMArr(f1));
        }
    }

    TSyntheticSensor sensor;
    TMLX90640 window, other;
    TRegionMeter meter;
};

TEST_F(RegionField, PublishedFrameKeepsBothSubpagesAndTheCalibration) {
    const std::vector<double> scene = Structured();
    const TUINT16s f0 = sensor.Frame(scene, 0), f1 = sensor.Frame(scene, 1);
    ASSERT_FALSE(window.SetRAMArr(f0));  // half the field unmeasured: no picture
    EXPECT_EQ(window.GetPublished(), nullptr);
    ASSERT_TRUE(window.SetRAMArr(f1));
    const auto first = window.GetPublished();
    ASSERT_TRUE(first && first->Raw);
    ASSERT_TRUE(first->Raw->Subpages[0] && first->Raw->Subpages[1]);
    EXPECT_EQ(*first->Raw->Subpages[0], TUINT16s(f0.begin(), f0.begin() + 834));
    ASSERT_TRUE(window.SetRAMArr(f0));
    const auto second = window.GetPublished();
    ASSERT_TRUE(second->Raw->Subpages[0] && second->Raw->Subpages[1]);
    EXPECT_EQ(second->Raw->Subpages[1], first->Raw->Subpages[1]);  // shared, not copied again
    EXPECT_EQ(second->Raw->Params, first->Raw->Params);
    EXPECT_EQ(*second->Raw->Subpages[1], TUINT16s(f1.begin(), f1.begin() + 834));
    EXPECT_EQ(second->Raw->Current, 0);
    EXPECT_EQ(second->Raw->Emissivity, 0.95);
    EXPECT_TRUE(second->Raw->Mirror_LR);
    EXPECT_EQ(second->Raw->PointsFirst, 2);  // the window's straight lines
    EXPECT_EQ(second->Raw->Params->gainEE, sensor.params.gainEE);
}

TEST_F(RegionField, SpotOnASensorPixelEqualsTheWholeFrameAtThatEmissivity) {
    const std::vector<double> scene = Structured();
    for (TMLX90640 *obj : {&window, &other})
        obj->SetInterMethodFirst(IM_Poly3);  // exact with a cubic first pass too
    other.SetEmissivity(0.62);
    Feed(sensor.Frame(scene, 0), sensor.Frame(scene, 1));
    const auto mine = window.GetPublished(), whole = other.GetPublished();
    for (const auto &[column, row] : {std::pair{0, 0}, {5, 3}, {12, 11}, {31, 23}, {20, 17}}) {
        const int x = 16 * column + 9, y = 16 * row + 9;  // where the sensor pixel's sample lies
        TRegion spot = Spot(x, y);
        spot.Emissivity = 0.62;
        const TRegionStats s = meter.Measure(*mine, spot);
        ASSERT_TRUE(s.Valid);
        EXPECT_EQ(s.Max, whole->Picture.Temperature(x, y)) << column << "," << row;
        EXPECT_NE(s.Max, mine->Picture.Temperature(x, y));
    }
}

TEST_F(RegionField, DefaultReflectedGivenExplicitlyReadsAsThePicture) {
    // The recomputation itself adds nothing: the frame's own values, given as the
    // region's, give the picture's statistics exactly.
    const std::vector<double> scene = Structured();
    Feed(sensor.Frame(scene, 0), sensor.Frame(scene, 1));
    const auto frame = window.GetPublished();
    TRegion box = Box(100, 80, 260, 200);
    const TRegionStats plain = meter.Measure(*frame, box);
    box.Reflected = MLX90640_GetTa(frame->Raw->Subpages[1]->data(), *frame->Raw->Params) - 8.0;
    ASSERT_EQ(MLX90640_GetTa(frame->Raw->Subpages[0]->data(), *frame->Raw->Params),
              MLX90640_GetTa(frame->Raw->Subpages[1]->data(), *frame->Raw->Params));
    const TRegionStats again = meter.Measure(*frame, box);
    EXPECT_EQ(again.Max, plain.Max);
    EXPECT_EQ(again.Min, plain.Min);
    EXPECT_EQ(again.Average, plain.Average);
    EXPECT_EQ(again.MaxAt, plain.MaxAt);
    // A reflected temperature of its own moves the reading (emissivity 0.95 < 1).
    box.Reflected = 60.0;
    EXPECT_LT(meter.Measure(*frame, box).Max, plain.Max - 0.5);
}

TEST_F(RegionField, EmissivePatchReadsTrueOnlyWithItsEmissivity) {
    Feed(EmissiveFrame(sensor, 0), EmissiveFrame(sensor, 1));
    const auto frame = window.GetPublished();
    // Inside the patch from sample to sample (mirrored, columns 12..19 stay 12..19).
    TRegion box = Box(16 * 13 + 9, 16 * 9 + 9, 16 * 18 + 9, 16 * 14 + 9);
    box.Emissivity = 0.7;
    const TRegionStats right = meter.Measure(*frame, box);
    ASSERT_TRUE(right.Valid);
    EXPECT_NEAR(right.Average, 80.0, 0.3);
    EXPECT_NEAR(right.Max, 80.0, 0.3);
    EXPECT_FALSE(right.BelowMeasurableSize);

    // At 0.95 the patch reads what a grey body of 0.7 at 80 °C before a 17 °C
    // surround looks like to a 0.95 reading: T^4 = (0.7 T80^4 + (0.3 - 0.05) Tr^4) / 0.95.
    box.Emissivity = 0.95;
    const TRegionStats wrong = meter.Measure(*frame, box);
    const double t80 = 353.15, tr = frame->Ta - 8.0 + 273.15;
    const double expected = std::pow((0.7 * std::pow(t80, 4) + 0.25 * std::pow(tr, 4)) / 0.95, 0.25) - 273.15;
    EXPECT_NEAR(wrong.Average, expected, 1.5);  // the maths' own range corrections aside
    EXPECT_LT(wrong.Average, 70.0);
    // The same box without values of its own reads the window's 0.95: the picture.
    box.Emissivity.reset();
    EXPECT_EQ(meter.Measure(*frame, box).Average, RegionStatistics(frame->Picture, box, true).Average);
}

TEST_F(RegionField, ImageValuesAndTemperatureFilesKeepThePictureReading) {
    window.SetPixsType(PXT_Image);
    Feed(sensor.Frame(Structured(), 0), sensor.Frame(Structured(), 1));
    const auto frame = window.GetPublished();
    TRegion box = Box(10, 10, 100, 100);
    box.Emissivity = 0.5;
    double field[768];
    EXPECT_FALSE(ComputeSensorField(*frame->Raw, 0.5, std::nullopt, field));
    EXPECT_EQ(meter.Measure(*frame, box).Average, RegionStatistics(frame->Picture, box, true).Average);
}

TEST_F(RegionField, SessionDefectivePixelsAreCorrectedInThePictureAndInRegions) {
    const int row = 10, column = 20, pixel = 32 * row + column;
    const std::vector<double> scene = HotSpotScene(25.0, row, column, 90.0);
    window.SetSessionDefectivePixels({uint16_t(pixel), 9999});  // a number past the field is left out
    EXPECT_EQ(window.GetSessionDefectivePixels(), std::vector<uint16_t>{uint16_t(pixel)});
    Feed(sensor.Frame(scene, 0), sensor.Frame(scene, 1));
    const auto frame = window.GetPublished();
    const int x = 31 - column;  // the window mirrors
    EXPECT_NEAR(frame->Pixs_Origin[size_t(x)][row].Temperature, 25.0, 0.2);
    EXPECT_GT(other.GetPublished()->Pixs_Origin[size_t(x)][row].Temperature, 85.0);
    TRegion spot = Spot(16 * x + 9, 16 * row + 9);
    spot.Emissivity = 0.9;
    EXPECT_LT(meter.Measure(*frame, spot).Max, 30.0);
    window.SetSessionDefectivePixels({});
    Feed(sensor.Frame(scene, 0), sensor.Frame(scene, 1));
    EXPECT_GT(window.GetPublished()->Pixs_Origin[size_t(x)][row].Temperature, 85.0);
}

TEST(MeasurableSize, SpotsAndBoxesUnderThreeByThreeSensorPixelsAreMarked) {
    TPictureValues picture;
    picture.Width = 512;
    picture.Height = 384;
    picture.Temps.assign(512 * 384, 20.0);
    // Picture columns 16 k + 1 .. 16 k + 16 show sensor column k.
    const TRegionStats twoByTwo = RegionStatistics(picture, Box(17, 17, 48, 48), false);
    EXPECT_EQ(twoByTwo.SensorPixels(), 4);
    EXPECT_TRUE(twoByTwo.BelowMeasurableSize);
    const TRegionStats threeByThree = RegionStatistics(picture, Box(17, 17, 64, 64), false);
    EXPECT_EQ(threeByThree.SensorPixels(), 9);
    EXPECT_FALSE(threeByThree.BelowMeasurableSize);
    EXPECT_FALSE(RegionStatistics(picture, Box(17, 17, 64, 64), true).BelowMeasurableSize);
    const TRegionStats narrow = RegionStatistics(picture, Box(17, 17, 300, 48), false);
    EXPECT_GT(narrow.SensorPixels(), 9);
    EXPECT_TRUE(narrow.BelowMeasurableSize);  // long, but two sensor pixels high
    EXPECT_TRUE(RegionStatistics(picture, Spot(200, 200), false).BelowMeasurableSize);
}

TEST(Materials, ListHoldsTheCommonSurfacesWithPlausibleEmissivities) {
    size_t count = 0;
    const TMaterial *list = CommonMaterials(count);
    ASSERT_GE(count, 12u);
    for (const char *key : {"skin", "water", "black tape", "paint", "brick", "concrete", "wood", "paper",
                            "rubber", "oxidised steel", "anodised aluminium", "polished aluminium"}) {
        const TMaterial *m = FindMaterial(key);
        ASSERT_NE(m, nullptr) << key;
        EXPECT_TRUE(ValidEmissivity(m->Emissivity)) << key;
    }
    EXPECT_EQ(FindMaterial("skin")->Emissivity, 0.98);
    EXPECT_LT(FindMaterial("polished aluminium")->Emissivity, 0.1);
    EXPECT_EQ(FindMaterial("unobtainium"), nullptr);
    for (size_t k = 1; k < count; ++k)
        EXPECT_GE(list[k - 1].Emissivity, list[k].Emissivity) << list[k].Key;
}

}  // namespace
