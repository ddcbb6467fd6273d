#pragma once
// The 32 x 24 map of each sensor pixel's temporal noise, as the picture shows the
// field (mirrored when the picture is): dark for quiet pixels, bright for noisy
// ones on a scale up to five times the median, noisy pixels outlined in red and
// stuck ones in cyan. A colour bar to the right of the map gives the scale, with
// ticks on round values in mK; the scale's span is also written beneath.

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class TNoiseMapView : public QWidget {
    Q_OBJECT
public:
    explicit TNoiseMapView(QWidget *parent = nullptr);

    void SetMap(const std::array<double, 768> &noiseMk, double medianMk, const std::vector<int> &noisy,
                const std::vector<int> &stuck, bool mirrored);
    // The colour of a noise at `fraction` of the scale's top (clamped to 0 .. 1).
    static QColor NoiseColour(double fraction);
    QSize sizeHint() const override { return {32 * 9 + kBarWidth + 2, 24 * 9 + 20}; }
    // The width of the colour bar and its labels.
    static constexpr int kBarWidth = 64;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<double, 768> fNoise{};
    double fMedian = 0.0;
    std::vector<int> fNoisy, fStuck;
    bool fMirrored = false;
    bool fHasMap = false;
};
