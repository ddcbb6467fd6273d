/*
 * Keeps a colour bar image and a list of labels, and paints the image stretched into a fixed-width
 * strip at the left with the labels spaced evenly down its height to the right. SetLegend compares
 * the new bar and labels with the stored ones and repaints nothing, only the text strip, or
 * everything. BarRect is shared by painting and by SetLegend's partial repaint, so both agree on
 * where the bar ends.
 */
#include "ui/bigview/BigLegend.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kBarWidth = 24;
constexpr int kGap = 6;

}  // namespace

TBigLegend::TBigLegend(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_BigViewLegend"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void TBigLegend::SetLegend(const QImage &bar, const QStringList &labels) {
    // Equal cache keys mean the same unchanged image data, so an identical legend costs no
    // repaint.
    if (labels == fLabels && bar.cacheKey() == fBar.cacheKey())
        return;
    const bool barChanged = bar.cacheKey() != fBar.cacheKey();
    fBar = bar;
    fLabels = labels;
    if (barChanged)
        update();
    else  // the texts only
        update(QRect(BarRect().right() + 1, 0, width(), height()));
}

QRect TBigLegend::BarRect() const {
    // Half a line of text above and below, so the end labels stand by the bar's ends.
    const int half = fontMetrics().height() / 2;
    return QRect(0, half, kBarWidth, std::max(height() - 2 * half, 0));
}

QSize TBigLegend::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // Wide enough for the bar, the gap and a label such as "-000.0"; the height is only a hint,
    // since the vertical size policy lets the control grow.
    return QSize(kBarWidth + kGap + fm.horizontalAdvance(QStringLiteral("-000.0")) + 4, 240);
}

void TBigLegend::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect bar = BarRect();
    if (!fBar.isNull() && !bar.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bar, fBar);
    }
    const int n = int(fLabels.size());
    const QFontMetrics fm = fontMetrics();
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < n; ++i) {
        // Labels go from the bar's top to its bottom row: with 11 labels and a bar 201 pixels
        // high, label 5 sits 200 * 5 / 10 = 100 pixels down. The 64-bit product cannot overflow; a
        // single label sits at the top.
        const int y = n > 1 ? bar.top() + int(int64_t(bar.height() - 1) * i / (n - 1)) : bar.top();
        const QRect text(bar.right() + 1 + kGap, y - fm.height() / 2, width() - bar.right() - kGap,
                         fm.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fLabels[i]);
    }
}
