#pragma once
// How a picture's pixels lie in memory: three bytes R, G, B, or four bytes B, G, R
// and 255 (Qt's 32-bit RGB on a little-endian machine), which the window's pictures
// use and fusion then works on in place, without converting them.

namespace fusion {

enum class TPixelLayout { Rgb24, Bgrx32 };

inline int BytesPerPixel(TPixelLayout layout) {
    return layout == TPixelLayout::Bgrx32 ? 4 : 3;
}

}  // namespace fusion
