#include "replay/ReplaySession.h"

#include "pipeline/PipelineBuffers.h"

#include <algorithm>

void ApplyDisplayOptions(const TReplayOptions &o, TMLX90640 &object) {
    static constexpr TInterMethod kInter[] = {IM_Poly1, IM_Poly2, IM_Poly3};
    object.SetPixsType(o.image ? PXT_Image : PXT_Temp);
    object.SetMirror_LR(o.mirror);
    object.SetEmissivity(o.emissivity);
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
    // The window's palette list: items 0..9 are the palettes, 10..12 the three
    // variants of the continuous colouring.
    if (o.palette >= 0 && o.palette <= 9) {
        object.SetTempToColorConverMeth(CM_GrayColor);
        object.SetGrayColor_SubMeth(static_cast<TGrayColor_SubMeth>(o.palette));
    } else if (o.palette >= 10 && o.palette <= 12) {
        object.SetTempToColorConverMeth(CM_ContinuColor);
        object.SetGrayColor_SubMeth(GCM_Pseudo2);
        GrayToContinuColor_ClassNum.store(o.palette - 9);
    }
}
