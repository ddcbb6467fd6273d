/*
 * Copies the replay options into the sensor image object's settings, one setter for each, with two
 * translations: the interpolation numbers are clamped into the table of methods and the palette
 * item becomes a conversion method. With --range histogram it also installs a range chooser that
 * asks a histogram for the limits frame by frame.
 */
#include "replay/ReplaySession.h"

#include "analysis/ColourRange.h"
#include "pipeline/NamedPalettes.h"
#include "pipeline/PipelineBuffers.h"
#include "pipeline/RangeInputs.h"

#include <algorithm>
#include <memory>

void ApplyDisplayOptions(const TReplayOptions &o, TMLX90640 &object) {
    static constexpr TInterMethod kInter[] = {IM_Poly1, IM_Poly2, IM_Poly3};
    object.SetPixsType(o.image ? PXT_Image : PXT_Temp);
    object.SetMirror_LR(o.mirror);
    object.SetEmissivity(o.emissivity);
    // Clamping keeps the index inside kInter: 5 becomes 2 (IM_Poly3) and -1 becomes 0.
    object.SetInterMethodFirst(kInter[std::clamp(o.interpFirst, 0, 2)]);
    object.SetInterMethodSecond(kInter[std::clamp(o.interpSecond, 0, 2)]);
    object.SetFilter(o.filter);
    object.SetFilterMethod(o.filterMethod);
    object.SetFilterPixsCount(o.filterPixsCount);
    object.SetGaussSigma(o.gaussSigma);
    object.SetTemperatureStep(false);
    object.SetTemperature_UpLowAuto(o.autoRange);
    object.SetTemperature_LowerLimit(o.lowerLimit);
    object.SetTemperature_UpperLimit(o.upperLimit);
    object.SetBrokenPixsCorr(o.correction);
    object.SetSlugg(o.slugg);
    object.SetContinuColor_K(CCK_1_0);
    // The window's palette list: items 0..9 and 13..18 are palettes, 10..12 the three
    // variants of the continuous colouring.
    if (const auto choice = PaletteChoiceOfItem(o.palette)) {
        object.SetTempToColorConverMeth(choice->Method);
        if (choice->Method == CM_GrayColor) {
            object.SetGrayColor_SubMeth(choice->Palette);
        } else {
            object.SetGrayColor_SubMeth(GCM_Pseudo2);
            // This is a global store, not a setter on the object, so it holds for the whole
            // process.
            GrayToContinuColor_ClassNum.store(choice->ClassNum);
        }
    }
    if (o.histogramRange) {
        // The shared pointer lets every copy of the lambda use one histogram, which keeps its
        // state from frame to frame.
        auto range = std::make_shared<THistogramRange>();
        range->SetClipShare(o.clipShare);
        SetRangeChooser(object, [range](const double *temps, int count, double &lower, double &upper) {
            const auto r = range->Update(temps, size_t(count));
            // Without a result, lower and upper are left untouched and false is returned.
            if (!r)
                return false;
            lower = r->Lower;
            upper = r->Upper;
            return true;
        });
    }
}
