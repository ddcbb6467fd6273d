#include "compose/Legend.h"

#include "pipeline/SysFun.h"

#include <QPainter>

#include <algorithm>

QImage LegendBar(const TColorTable &table, int width, int height, qreal ratio) {
    ratio = std::max<qreal>(ratio, 1.0);
    const int w = std::max(qRound(width * ratio), 0);
    const int h = std::max(qRound(height * ratio), 0);
    // 32 bits a pixel, the format the pictures are painted in: drawn onto them as it
    // is, with no conversion by the painter.
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(ratio);
    int32_t color = 0;  // a converter that produces no colours keeps black
    for (int r = 0; r < h; ++r) {
        // Row 0 is grey 255 (hottest), the last row grey 0. A legend one row high
        // has no span to divide: its only row is the hottest.
        const double fraction = h > 1 ? double(r) / double(h - 1) : 0.0;
        const int32_t grey = 255 - static_cast<int32_t>(RoundHalfEven(fraction * 255.0));
        if (table.Produces)
            color = table.Words[std::clamp(grey, 0, 255)];
        QRgb *line = reinterpret_cast<QRgb *>(bitmap.scanLine(r));
        std::fill(line, line + w, qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    }
    return bitmap;
}

void PaintLegend(QImage &image, const TLegendStyle &style, const TColorTable &table,
                 const QStringList &labels) {
    if (image.isNull() || style.Bar.isEmpty())
        return;
    const QRect bar = style.Bar;
    QPainter p(&image);
    p.drawImage(bar.topLeft(), LegendBar(table, bar.width(), bar.height(), image.devicePixelRatio()));
    if (style.Frame) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(bar.adjusted(-1, -1, 0, 0));
    }
    p.setFont(style.Font);
    p.setPen(style.Text);
    const int imageHeight = qRound(image.deviceIndependentSize().height());
    const int imageWidth = qRound(image.deviceIndependentSize().width());
    const int lineHeight = p.fontMetrics().height();
    const qsizetype count = labels.size();
    for (qsizetype i = 0; i < count; ++i) {
        // From the bar's top (the first) to its bottom (the last), evenly.
        const int fromBottom = int(count - 1 - i);
        const int y =
            count > 1 ? bar.top() + bar.height() - (bar.height() * fromBottom) / int(count - 1) : bar.top();
        if (style.Ticks)
            p.fillRect(QRect(bar.right() + 2, std::min(y, bar.bottom()), 2, 1), style.Text);
        const int top = std::clamp(y - lineHeight / 2, 0, std::max(0, imageHeight - lineHeight));
        p.drawText(QRect(style.LabelsLeft, top, imageWidth - style.LabelsLeft, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    }
    if (!style.Unit.isEmpty())
        p.drawText(
            QRect(style.LabelsLeft, imageHeight - lineHeight, imageWidth - style.LabelsLeft, lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, style.Unit);
}
