#pragma once
// Colour-range inputs a caller gives a sensor image object besides its display
// options, kept beside the object (its class stays as it is):
//
// - A range chooser: while the object's automatic range (Temperature_UpLowAuto) is
//   on, each frame's limits come from the chooser, given the frame's 32 x 24
//   temperatures, instead of the min/max rule. It runs on the thread that computes
//   frames, under the object's range lock; when it returns false (no finite
//   temperature) the rule decides.
// - Out-of-range colours: the pixels at or below the lower limit and at or above the
//   upper one (grey values 0 and 255) take their own colours instead of the palette's
//   ends, in the picture, the data grid and the legend alike. Costs nothing per pixel.
//
// Both take effect with the next frame; the object drops them when destroyed.

#include "pipeline/ColorMap.h"

#include <cstdint>
#include <functional>

class TMLX90640;

using TRangeChooser = std::function<bool(const double *temps, int count, double &lower, double &upper)>;

// Sets or (with an empty chooser) removes the object's chooser.
void SetRangeChooser(TMLX90640 &object, TRangeChooser chooser);

// Colours of the pixels outside the range (colour words 0x00BBGGRR), on or off.
struct TOutOfRangeColours {
    bool On = false;
    int32_t Below = 0x00FF0000;  // blue
    int32_t Above = 0x00FF00FF;  // magenta
};
void SetOutOfRangeColours(TMLX90640 &object, const TOutOfRangeColours &colours);
TOutOfRangeColours GetOutOfRangeColours(const TMLX90640 &object);

// The table's two ends in the out-of-range colours (when on and the table colours).
inline void MarkRangeEnds(TColorTable &table, const TOutOfRangeColours &colours) {
    if (!colours.On || !table.Produces)
        return;
    table.Words[0] = colours.Below;
    table.Words[255] = colours.Above;
}
