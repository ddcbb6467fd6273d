#include "ui/analysis/NoiseMapView.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

TNoiseMapView::TNoiseMapView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("img_NoiseMap"));
    setMinimumSize(32 * 6, 24 * 6 + 18);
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
    const int cell = std::max(1, std::min(width() / 32, (height() - textHeight) / 24));
    const double top = std::isfinite(fMedian) && fMedian > 0 ? 5.0 * fMedian : 1.0;
    const auto cellRect = [&](int pixel) {
        const int row = pixel / 32, column = pixel % 32;
        const int x = fMirrored ? 31 - column : column;
        return QRect(x * cell, row * cell, cell, cell);
    };
    for (int pixel = 0; pixel < 768; ++pixel) {
        const double v = fNoise[size_t(pixel)];
        QColor c(60, 60, 60);
        if (fHasMap && std::isfinite(v)) {
            const int g = int(std::lround(255.0 * std::clamp(v / top, 0.0, 1.0)));
            c = QColor(g, g, std::min(255, 40 + g));
        }
        p.fillRect(cellRect(pixel), c);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    for (int pixel : fNoisy)
        p.drawRect(cellRect(pixel).adjusted(1, 1, -1, -1));
    p.setPen(QPen(QColor(0, 255, 255), 2));
    for (int pixel : fStuck)
        p.drawRect(cellRect(pixel).adjusted(1, 1, -1, -1));
    p.setPen(palette().windowText().color());
    const QString scale = QStringLiteral("0 … %1 mK").arg(QLocale().toString(top, 'f', 0));
    p.drawText(QRect(0, 24 * cell + 2, 32 * cell, textHeight), Qt::AlignLeft | Qt::AlignVCenter, scale);
}
