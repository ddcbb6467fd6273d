#pragma once
// The picture the service shows and sends: the frame's 512 x 384 false-colour
// picture with the region outlines and labels (name, and the region's own emissivity
// as the window shows it), and to its right the colour legend (the bar of the frame's
// colour range and its temperatures). Drawn by the picture composer (compose/) with
// real fonts, which needs a QGuiApplication (the service makes one on the offscreen
// platform); JPEG through libjpeg, in memory.

#include "analysis/Region.h"
#include "compose/OverlayPaint.h"
#include "compose/PictureComposer.h"
#include "pipeline/Bitmap24.h"

#include <QImage>

#include <string>
#include <vector>

struct TMLX90640Published;

constexpr int kLegendWidth = 80;

// The regions as the composer draws them for the service.
std::vector<TRegionMark> ServiceRegionMarks(const std::vector<TRegion> &regions);

// The picture with outlines and legend: (512 + kLegendWidth) x 384; as a 32-bit image
// and as the 24-bit bitmap the JPEG writers take. `visible`: the module's visible
// camera fused in (null or without an image: the thermal picture alone).
QImage ComposeThermalImage(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                           const TVisibleLayer *visible = nullptr);
TBitmap24 ComposeThermalPicture(const TMLX90640Published &frame, const std::vector<TRegion> &regions,
                                const TVisibleLayer *visible = nullptr);

// A baseline colour JPEG of the bitmap (quality 1..100). Empty when libjpeg fails
// or the bitmap is empty.
std::string EncodeJpeg(const TBitmap24 &bitmap, int quality = 85);
// The same bytes from a 32-bit image (ComposeThermalImage's) read as it is, without
// the bitmap copy; other formats are converted first.
std::string EncodeJpeg(const QImage &image, int quality = 85);

// The legend's labels: `count` temperatures from upper to lower, one decimal ("35.0").
std::vector<std::string> LegendLabels(double lower, double upper, int count);
