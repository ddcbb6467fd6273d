#pragma once
// The analysis drawn into the displayed picture, the way the target markers are: the
// isotherm's pixels in one highlight colour (before the markers), then the regions -
// outline, label and the maximum at its hottest point - and, while an alarm is
// raised, a red frame around the picture. Whoever owns the regions says what each
// shows (TRegionMark); the drawing is the same for the window, the video and the
// monitoring service.

#include "analysis/Region.h"
#include "compose/Labels.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

struct TPictureValues;

// The isotherm's highlight colour and the alarm frame's colour and width.
inline const QColor kIsothermColor{0, 255, 255};
inline const QColor kAlarmFrameColor{255, 0, 0};
constexpr int kAlarmFrameWidth = 4;
// A region's outline colour, and the selected region's (labels are white, Labels.h).
inline const QColor kRegionColor{255, 255, 255};
inline const QColor kSelectedRegionColor{255, 255, 0};

// One region as drawn: its shape, the label at its corner (number or name, with the
// surface's own emissivity when it has one), and once measured its maximum and where
// it lies.
struct TRegionMark {
    TRegion Shape;
    QString Label;
    QColor Color = kRegionColor;
    QString MaxText;  // empty: not measured
    TRegionPoint MaxAt;
    bool Handles = false;  // the region is being edited: its handles are drawn
    bool Alarm = false;    // the alarm watches this region and is up: its labels in red
};

// The pixels of `values` inside [low, high] in the highlight colour; nothing when the
// picture's size is not that of the values. The picture becomes 32-bit RGB.
void PaintIsothermOver(QImage &picture, const TPictureValues &values, double low, double high);

// Each region's outline (and handles), and the cross at its hottest pixel.
void PaintRegionShapes(QImage &picture, const std::vector<TRegionMark> &regions);
// Each region's labels - its number and its maximum ("0.0", with the unit as the
// caller formatted it) beside its hottest pixel (a spot's beside it) - and the marks
// they keep clear of (the crosses, spots and handles).
void AppendRegionLabels(const std::vector<TRegionMark> &regions, std::vector<TPictureLabel> &labels,
                        std::vector<QRect> &markers);
// Shapes and labels, the labels placed among themselves.
void PaintRegionMarks(QImage &picture, const std::vector<TRegionMark> &regions);

void PaintAlarmFrame(QImage &picture);

// " (ε 0.95, Tr 25.0 ℃)": the surface a region was given, empty when it has none of
// its own (`languageNum` 0: Chinese).
QString RegionSurfaceSuffix(const TRegion &region, int32_t languageNum);
