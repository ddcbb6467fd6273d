/*
 * Builds the six named palettes as 256-entry colour-word tables, interpolating linearly between
 * fixed stops, and maps between palette-list items, the method/palette/class choice each item
 * sets, and item names. The tables are built together on the first lookup and indexed by the
 * clamped grey value. PaletteChoiceOfItem and PaletteItemOf translate items 0..18 to choices and
 * back. PaletteItemByName takes either an item number or a name compared after folding.
 */
#include "pipeline/NamedPalettes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// A colour at position At of the grey range; a ramp's stops must rise in At, starting at 0 and
// ending at 1.
struct TStop {
    double At;  // 0 .. 1
    int R, G, B;
};

// Colours between the stops, linear in each component.
template <size_t N>
std::array<int32_t, 256> Ramp(const TStop (&stops)[N]) {
    std::array<int32_t, 256> words{};
    for (int g = 0; g < 256; ++g) {
        const double x = g / 255.0;
        size_t k = 0;
        // k stops at N - 2 so stops[k + 1] always exists. Example: Iron at g = 51 (x = 0.2) passes
        // 0.15 but not 0.35, so k = 1 and f = 0.25, which gives R 60, G 0, B lround(127.5) = 128.
        while (k + 2 < N && x > stops[k + 1].At)
            ++k;
        const TStop &a = stops[k], &b = stops[k + 1];
        // A zero-width segment gives f = 0 instead of dividing by zero.
        const double f = b.At > a.At ? std::clamp((x - a.At) / (b.At - a.At), 0.0, 1.0) : 0.0;
        const auto mix = [f](int u, int v) { return int(std::lround(u + (v - u) * f)); };
        // Blue goes in the high byte and red in the low byte (0x00BBGGRR).
        words[size_t(g)] = mix(a.B, b.B) * 65536 + mix(a.G, b.G) * 256 + mix(a.R, b.R);
    }
    return words;
}

constexpr TStop kIron[] = {{0.00, 0, 0, 0},      {0.15, 30, 0, 120},  {0.35, 150, 0, 150},
                           {0.55, 225, 60, 20},  {0.75, 255, 150, 0}, {0.90, 255, 225, 60},
                           {1.00, 255, 255, 255}};
constexpr TStop kRainbowHC[] = {{0.0 / 7, 0, 0, 0},     {1.0 / 7, 0, 0, 255},    {2.0 / 7, 0, 255, 255},
                                {3.0 / 7, 0, 255, 0},   {4.0 / 7, 255, 255, 0},  {5.0 / 7, 255, 0, 0},
                                {6.0 / 7, 255, 0, 255}, {7.0 / 7, 255, 255, 255}};
constexpr TStop kWhiteHot[] = {{0.0, 0, 0, 0}, {1.0, 255, 255, 255}};
constexpr TStop kBlackHot[] = {{0.0, 255, 255, 255}, {1.0, 0, 0, 0}};
constexpr TStop kArctic[] = {{0.00, 0, 0, 40},      {0.30, 0, 40, 140},    {0.55, 40, 140, 220},
                             {0.75, 180, 230, 255}, {0.90, 255, 215, 110}, {1.00, 255, 255, 230}};
constexpr TStop kLava[] = {{0.00, 0, 0, 0},    {0.20, 25, 25, 60},  {0.45, 125, 0, 0},
                           {0.65, 230, 40, 0}, {0.82, 255, 150, 0}, {1.00, 255, 255, 160}};

const std::array<int32_t, 256> &TableOf(TGrayColor_SubMeth palette) {
    // These tables are built once, on the first call. Their order must follow GCM_Iron..GCM_Lava
    // (10..15), because the index is palette - 10. Callers must check IsNamedPalette first.
    static const std::array<std::array<int32_t, 256>, 6> kTables = {
        Ramp(kIron), Ramp(kRainbowHC), Ramp(kWhiteHot), Ramp(kBlackHot), Ramp(kArctic), Ramp(kLava)};
    return kTables[size_t(palette - GCM_Iron)];
}

// Entries 13..18 follow the same order as GCM_Iron..GCM_Lava.
constexpr const char *kItemNames[kPaletteItems] = {"Pseudo1",   "Pseudo2",   "Metal1", "Metal2", "Rainbow1",
                                                   "Rainbow2",  "Rainbow3",  "Veska",  "Toral",  "Gray",
                                                   "HSI",       "HSI_2",     "HSI_3",  "Iron",   "Rainbow HC",
                                                   "White hot", "Black hot", "Arctic", "Lava"};

// Spaces, '-' and '_' are dropped and letters lowercased, so "White hot" and "white-hot" both give
// "whitehot".
std::string Folded(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '_')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool IsNamedPalette(TGrayColor_SubMeth palette) {
    return palette >= GCM_Iron && palette <= GCM_Lava;
}

int32_t NamedPaletteColor(TGrayColor_SubMeth palette, int32_t grayValue) {
    if (!IsNamedPalette(palette))
        return 0;
    const int g = grayValue < 0 ? 0 : (grayValue > 255 ? 255 : grayValue);
    return TableOf(palette)[size_t(g)];
}

std::optional<TPaletteChoice> PaletteChoiceOfItem(int item) {
    TPaletteChoice c;
    if (item >= 0 && item <= 9) {
        c.Palette = static_cast<TGrayColor_SubMeth>(item);
    } else if (item >= 10 && item <= 12) {
        c.Method = CM_ContinuColor;
        // Items 10..12 give ClassNum 1..3; for example, item 11 gives 2.
        c.ClassNum = item - 9;
    } else if (item >= 13 && item < kPaletteItems) {
        // Example: item 15 gives value 12, GCM_WhiteHot.
        c.Palette = static_cast<TGrayColor_SubMeth>(GCM_Iron + (item - 13));
    } else {
        return std::nullopt;
    }
    return c;
}

int PaletteItemOf(TTempToColorConverMeth method, TGrayColor_SubMeth palette, int32_t classNum) {
    if (method == CM_ContinuColor)
        return classNum == 1 ? 10 : (classNum == 2 ? 11 : 12);
    if (method != CM_GrayColor)
        return -1;
    if (palette <= GCM_Gray)
        return int(palette);
    if (IsNamedPalette(palette))
        return 13 + int(palette - GCM_Iron);
    return -1;
}

const char *PaletteItemName(int item) {
    return item >= 0 && item < kPaletteItems ? kItemNames[item] : "";
}

std::optional<int> PaletteItemByName(std::string_view name) {
    int number = 0;
    // The whole text must parse as a number, so "13x" is matched as a name instead. A number
    // outside 0..18, such as "-1", gives nothing and is not tried as a name.
    const auto r = std::from_chars(name.data(), name.data() + name.size(), number);
    if (!name.empty() && r.ec == std::errc() && r.ptr == name.data() + name.size())
        return number >= 0 && number < kPaletteItems ? std::optional<int>(number) : std::nullopt;
    const std::string folded = Folded(name);
    // Text made only of spaces, '-' or '_' folds to "" and matches nothing.
    if (folded.empty())
        return std::nullopt;
    for (int i = 0; i < kPaletteItems; ++i)
        if (Folded(kItemNames[i]) == folded)
            return i;
    // These are extra spellings, tried after the list names.
    if (folded == "grey" || folded == "grayscale")
        return 9;
    if (folded == "ironbow")
        return 13;
    return std::nullopt;
}
