/*
 * Converts temperatures between °C and the display units, names each unit for parsing, labels and
 * files, and builds the linear corrections applied to measured °C. Every switch sends any unit
 * value it does not list to the Celsius case.
 */
#include "pipeline/TempUnits.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// Case is folded byte by byte before any comparison, so "Celsius", "CELSIUS" and "degC" all reach
// the same tests; the two bytes of a leading degree sign are then removed so "°C" meets the plain
// "c".
std::optional<TTempUnit> ParseTempUnit(std::string_view text) {
    std::string t;
    for (char c : text)
        t += char(std::tolower(static_cast<unsigned char>(c)));
    if (t.rfind("\xc2\xb0", 0) == 0)  // a leading degree sign
        t.erase(0, 2);
    if (t == "c" || t == "degc" || t == "celsius" || t == "degree_celsius")
        return TTempUnit::Celsius;
    if (t == "f" || t == "degf" || t == "fahrenheit" || t == "degree_fahrenheit")
        return TTempUnit::Fahrenheit;
    if (t == "k" || t == "kelvin")
        return TTempUnit::Kelvin;
    return std::nullopt;
}

const char *TempUnitLetter(TTempUnit unit) {
    switch (unit) {
    case TTempUnit::Fahrenheit: return "F";
    case TTempUnit::Kelvin: return "K";
    default: return "C";
    }
}

const char *TempUnitSymbol(TTempUnit unit) {
    switch (unit) {
    case TTempUnit::Fahrenheit:
        return "\xc2\xb0"
               "F";
    case TTempUnit::Kelvin: return "K";
    default:
        return "\xc2\xb0"
               "C";
    }
}

const char *TempUnitName(TTempUnit unit) {
    switch (unit) {
    case TTempUnit::Fahrenheit: return "degree_Fahrenheit";
    case TTempUnit::Kelvin: return "K";
    default: return "degree_Celsius";
    }
}

double CelsiusTo(TTempUnit unit, double celsius) {
    switch (unit) {
    // For example, 25 °C gives 25 * 1.8 + 32 = 77 °F, and 298.15 K below.
    case TTempUnit::Fahrenheit: return celsius * 1.8 + 32.0;
    case TTempUnit::Kelvin: return celsius + 273.15;
    default: return celsius;
    }
}

double CelsiusFrom(TTempUnit unit, double value) {
    switch (unit) {
    case TTempUnit::Fahrenheit: return (value - 32.0) / 1.8;
    case TTempUnit::Kelvin: return value - 273.15;
    default: return value;
    }
}

double CelsiusSpanTo(TTempUnit unit, double span) {
    // A difference carries no offset, so a Kelvin span equals the Celsius one; a 10 °C span is 18
    // °F.
    return unit == TTempUnit::Fahrenheit ? span * 1.8 : span;
}

TTempCorrection TTempCorrection::FromReference(double measured, double reference, double gain) {
    TTempCorrection c;
    // A NaN, infinite, zero or negative gain falls back to 1, leaving only the offset: measured
    // 30, reference 32 gives Offset 2.
    c.Gain = std::isfinite(gain) && gain > 0.0 ? gain : 1.0;
    c.Offset = reference - c.Gain * measured;
    return c;
}

std::optional<TTempCorrection> TTempCorrection::FromTwoReferences(double measured1, double reference1,
                                                                  double measured2, double reference2) {
    const double dm = measured2 - measured1;
    // Measurements less than 0.5 apart, or a NaN difference, give no usable slope and are refused;
    // e.g. (20 → 21, 40 → 43) gives dm 20, Gain 22 / 20 = 1.1, Offset 21 - 22 = -1.
    if (!std::isfinite(dm) || std::abs(dm) < 0.5)
        return std::nullopt;
    TTempCorrection c;
    c.Gain = (reference2 - reference1) / dm;
    // A flat or reversed slope is refused as well.
    if (!std::isfinite(c.Gain) || c.Gain <= 0.0)
        return std::nullopt;
    c.Offset = reference1 - c.Gain * measured1;
    return c;
}
