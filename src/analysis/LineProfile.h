#pragma once
// The temperature profile of a line region: the picture's temperatures read at each
// pixel the line covers (Bresenham, from A to B), with each pixel's distance from A,
// and its CSV form (dot decimals whatever the locale).

#include "analysis/Region.h"
#include "pipeline/PictureGrid.h"

#include <ostream>
#include <vector>

struct TProfilePoint {
    double Distance = 0.0;     // from the line's start, in picture pixels
    int X = 0, Y = 0;          // the picture pixel
    double Temperature = 0.0;  // NaN where the picture has no number
};

// The line's profile over `picture`, the pixels inside it in order from A to B;
// empty for a region that is not a line, or a picture without temperatures.
std::vector<TProfilePoint> LineProfile(const TPictureValues &picture, const TRegion &line);

// "distance_px,x,y,temperature" and one line per point, temperatures with two
// decimals (a missing one as an empty field), lines ending with "\n".
void WriteProfileCsv(std::ostream &out, const std::vector<TProfilePoint> &profile);
