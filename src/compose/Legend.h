#pragma once
// The colour legend beside the picture: a bar of the palette the frame was coloured
// with, hottest at the top, and its temperature labels from the upper limit down to
// the lower. The window's legend control, the video's legend strip and the monitoring
// service's picture all draw it here.

#include "pipeline/ColorMap.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>

// The bar at `ratio` device pixels per pixel, `width` x `height` pixels: row r of the
// H rows it has at that resolution has grey 255 - round_half_even(r / (H - 1) * 255)
// (a bar one row high is all the hottest colour); black when the table produces no
// colours. 24-bit, its device pixel ratio set.
QImage LegendBar(const TColorTable &table, int width, int height, qreal ratio = 1.0);

// Where the legend goes in a picture and how its labels look.
struct TLegendStyle {
    QRect Bar;           // the bar (labels are spread over its height)
    int LabelsLeft = 0;  // the labels' left edge; they may run to the image's right edge
    QFont Font;
    QColor Text{0, 0, 0};
    bool Frame = false;  // a grey line around the bar
    bool Ticks = false;  // a short mark beside the bar at each label
    QString Unit;        // a line at the image's bottom under the labels (empty: none)
};

// The bar and the labels (the first at the bar's top, the last at its bottom, each
// centred on its height and kept inside the image) drawn into `image`.
void PaintLegend(QImage &image, const TLegendStyle &style, const TColorTable &table,
                 const QStringList &labels);
