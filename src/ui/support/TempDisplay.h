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
    // The sensor the correction belongs to (its identity from the calibration);
    // empty while no module's calibration is known (a temperature file, a TIFF).
    QString Sensor;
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

// The unit and the corrections kept in `file` (an INI file next to the recordings).
// A correction is kept per sensor ("sensor-<identity>/offset" and "/gain"): loading
// for a sensor gives that sensor's correction, or none when it has none of its own
// (another module's correction never applies). The correction kept without a sensor
// ("correction/offset", as files have held it before) applies only while no sensor
// is known. Loading a missing or unreadable file gives the default.
TTempDisplay LoadTempDisplay(const QString &file, const QString &sensor = QString());
// Writes the unit, and the correction under display.Sensor (or as the correction
// without a sensor when that is empty), leaving the other sensors' corrections.
bool SaveTempDisplay(const QString &file, const TTempDisplay &display);
