/*
 * Paints a stored per-pixel noise map as a grid of square cells, outlines listed pixels in colour
 * and draws a graded colour bar with ticks beside it. SetMap copies the data in and asks for a
 * repaint; paintEvent redraws everything from those copies, and until SetMap is first called every
 * cell stays dark grey.
 */
#include "ui/analysis/NoiseMapView.h"

#include "analysis/AxisTicks.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

TNoiseMapView::TNoiseMapView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_NoiseMap"));
    setMinimumSize(32 * 6 + kBarWidth, 24 * 6 + 18);
}

void TNoiseMapView::SetMap(const std::array<double, 768> &noiseMk, double medianMk,
                           const std::vector<int> &noisy, const std::vector<int> &stuck, bool mirrored) {
    fNoise = noiseMk;
    fMedian = medianMk;
    fNoisy = noisy;
    fStuck = stuck;
    fMirrored = mirrored;
    fHasMap = true;
    update();
}

void TNoiseMapView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int textHeight = fontMetrics().height() + 2;
    // One square cell size fits both directions, at least 1 px: a 256 x 170 widget with an 18 px
    // text line gets min(192 / 32, 152 / 24) = 6.
    const int cell = std::max(1, std::min((width() - kBarWidth) / 32, (height() - textHeight) / 24));
    // The colour scale tops at five times the median; with no usable median the top is 1 mK, so
    // the divisions below stay finite.
    const double top = std::isfinite(fMedian) && fMedian > 0 ? 5.0 * fMedian : 1.0;
    const auto cellRect = [&](int pixel) {
        const int row = pixel / 32, column = pixel % 32;
        // Mirroring flips only the column, so column 0 is drawn at x 31.
        const int x = fMirrored ? 31 - column : column;
        return QRect(x * cell, row * cell, cell, cell);
    };
    for (int pixel = 0; pixel < 768; ++pixel) {
        const double v = fNoise[size_t(pixel)];
        QColor c(60, 60, 60);
        if (fHasMap && std::isfinite(v))
            c = NoiseColour(v / top);
        p.fillRect(cellRect(pixel), c);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    // Outlines are inset by a pixel so neighbouring marks stay apart; stuck outlines come after
    // noisy ones and cover them on a pixel in both lists.
    for (int pixel : fNoisy)
        p.drawRect(cellRect(pixel).adjusted(1, 1, -1, -1));
    p.setPen(QPen(QColor(0, 255, 255), 2));
    for (int pixel : fStuck)
        p.drawRect(cellRect(pixel).adjusted(1, 1, -1, -1));
    p.setPen(palette().windowText().color());
    const QString scale = QStringLiteral("0 … %1 mK").arg(QLocale().toString(top, 'f', 0));
    p.drawText(QRect(0, 24 * cell + 2, 32 * cell, textHeight), Qt::AlignLeft | Qt::AlignVCenter, scale);

    // The colour bar beside the map, 0 at the bottom, its ticks on round values.
    const QRect bar(32 * cell + 6, 0, 12, 24 * cell);
    for (int y = 0; y < bar.height(); ++y) {
        // Each bar row is sampled at its centre, so the top row of a 144 px bar gets 1 - 0.5 / 144
        // and is the brightest.
        const double fraction = 1.0 - (y + 0.5) / bar.height();
        p.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), NoiseColour(fraction));
    }
    p.setPen(palette().windowText().color());
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const int labelHeight = fontMetrics().height();
    for (double tick : RoundTicks(0.0, top, std::max(2, bar.height() / (labelHeight + 4)))) {
        // Ticks map linearly up from the bottom: with top 50 and a 144 px bar, tick 25 sits
        // lround(71.5) = 72 px above it.
        const int y = bar.bottom() - int(std::lround(tick / top * (bar.height() - 1)));
        p.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        p.drawText(QRect(bar.right() + 6, y - labelHeight / 2, kBarWidth - bar.width() - 12, labelHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QLocale().toString(tick, 'g', 6));
    }
}

QColor TNoiseMapView::NoiseColour(double fraction) {
    // NaN counts as 0 and the fraction is clamped; 0.5 gives grey 128, so the colour is (128, 128,
    // 168), its blue raised by 40 and capped at 255.
    const int g = int(std::lround(255.0 * std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0)));
    return QColor(g, g, std::min(255, 40 + g));
}
