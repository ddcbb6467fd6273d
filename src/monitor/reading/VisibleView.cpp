/*
 * Turns a module's configuration into the composer's visible layer: the fusion word picks the
 * mode, the amount becomes whole percent, and ModuleAlignment makes the configured scale, offsets,
 * mirror and rotation into an alignment for one frame size.
 */
#include "monitor/reading/VisibleView.h"

#include <cmath>

TVisibleLayer ModuleVisibleLayer(const TModuleConfig &module) {
    TVisibleLayer layer;
    if (module.Fusion == "visible")
        layer.Mode = TFusionMode::Visible;
    else if (module.Fusion == "blend")
        layer.Mode = TFusionMode::Blend;
    else if (module.Fusion == "pip")
        layer.Mode = TFusionMode::PictureInPicture;
    else if (module.Fusion == "edges")
        layer.Mode = TFusionMode::Edges;
    else
        layer.Mode = TFusionMode::Thermal;
    // A fraction rounded to whole percent: 0.35 gives 35.
    layer.AmountPercent = static_cast<int>(std::lround(module.FusionAmount * 100.0));
    layer.Alignment = ModuleAlignment(module, 640, 480);
    return layer;
}

fusion::TAlignment ModuleAlignment(const TModuleConfig &module, int width, int height) {
    if (width < 1 || height < 1 || module.AlignScale <= 0.0)
        return fusion::FitWholeField(std::max(1, width), std::max(1, height));
    fusion::TAlignment a;
    a.scale = module.AlignScale;
    a.offsetX = module.AlignOffsetX;
    a.offsetY = module.AlignOffsetY;
    a.mirror = module.AlignMirror;
    a.visibleWidth = width;
    a.visibleHeight = height;
    double degrees = std::fmod(module.AlignRotation, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    // Rounding to the nearest quarter leaves a fine angle within -45..45: 300 degrees gives 3
    // quarters and 30; 350 gives 4 quarters, kept as 0, and -10.
    const int quarters = static_cast<int>(std::lround(degrees / 90.0));
    a.quarterTurns = quarters % 4;
    a.fineDegrees = degrees - 90.0 * quarters;  // within -45..45
    return a;
}
