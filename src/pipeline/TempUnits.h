#pragma once
// The unit temperatures are shown and exported in (°C, °F or K) and the user's
// correction of one module against a reference reading. Temperatures are computed in
// °C throughout; the correction and then the unit apply only where a temperature is
// shown or written for the user.

#include <optional>
#include <string>
#include <string_view>

enum class TTempUnit { Celsius = 0, Fahrenheit = 1, Kelvin = 2 };

// "C", "F" or "K" (also "°C", "degC", "celsius", ... case-insensitive); nothing otherwise.
std::optional<TTempUnit> ParseTempUnit(std::string_view text);
// "C", "F", "K": the letter the command line takes.
const char *TempUnitLetter(TTempUnit unit);
// "°C", "°F", "K": what a label shows (UTF-8).
const char *TempUnitSymbol(TTempUnit unit);
// "degree_Celsius", "degree_Fahrenheit", "K": the UDUNITS name files carry.
const char *TempUnitName(TTempUnit unit);

// A temperature in °C in the unit.
double CelsiusTo(TTempUnit unit, double celsius);
// A temperature in the unit back to °C.
double CelsiusFrom(TTempUnit unit, double value);
// A temperature difference (a span, a step, a noise figure) in °C in the unit.
double CelsiusSpanTo(TTempUnit unit, double span);

// The correction of one module: corrected = Gain * measured + Offset (°C). The
// default changes nothing.
struct TTempCorrection {
    double Offset = 0.0;
    double Gain = 1.0;

    bool Active() const { return Offset != 0.0 || Gain != 1.0; }
    double Apply(double celsius) const { return Gain * celsius + Offset; }
    // The correction that makes `measured` read `reference` (both °C), keeping Gain.
    static TTempCorrection FromReference(double measured, double reference, double gain = 1.0);
    // The correction through two reference points (offset and gain); nothing when
    // the two measured values are (nearly) the same.
    static std::optional<TTempCorrection> FromTwoReferences(double measured1, double reference1,
                                                            double measured2, double reference2);
};

// Measured °C -> corrected -> unit: what the user sees.
inline double ShownTemperature(double celsius, const TTempCorrection &correction, TTempUnit unit) {
    return CelsiusTo(unit, correction.Apply(celsius));
}
