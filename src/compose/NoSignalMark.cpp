/*
 * Marks a picture as no longer live. The picture and the surface drawn over it are turned grey in
 * place. Then a centred, rounded dark plate holding the title, and optionally the last frame's
 * time, is painted on the surface. Font and plate sizes follow the picture's height.
 */
#include "compose/NoSignalMark.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Grey from the colour's luminance, at `keep`/256 of its brightness plus `lift`;
// alpha (premultiplied or not) stays, so a clear layer stays clear.
void Grey(QImage &image, int keep, int lift) {
    if (image.isNull())
        return;
    // Other formats are converted so that every scan line can be read as 32-bit QRgb.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (a == 0)
                continue;
            // The weights sum to 256, so the shift gives a weighted average; opaque white stays
            // 255.
            const int luma = (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8;
            // In premultiplied pixels the lift is scaled by alpha, and the value is capped at
            // alpha to stay valid. For opaque white with keep 128 and lift 24, the result is
            // 127+24 = 151.
            int v = (luma * keep >> 8) + (premultiplied ? lift * a / 255 : lift);
            v = std::min(v, premultiplied ? a : 255);
            line[x] = qRgba(v, v, v, a);
        }
    }
}

}  // namespace

void PaintNoSignalMark(QImage &picture, QImage &surface, const QString &title, const QString &lastFrame) {
    if (picture.isNull())
        return;
    Grey(picture, 128, 24);
    // When the surface is the picture itself, greying it again would dim it twice.
    if (&surface != &picture)
        Grey(surface, 160, 0);

    // The plate: centred, as wide as its text, on a dark rounded ground.
    const QSizeF size = picture.deviceIndependentSize();
    QFont big;
    big.setBold(true);
    big.setPixelSize(std::max(10, int(size.height() / 12)));
    QFont small;
    small.setPixelSize(std::max(8, int(size.height() / 20)));
    const QFontMetricsF bigMetrics(big);
    const QFontMetricsF smallMetrics(small);
    const qreal pad = big.pixelSize() * 0.5;
    qreal width = bigMetrics.horizontalAdvance(title);
    qreal height = bigMetrics.height();
    if (!lastFrame.isEmpty()) {
        width = std::max(width, smallMetrics.horizontalAdvance(lastFrame));
        height += smallMetrics.height();
    }
    // The plate is capped at the picture's width. Its height is the lines plus half a pad above
    // and half a pad below.
    const QSizeF sizeOfPlate(std::min(width + 2 * pad, size.width()), height + pad);
    const QRectF plate(
        QPointF((size.width() - sizeOfPlate.width()) / 2, (size.height() - sizeOfPlate.height()) / 2),
        sizeOfPlate);

    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.setBrush(QColor(0, 0, 0, 200));
    // The half-pixel inset keeps the antialiased 1-pixel rim inside the plate.
    p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), pad / 2, pad / 2);
    p.setPen(Qt::white);
    p.setFont(big);
    // The title starts half a pad below the plate's top, and the second line follows directly
    // under it.
    QRectF line(plate.left(), plate.top() + pad / 2, plate.width(), bigMetrics.height());
    p.drawText(line, Qt::AlignCenter, title);
    if (!lastFrame.isEmpty()) {
        p.setFont(small);
        p.drawText(QRectF(plate.left(), line.bottom(), plate.width(), smallMetrics.height()), Qt::AlignCenter,
                   lastFrame);
    }
}
