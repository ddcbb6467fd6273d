#pragma once
// Fusing the thermal picture with a visible camera's picture already mapped onto the
// thermal picture's grid (MapVisibleToThermal): both in one layout (RGB24, or the
// four bytes B, G, R, 255 of a 32-bit RGB picture), width x height, rows packed. Fusion only reads the
// temperatures; it never changes one, and the thermal colours keep their meaning (a colour shown is the
// colour of that pixel's temperature, only mixed with the visible picture or darkened by an edge).

#include "fusion/PixelLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fusion {

enum class TFusionMode {
    Thermal,           // the thermal picture untouched
    Visible,           // the visible picture alone
    Blend,             // the thermal colours over the visible picture at an opacity
    PictureInPicture,  // one picture inset in the other
    Edges,             // the visible picture's edges drawn over the thermal colours
};

// Where Blend shows thermal colour: everywhere, only where the temperature is above
// the threshold, or only where it is below it (elsewhere the visible picture alone).
enum class TBlendMask { Everywhere, Above, Below };

struct TInset {
    int x = 0, y = 0;  // top left corner in the output, pixels
    int width = 0, height = 0;
};

struct TFusionSettings {
    TFusionMode mode = TFusionMode::Thermal;
    int opacityPercent = 50;  // Blend: 0 (visible alone) .. 100 (thermal alone)
    TBlendMask mask = TBlendMask::Everywhere;
    double threshold = 0;  // °C, for the mask
    bool thermalInset =
        true;      // PictureInPicture: the thermal picture inset in the visible one, or the reverse
    TInset inset;  // PictureInPicture: the inset's place (clipped to the output)
    int edgeStrengthPercent = 60;  // Edges: 0 (none) .. 100 (the strongest edges darken a colour by 3/4)
    int edgeLimit = 160;  // Edges: gradient (|Gx| + |Gy| of 3 x 3 Sobel) at which an edge is full; 1..2040
};

struct TFusionInput {
    const uint8_t *thermal = nullptr;      // the false-colour picture
    const uint8_t *visible = nullptr;      // the visible picture on the thermal grid; null: no camera
    const double *temperatures = nullptr;  // °C per output pixel (for the Blend mask); may be null
    int width = 0;
    int height = 0;
    TPixelLayout layout = TPixelLayout::Rgb24;  // of thermal, visible and the output alike
    // Bytes from one row of the thermal picture (and of the output) to the next: a
    // picture may sit in a wider image. 0: rows packed. The visible picture's rows
    // are always packed.
    int rowBytes = 0;
};

// The fusion of one picture at a time, with its scratch rows kept between calls.
class TFuser {
public:
    // Writes width x height pixels in the input's layout to out, with the thermal
    // picture's row length; out may be the thermal picture itself (fused in place) but
    // no other input. With no
    // visible picture every mode shows the thermal picture (the camera may be gone);
    // a Blend mask without temperatures colours everywhere. False with a message for
    // settings out of range or a missing thermal picture; out is then untouched.
    bool Fuse(const TFusionInput &in, const TFusionSettings &settings, uint8_t *out,
              std::string *error = nullptr);

private:
    void Blend(const TFusionInput &in, const TFusionSettings &s, uint8_t *out);
    void PictureInPicture(const TFusionInput &in, const TFusionSettings &s, uint8_t *out);
    void Edges(const TFusionInput &in, const TFusionSettings &s, uint8_t *out);

    std::vector<uint8_t> fGrey;           // the visible picture's luminance
    std::vector<uint32_t> fRow;           // one row, per byte: the blend mask or the darkening weight
    std::vector<int16_t> fSmooth, fDiff;  // Edges: one row's column sums for the Sobel operator
    std::vector<int> fColumns;            // PictureInPicture: the inner picture's column per inset column
    std::vector<uint8_t> fInner;          // PictureInPicture in place: the thermal picture before
};

}  // namespace fusion
