#pragma once
// How the window shows temperatures: the unit (°C, °F or K) and the module's
// correction (offset and gain against a reference reading). The image object
// computes in °C; every text, label and readout that shows a temperature passes it
// through ShownTemp. The default, °C without correction, shows what was computed.
// One setting for the window, used on its thread.

#include "pipeline/TempUnits.h"

#include <QString>

struct TTempDisplay {
    TTempUnit Unit = TTempUnit::Celsius;
    TTempCorrection Correction;
};

const TTempDisplay &TempDisplay();
void SetTempDisplay(const TTempDisplay &display);

// A computed temperature (°C) as shown: corrected, in the unit.
double ShownTemp(double celsius);
// A temperature typed by the user (corrected, in the unit) back to the computed °C.
double ComputedTemp(double shown);
// The unit's sign: "℃" for °C (as the window has always written it), "°F", "K".
QString TempUnitSign();
// "offset +1.20 °C, gain 1.000" (empty without a correction), for readouts.
QString CorrectionText();

// The correction kept in `file` (an INI file next to the recordings): its unit,
// offset and gain, and the reference reading it was set against. Loading a missing
// or unreadable file gives the default.
TTempDisplay LoadTempDisplay(const QString &file);
bool SaveTempDisplay(const QString &file, const TTempDisplay &display);
