#pragma once
// The window's regions as the picture composer draws them: each region in its slot
// with its number and surface, its maximum once measured, the selected one in yellow.

#include "compose/OverlayPaint.h"

#include <vector>

class TAnalysis;

// Every region of `analysis`, slot by slot, with its label (RegionLabelText) and, once
// measured, its maximum as "0.0" (with "℃" when `absolute`).
std::vector<TRegionMark> RegionMarks(const TAnalysis &analysis, bool absolute);

// The regions drawn into `picture` (PaintRegionMarks of RegionMarks).
void PaintRegions(QImage &picture, const TAnalysis &analysis, bool absolute);
