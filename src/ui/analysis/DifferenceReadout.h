#pragma once
// The analysis window's difference readout: two readouts, each the frame or a region
// with its minimum, maximum or average, and their difference, "Δ R1.max − R2.avg =
// 12.3 °C", in the unit and with the gain of the window's correction (the offset falls
// out of a difference). The same difference the monitoring service's alarms watch,
// read by the same parser from "R1.max - R2.avg".

#include "analysis/Difference.h"
#include "ui/support/TempDisplay.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class TAnalysis;
struct TMLX90640Published;

// The text of a difference of `celsius` (NaN: no reading) as shown with `display`.
QString DifferenceReadoutText(const TDifference &difference, double celsius, const TTempDisplay &display);

class TDifferenceReadout : public QWidget {
    Q_OBJECT
public:
    TDifferenceReadout(TAnalysis &analysis, QWidget *parent = nullptr);

    // The readouts offered again (the regions changed); the choices are kept by name.
    void Rebuild();
    // The difference on `frame` (the frame on screen, null: none) and the regions'
    // last statistics.
    void Refresh(const std::shared_ptr<const TMLX90640Published> &frame);
    // What is chosen, as the parser reads it ("R1.max - frame.avg").
    QString Expression() const;
    // The difference in °C as computed (NaN when a side has no reading).
    double Value() const { return fValue; }

private:
    TAnalysis &fAnalysis;
    double fValue = 0.0;
    QComboBox *cbb_DiffA = nullptr;
    QComboBox *cbb_DiffStatA = nullptr;
    QComboBox *cbb_DiffB = nullptr;
    QComboBox *cbb_DiffStatB = nullptr;
    QLabel *lbl_Difference = nullptr;
    std::shared_ptr<const TMLX90640Published> fLastFrame;
};
