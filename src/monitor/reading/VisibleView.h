#pragma once
// A module's visible camera as its picture shows it: the fusion and the alignment the
// configuration gives, turned into the composer's visible layer.

#include "compose/PictureComposer.h"
#include "monitor/config/MonitorConfig.h"

// The layer for `module` without an image yet (the newest camera frame goes into
// Image). A scale of 0 stretches each frame over the whole field.
TVisibleLayer ModuleVisibleLayer(const TModuleConfig &module);

// The alignment for a frame of width x height: the configured one made for that size,
// or the whole field when no scale is configured. Rotation in degrees becomes quarter
// turns and a fine angle within -45..45.
fusion::TAlignment ModuleAlignment(const TModuleConfig &module, int width, int height);
