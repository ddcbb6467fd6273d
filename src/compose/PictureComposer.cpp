#include "compose/PictureComposer.h"

#include "pipeline/Bitmap24.h"

#include <QPainter>

#include <algorithm>

void PaintVisibleLayer(QImage &picture, const TVisibleLayer &layer) {
    if (picture.isNull() || !layer.Drawn())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (layer.Mode) {
    case TFusionMode::ThermalOnly: return;
    case TFusionMode::Blend:
        p.setOpacity(std::clamp(layer.Opacity, 0.0, 1.0));
        p.drawImage(QRectF(QPointF(0, 0), size), layer.Image);
        return;
    case TFusionMode::PictureInPicture: {
        const QRectF inset(layer.Inset.x() * size.width(), layer.Inset.y() * size.height(),
                           layer.Inset.width() * size.width(), layer.Inset.height() * size.height());
        p.drawImage(inset, layer.Image);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(inset.adjusted(0, 0, -1, -1));
        return;
    }
    }
}

void ComposeOverlays(QImage &picture, QImage &surface, const TPictureScene &scene) {
    if (picture.isNull())
        return;
    PaintVisibleLayer(picture, scene.Visible);
    if (scene.Isotherm && scene.Isotherm->Values)
        PaintIsothermOver(picture, *scene.Isotherm->Values, scene.Isotherm->Low, scene.Isotherm->High);
    if (scene.Targets) {
        const TTargetMarks &t = *scene.Targets;
        // A text's colour is read from what it is drawn on: the picture, or the layer
        // where the layer already covers it.
        if (&surface == &picture)
            PaintTargetMarks(surface, t.Crosses, t.Texts, t.Params);
        else
            PaintTargetMarks(surface, picture, t.Crosses, t.Texts, t.Params);
    }
    PaintRegionMarks(surface, scene.Regions);
    if (scene.AlarmFrame)
        PaintAlarmFrame(surface);
    if (scene.NoSignal)
        PaintNoSignalMark(picture, surface, scene.NoSignal->Title, scene.NoSignal->LastFrame);
}

QImage FalseColourPicture(const TBitmap24 &bitmap) {
    if (bitmap.Empty())
        return {};
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                  QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

QImage ClearLayer(const QImage &picture, qreal ratio) {
    QImage layer(qRound(picture.width() * ratio), qRound(picture.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    return layer;
}

QImage FlattenLayer(const QImage &picture, const QImage &layer) {
    QImage shown(layer.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(layer.devicePixelRatio());
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), layer.deviceIndependentSize()), picture);
    p.drawImage(QPointF(0, 0), layer);
    return shown;
}

QImage ComposePicture(const TBitmap24 &bitmap, const TPictureScene &scene, qreal ratio) {
    QImage picture = FalseColourPicture(bitmap);
    if (picture.isNull())
        return picture;
    if (ratio <= 1.0) {
        ComposeOverlays(picture, picture, scene);
        return picture;
    }
    QImage layer = ClearLayer(picture, ratio);
    ComposeOverlays(picture, layer, scene);
    return FlattenLayer(picture, layer);
}
