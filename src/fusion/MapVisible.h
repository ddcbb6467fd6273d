#pragma once
// A visible camera's frame resampled onto the thermal picture's grid through an
// alignment (see Alignment.h for the coordinates), once per camera frame.

#include "fusion/Alignment.h"
#include "fusion/PixelLayout.h"

namespace fusion {

// Maps a visible RGB24 picture (width x height, rowBytes per row) onto the thermal
// picture's pixel grid at outWidth x outHeight (the output's pixel (i, j) lies at
// sensor coordinates ((i + 0.5) * 32 / outWidth, (j + 0.5) * 24 / outHeight)),
// bilinearly, in the output layout `layout` (rows packed). Output pixels the visible
// picture does not cover are black, and 0 in `covered` (outWidth * outHeight bytes,
// 255 where covered) when it is given. A frame whose size differs from the
// alignment's is scaled to it first.
void MapVisibleToThermal(const unsigned char *rgb, int width, int height, int rowBytes, const TAlignment &a,
                         unsigned char *out, int outWidth, int outHeight, unsigned char *covered = nullptr,
                         TPixelLayout layout = TPixelLayout::Rgb24);

}  // namespace fusion
