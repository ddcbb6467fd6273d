#pragma once
// The palettes thermographers know by name (Iron, Rainbow high contrast, White hot,
// Black hot, Arctic, Lava) as 256-entry colour tables, and the names of every item of
// the window's palette list: the thirteen classic items (0..12) followed by these six
// (13..18), so a palette can be chosen by name on a command line and named in a file.

#include "pipeline/PixelTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The named palettes follow GrayToPseColor's ten as values 10..15 of the palette
// enumeration.
constexpr TGrayColor_SubMeth GCM_Iron = static_cast<TGrayColor_SubMeth>(10);
constexpr TGrayColor_SubMeth GCM_RainbowHC = static_cast<TGrayColor_SubMeth>(11);
constexpr TGrayColor_SubMeth GCM_WhiteHot = static_cast<TGrayColor_SubMeth>(12);
constexpr TGrayColor_SubMeth GCM_BlackHot = static_cast<TGrayColor_SubMeth>(13);
constexpr TGrayColor_SubMeth GCM_Arctic = static_cast<TGrayColor_SubMeth>(14);
constexpr TGrayColor_SubMeth GCM_Lava = static_cast<TGrayColor_SubMeth>(15);

// Colour word (0x00BBGGRR) of grey value g (0..255, outside taken as the nearest end)
// in one of the named palettes (GCM_Iron .. GCM_Lava); 0 for any other palette.
int32_t NamedPaletteColor(TGrayColor_SubMeth palette, int32_t grayValue);
bool IsNamedPalette(TGrayColor_SubMeth palette);

// The palette list: 0..9 GrayToPseColor's palettes 0..9, 10..12 the continuous
// colouring's variants 1..3, 13..18 the named palettes.
constexpr int kPaletteItems = 19;

// What choosing an item sets on the sensor image object.
struct TPaletteChoice {
    TTempToColorConverMeth Method = CM_GrayColor;
    TGrayColor_SubMeth Palette = GCM_Gray;  // for CM_GrayColor
    int32_t ClassNum = 1;                   // for CM_ContinuColor
};
// Nothing for an item outside 0 .. kPaletteItems - 1.
std::optional<TPaletteChoice> PaletteChoiceOfItem(int item);
// The item that shows `palette` (CM_GrayColor) or the variant `classNum`
// (CM_ContinuColor); -1 for a method without colours.
int PaletteItemOf(TTempToColorConverMeth method, TGrayColor_SubMeth palette, int32_t classNum);

// English name of an item: "Pseudo1" .. "Gray", "HSI", "HSI_2", "HSI_3", "Iron",
// "Rainbow HC", "White hot", "Black hot", "Arctic", "Lava"; "" outside the list.
const char *PaletteItemName(int item);
// The item named `name` (case, spaces, '-' and '_' ignored: "white-hot", "WhiteHot",
// "rainbowhc"), or an item number "0".."18"; nothing otherwise.
std::optional<int> PaletteItemByName(std::string_view name);
