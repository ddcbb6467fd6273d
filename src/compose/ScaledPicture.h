#pragma once
// A picture composed for a view larger than its grid: the false colours with what goes
// under the marks (the visible camera, the isotherm) at their own grid, and the
// markers, regions, alarm frame and no-signal plate drawn over it, sharp, once it is
// scaled to the view's size (addressed in picture pixels, `Ratio()` device pixels
// each). The scaling waits until the picture is drawn: a view that paints it scales it
// straight into the window's own pixels, so no picture of the view's size is made and
// then copied there 64 times a second; whoever wants the picture as an image asks for
// one.

#include "compose/PictureComposer.h"

#include <QImage>
#include <QSize>

class TScaledPicture {
public:
    // `falseColours` and `scene` as ComposeOverlays takes them; `size` in device pixels.
    TScaledPicture(const QImage &falseColours, const TPictureScene &scene, QSize size, qreal ratio);

    QSize Size() const { return fSize; }
    qreal Ratio() const { return fRatio; }
    bool IsNull() const { return fGrid.isNull() || fSize.isEmpty(); }

    // Scaled (see SmoothScale.h) and drawn over into `target`, which must be Size() and
    // 32-bit: RGB32, or premultiplied ARGB (the pixels written are opaque). Its device
    // pixel ratio becomes Ratio(). False, with nothing written, for any other image.
    bool DrawInto(QImage &target) const;
    // As a new image (RGB32).
    QImage Image() const;

private:
    QImage fGrid;         // the false colours with the layers under the marks
    TPictureScene fOver;  // the rest, drawn at the view's size (no pointers into a frame)
    QSize fSize;
    qreal fRatio = 1.0;
};
