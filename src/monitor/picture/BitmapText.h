#pragma once
// Text and lines drawn straight into a 24-bit bitmap, with no graphics library: a
// built-in 5 x 7 pixel font of digits, capital letters (small ones are drawn as
// capitals), '-', '.', '_', ':' and the degree sign, scaled by whole numbers.
// Everything outside the bitmap is left out.

#include "pipeline/Bitmap24.h"

#include <cstdint>
#include <string>

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Advance of one character at scale 1 (the glyph and one column of space).
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Width in pixels of `text` (UTF-8; "°" is one character) at `scale`.
int TextWidth(const std::string &text, int scale);
// Draws `text` with its top-left corner at (x, y) in colour word `color` (0x00BBGGRR).
void DrawText(TBitmap24 &bitmap, int x, int y, const std::string &text, int32_t color, int scale = 1);
// The same over a one-pixel dark outline, readable on any picture.
void DrawOutlinedText(TBitmap24 &bitmap, int x, int y, const std::string &text, int32_t color, int scale = 1);

// A pixel, clipped to the bitmap.
void PutPixel(TBitmap24 &bitmap, int x, int y, int32_t color);
// The outline of the rectangle with corners (x0, y0) and (x1, y1), both included.
void DrawRectangle(TBitmap24 &bitmap, int x0, int y0, int x1, int y1, int32_t color);
