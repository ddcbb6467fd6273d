#include "compose/ScaledPicture.h"

#include "compose/SmoothScale.h"

TScaledPicture::TScaledPicture(const QImage &falseColours, const TPictureScene &scene, QSize size,
                               qreal ratio)
    : fGrid(falseColours), fOver(scene), fSize(size), fRatio(ratio) {
    if (fGrid.isNull())
        return;
    // Opaque, as the window's pixels it may be drawn into.
    if (fGrid.format() != QImage::Format_RGB32)
        fGrid = fGrid.convertToFormat(QImage::Format_RGB32);
    // The camera and the isotherm go into the false colours at their own grid (into a
    // copy: the caller's picture stays as it is); they read the frame's values, which
    // are not kept.
    if (scene.Visible.Drawn() || scene.Isotherm) {
        TPictureScene under;
        under.Visible = scene.Visible;
        under.Isotherm = scene.Isotherm;
        ComposeOverlays(fGrid, fGrid, under);
    }
    fOver.Visible = TVisibleLayer{};
    fOver.Isotherm.reset();
}

bool TScaledPicture::DrawInto(QImage &target) const {
    const QImage::Format format = target.format();
    if (IsNull() || target.size() != fSize || !target.isDetached() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return false;
    ScaleSmoothInto(fGrid, target);  // in place: opaque pixels into either format
    target.setDevicePixelRatio(fRatio);
    ComposeOverlays(target, target, fOver);
    return true;
}

QImage TScaledPicture::Image() const {
    QImage image(fSize, QImage::Format_RGB32);
    if (!DrawInto(image))
        return QImage();
    return image;
}
