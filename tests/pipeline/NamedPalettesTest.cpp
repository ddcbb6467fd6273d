// The named palettes: registered after the classic ones by the palette list's
// numbers and names, the picture coloured with exactly the table the legend draws,
// and each palette the ramp its name promises.

#include "pipeline/NamedPalettes.h"

#include "pipeline/ColorMap.h"
#include "pipeline/MLX90640.h"
#include "pipeline/RangeInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Luma weighs red, green and blue 0.299, 0.587 and 0.114, with red in the low byte. It gives one
// brightness number for the ordering checks.
double Luma(int32_t word) {
    return 0.299 * (word & 255) + 0.587 * ((word >> 8) & 255) + 0.114 * ((word >> 16) & 255);
}

// Every list item, from 0 up to kPaletteItems - 1, must round-trip through its method, palette and
// class, through its name, and through its number written in decimal.
TEST(NamedPalettes, ListNumbersNamesAndChoices) {
    for (int item = 0; item < kPaletteItems; ++item) {
        const auto choice = PaletteChoiceOfItem(item);
        ASSERT_TRUE(choice) << item;
        EXPECT_EQ(PaletteItemOf(choice->Method, choice->Palette, choice->ClassNum), item);
        EXPECT_EQ(PaletteItemByName(PaletteItemName(item)), item) << PaletteItemName(item);
        EXPECT_EQ(PaletteItemByName(std::to_string(item)), item);
    }
    // Items just past either end of the list have no choice.
    EXPECT_FALSE(PaletteChoiceOfItem(kPaletteItems));
    EXPECT_FALSE(PaletteChoiceOfItem(-1));
    // The classic items keep their numbers.
    EXPECT_EQ(PaletteChoiceOfItem(9)->Palette, GCM_Gray);
    EXPECT_EQ(PaletteChoiceOfItem(12)->Method, CM_ContinuColor);
    EXPECT_EQ(PaletteChoiceOfItem(12)->ClassNum, 3);
    struct Named {
        const char *name;
        TGrayColor_SubMeth palette;
    } named[] = {{"iron", GCM_Iron},          {"Rainbow-HC", GCM_RainbowHC}, {"white hot", GCM_WhiteHot},
                 {"BLACK_HOT", GCM_BlackHot}, {"arctic", GCM_Arctic},        {"Lava", GCM_Lava}};
    for (const Named &n : named) {
        const auto item = PaletteItemByName(n.name);
        ASSERT_TRUE(item) << n.name;
        EXPECT_EQ(PaletteChoiceOfItem(*item)->Palette, n.palette) << n.name;
    }
    // "19" is rejected as a number outside the list, and "Ironbowl" because a name must match in
    // full, not only by its prefix.
    EXPECT_FALSE(PaletteItemByName("19"));
    EXPECT_FALSE(PaletteItemByName("Ironbowl"));
    EXPECT_FALSE(PaletteItemByName(""));
}

TEST(NamedPalettes, TheRampsTheirNamesPromise) {
    std::set<std::vector<int32_t>> tables;
    // The loop runs from GCM_Iron to GCM_Lava, so the six named palettes take consecutive enum
    // values. The scheme sets only Palette, and its table must still produce colours.
    for (int p = GCM_Iron; p <= GCM_Lava; ++p) {
        const auto palette = static_cast<TGrayColor_SubMeth>(p);
        TColorScheme scheme;
        scheme.Palette = palette;
        const TColorTable table = BuildColorTable(scheme);
        ASSERT_TRUE(table.Produces);
        for (int g = 0; g < 256; ++g)
            ASSERT_EQ(table.Words[g], NamedPaletteColor(palette, g)) << p << " " << g;
        tables.insert(std::vector<int32_t>(table.Words, table.Words + 256));
        // Grey values outside 0..255 take the colour of the nearest end.
        EXPECT_EQ(NamedPaletteColor(palette, -4), table.Words[0]);
        EXPECT_EQ(NamedPaletteColor(palette, 300), table.Words[255]);
    }
    // Six different tables means no two named palettes share a ramp.
    EXPECT_EQ(tables.size(), 6u);
    // White hot brightens and black hot darkens step by step; the hot ends of Iron and
    // Lava are bright and their cold ends dark.
    for (int g = 1; g < 256; ++g) {
        // Luma must rise strictly at every step for white hot and fall strictly for black hot.
        EXPECT_GT(Luma(NamedPaletteColor(GCM_WhiteHot, g)), Luma(NamedPaletteColor(GCM_WhiteHot, g - 1)));
        EXPECT_LT(Luma(NamedPaletteColor(GCM_BlackHot, g)), Luma(NamedPaletteColor(GCM_BlackHot, g - 1)));
    }
    // Iron starts at black (0) and ends at white (0xFFFFFF).
    EXPECT_EQ(NamedPaletteColor(GCM_Iron, 0), 0);
    EXPECT_EQ(NamedPaletteColor(GCM_Iron, 255), 0xFFFFFF);
    EXPECT_GT(Luma(NamedPaletteColor(GCM_Lava, 255)), 200.0);
    EXPECT_LT(Luma(NamedPaletteColor(GCM_Arctic, 0)), Luma(NamedPaletteColor(GCM_Arctic, 255)));
    // NamedPaletteColor gives 0 for a classic palette.
    EXPECT_EQ(NamedPaletteColor(GCM_Gray, 10), 0);  // not a named palette
}

// A picture in each named palette: every pixel of the bitmap has the colour the
// legend draws for its grey value.
TEST(NamedPalettes, PictureColoursAreTheLegendsColours) {
    // The 32 x 24 grid runs from 15 to 57.5 °C, past both limits of 20 and 50, so the clamped ends
    // are coloured too.
    TTemperatureRows rows(24, std::vector<double>(32));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            rows[y][x] = 15.0 + x + 0.5 * y;
    for (int p = GCM_Iron; p <= GCM_Lava; ++p) {
        TMLX90640 object;
        // Fixed limits keep the grey values the same from frame to frame.
        object.SetTemperature_UpLowAuto(false);
        object.SetTemperature_LowerLimit(20.0);
        object.SetTemperature_UpperLimit(50.0);
        object.SetTempToColorConverMeth(CM_GrayColor);
        object.SetGrayColor_SubMeth(static_cast<TGrayColor_SubMeth>(p));
        object.LoadDatasFromTemperatures(rows, "ramp");
        const auto frame = object.GetPublished();
        ASSERT_TRUE(frame);
        // The 512 x 384 picture is sampled every 17 rows and 13 columns. Each pixel's grey is
        // rounded to the nearest integer and clamped, then compared with the palette word for that
        // grey.
        for (int y = 0; y < 384; y += 17)
            for (int x = 0; x < 512; x += 13) {
                const int g = int(std::nearbyint(frame->Picture.Gray(x, y)));
                ASSERT_EQ(frame->BmpPic.Pixel(x, y),
                          GrayToPseColor(static_cast<TGrayColor_SubMeth>(p), std::clamp(g, 0, 255)))
                    << p << " at " << x << "," << y;
            }
    }
}

// Out-of-range colours: the pixels at or beyond either limit take them in the picture
// and in the table the legend draws; off again, the palette's ends return.
TEST(RangeInputs, OutOfRangeColoursMarkBothEnds) {
    TTemperatureRows rows(24, std::vector<double>(32));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            rows[y][x] = 15.0 + x;  // 15 .. 46 °C
    TMLX90640 object;
    object.SetTemperature_UpLowAuto(false);
    object.SetTemperature_LowerLimit(20.0);
    object.SetTemperature_UpperLimit(40.0);
    object.SetTempToColorConverMeth(CM_GrayColor);
    object.SetGrayColor_SubMeth(GCM_Iron);
    TOutOfRangeColours colours;
    colours.On = true;
    colours.Below = 0x00FF0000;
    colours.Above = 0x00FF00FF;
    SetOutOfRangeColours(object, colours);
    EXPECT_TRUE(GetOutOfRangeColours(object).On);
    object.LoadDatasFromTemperatures(rows, "ramp");
    auto frame = object.GetPublished();
    ASSERT_TRUE(frame);
    // Out-of-range colours replace only the table's two end words, so a middle word such as 128
    // stays Iron's.
    EXPECT_EQ(frame->Picture.Colors.Words[0], colours.Below);
    EXPECT_EQ(frame->Picture.Colors.Words[255], colours.Above);
    EXPECT_EQ(frame->Picture.Colors.Words[128], NamedPaletteColor(GCM_Iron, 128));
    int below = 0, above = 0;
    // Pixels within 0.1 of either limit are checked neither way.
    for (int y = 0; y < 384; y += 8)
        for (int x = 0; x < 512; x += 4) {
            const double t = frame->Picture.Temperature(x, y);
            const int32_t c = frame->BmpPic.Pixel(x, y);
            if (t < 20.0) {
                EXPECT_EQ(c, colours.Below) << x << "," << y;
                ++below;
            } else if (t > 40.0) {
                EXPECT_EQ(c, colours.Above) << x << "," << y;
                ++above;
            } else if (t > 20.1 && t < 39.9) {
                EXPECT_NE(c, colours.Below);
                EXPECT_NE(c, colours.Above);
            }
        }
    // More than 100 samples on each side make sure both colours really appeared.
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
    // The sensor grid is coloured alike.
    EXPECT_EQ(frame->Pixs_Origin[0][0].Color, colours.Below);
    EXPECT_EQ(frame->Pixs_Origin[31][0].Color, colours.Above);

    // Once switched off, pixel x 0 (15 °C) and pixel x 511 (about 46 °C) clamp to greys 0 and 255
    // and take Iron's ends again.
    colours.On = false;
    SetOutOfRangeColours(object, colours);
    object.LoadDatasFromTemperatures(rows, "ramp");
    frame = object.GetPublished();
    EXPECT_EQ(frame->BmpPic.Pixel(0, 0), NamedPaletteColor(GCM_Iron, 0));
    EXPECT_EQ(frame->BmpPic.Pixel(511, 0), NamedPaletteColor(GCM_Iron, 255));
}

}  // namespace
