/*
 * Shows the difference between two readouts, each a region's or the whole frame's maximum, minimum
 * or average, chosen in four combos. Refresh joins the combos' texts into an expression and parses
 * it against the names of the present regions with ParseDifference. It then evaluates the
 * expression with EvaluateDifference, reading each term from the region's measured statistics or
 * from the frame's sensor temperatures. Rebuild fills the region combos again after regions
 * change. The last frame given to Refresh is kept so that a combo change can evaluate again
 * without a new frame.
 */
#include "ui/analysis/DifferenceReadout.h"

#include "pipeline/MLX90640.h"
#include "ui/analysis/Analysis.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

QString DifferenceReadoutText(const TDifference &difference, double celsius, const TTempDisplay &display) {
    const auto term = [](const TDifferenceTerm &t) {
        return QString::fromStdString(t.Region) + QLatin1Char('.') + QLatin1String(ReadoutStatName(t.Stat));
    };
    QString text = QStringLiteral("Δ ") + term(difference.A) + QStringLiteral(" − ") + term(difference.B) +
                   QStringLiteral(" = ");
    // A non-finite difference, such as one involving an unmeasured region, is shown as a dash.
    if (!std::isfinite(celsius))
        return text + QStringLiteral("—");
    // A difference takes the correction's gain but not its offset, and converts to
    // °F without the 32 °F.
    const double shown = CelsiusSpanTo(display.Unit, display.Correction.Gain * celsius);
    return text + QString::number(shown, 'f', 1) + QLatin1Char(' ') +
           QString::fromUtf8(TempUnitSymbol(display.Unit));
}

namespace {

QComboBox *StatCombo(QWidget *parent, const char *name, int current) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // The item order makes index 0 the maximum and index 2 the average, the defaults of the two
    // sides.
    for (const TReadoutStat s : {TReadoutStat::Max, TReadoutStat::Min, TReadoutStat::Avg})
        c->addItem(QLatin1String(ReadoutStatName(s)));
    c->setCurrentIndex(current);
    return c;
}

// The frame's statistic over its 32 x 24 sensor temperatures, as the monitoring
// service reads a frame (a picture loaded from a temperature file keeps the object's
// earlier minimum and maximum pixels, so those are not taken).
double FrameStat(const TMLX90640Published &frame, TReadoutStat stat) {
    double low = std::numeric_limits<double>::infinity(), high = -low, sum = 0.0;
    int count = 0;
    for (const auto &column : frame.Pixs_Origin)
        for (const TPixel &pixel : column) {
            const double t = pixel.Temperature;
            // Non-finite temperatures are left out of all three statistics; a frame with none
            // finite gives NaN.
            if (!std::isfinite(t))
                continue;
            low = std::min(low, t);
            high = std::max(high, t);
            sum += t;
            ++count;
        }
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    switch (stat) {
    case TReadoutStat::Max: return high;
    case TReadoutStat::Min: return low;
    case TReadoutStat::Avg: return sum / count;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

TDifferenceReadout::TDifferenceReadout(TAnalysis &analysis, QWidget *parent)
    : QWidget(parent), fAnalysis(analysis) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    cbb_DiffA = new QComboBox(this);
    cbb_DiffA->setObjectName(QStringLiteral("cbb_DiffA"));
    cbb_DiffStatA = StatCombo(this, "cbb_DiffStatA", 0);
    cbb_DiffB = new QComboBox(this);
    cbb_DiffB->setObjectName(QStringLiteral("cbb_DiffB"));
    cbb_DiffStatB = StatCombo(this, "cbb_DiffStatB", 2);
    lbl_Difference = new QLabel(this);
    lbl_Difference->setObjectName(QStringLiteral("lbl_Difference"));
    lbl_Difference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(new QLabel(QStringLiteral("Δ"), this));
    row->addWidget(cbb_DiffA);
    row->addWidget(cbb_DiffStatA);
    row->addWidget(new QLabel(QStringLiteral("−"), this));
    row->addWidget(cbb_DiffB);
    row->addWidget(cbb_DiffStatB);
    row->addWidget(lbl_Difference, 1);
    Rebuild();
    for (QComboBox *c : {cbb_DiffA, cbb_DiffStatA, cbb_DiffB, cbb_DiffStatB})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Refresh(fLastFrame); });
}

void TDifferenceReadout::Rebuild() {
    for (QComboBox *c : {cbb_DiffA, cbb_DiffB}) {
        const QString chosen = c->currentText();
        // Blocks the combo's signals while it is cleared and refilled, so that Refresh runs once
        // at the end rather than for each item.
        const QSignalBlocker quiet(c);
        c->clear();
        c->addItem(QLatin1String(kFrameReadout));
        for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
            if (fAnalysis.HasRegion(slot))
                c->addItem(fAnalysis.RegionName(slot));
        const int at = c->findText(chosen);
        // The earlier choice is kept when a region of that name is still there; otherwise the
        // combo falls back to the frame entry at index 0.
        c->setCurrentIndex(at >= 0 ? at : 0);
    }
    Refresh(fLastFrame);
}

QString TDifferenceReadout::Expression() const {
    return cbb_DiffA->currentText() + QLatin1Char('.') + cbb_DiffStatA->currentText() +
           QStringLiteral(" - ") + cbb_DiffB->currentText() + QLatin1Char('.') + cbb_DiffStatB->currentText();
}

void TDifferenceReadout::Refresh(const std::shared_ptr<const TMLX90640Published> &frame) {
    // Kept so that a combo change can evaluate again against the same frame.
    fLastFrame = frame;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::string> names;
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot)
        if (fAnalysis.HasRegion(slot))
            names.push_back(fAnalysis.RegionName(slot).toStdString());
    TDifference difference;
    std::string why;
    if (!ParseDifference(Expression().toStdString(), names, difference, why)) {
        // A region named so that it cannot be read back (a '.' in its name, one that
        // shadows "frame"): say why rather than show a number.
        fValue = nan;
        lbl_Difference->setText(QString::fromStdString(why));
        return;
    }
    // Frame terms come from the frame given, or NaN when there is none. Region terms come from the
    // first present slot of that name, and are NaN when that region is not measured or no slot has
    // the name.
    fValue = EvaluateDifference(difference, [&](const TDifferenceTerm &term) {
        if (term.Region == kFrameReadout)
            return frame ? FrameStat(*frame, term.Stat) : nan;
        for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot) {
            if (!fAnalysis.HasRegion(slot) || fAnalysis.RegionName(slot).toStdString() != term.Region)
                continue;
            const TRegionStats &s = fAnalysis.Stats(slot);
            if (!s.Valid)
                return nan;
            switch (term.Stat) {
            case TReadoutStat::Max: return s.Max;
            case TReadoutStat::Min: return s.Min;
            case TReadoutStat::Avg: return s.Average;
            }
        }
        return nan;
    });
    // The text shows the parsed expression, then the value in the display's unit with the
    // correction's gain applied.
    lbl_Difference->setText(DifferenceReadoutText(difference, fValue, TempDisplay()));
}
