#pragma once
// The picture the service shows and sends: the frame's 512 x 384 false-colour
// picture with the region outlines and names, and to its right the colour legend
// (the bar of the frame's colour range and its temperatures). Drawn into a 24-bit
// bitmap; JPEG through libjpeg, in memory.

#include "analysis/Region.h"
#include "pipeline/Bitmap24.h"

#include <string>
#include <vector>

struct TMLX90640Published;

constexpr int kLegendWidth = 80;

// The picture with outlines and legend: (512 + kLegendWidth) x 384.
TBitmap24 ComposeThermalPicture(const TMLX90640Published &frame, const std::vector<TRegion> &regions);

// A baseline colour JPEG of the bitmap (quality 1..100). Empty when libjpeg fails
// or the bitmap is empty.
std::string EncodeJpeg(const TBitmap24 &bitmap, int quality = 85);

// The legend's labels: `count` temperatures from upper to lower, one decimal ("35.0").
std::vector<std::string> LegendLabels(double lower, double upper, int count);
