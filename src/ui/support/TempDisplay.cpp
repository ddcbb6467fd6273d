/*
 * Keeps one window-wide temperature display setting, the unit and the correction, in a
 * function-local static, and converts values between computed °C and what is shown. ShownTemp and
 * ComputedTemp both read that shared setting, so a SetTempDisplay call changes every later
 * conversion. LoadTempDisplay and SaveTempDisplay move the setting to and from an INI file, with
 * each sensor's correction in its own group.
 */
#include "ui/support/TempDisplay.h"

#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace {

// Constructed with the defaults (°C, the default correction, no sensor) on the first call from any
// of the functions below.
TTempDisplay &Current() {
    static TTempDisplay display;
    return display;
}

}  // namespace

const TTempDisplay &TempDisplay() {
    return Current();
}

void SetTempDisplay(const TTempDisplay &display) {
    Current() = display;
}

// Fast path: with °C and no active correction the value comes back unchanged, not recomputed.
double ShownTemp(double celsius) {
    if (Current().Unit == TTempUnit::Celsius && !Current().Correction.Active())
        return celsius;  // exactly as computed
    return ShownTemperature(celsius, Current().Correction, Current().Unit);
}

// Undoes the display step: converts to °C, removes the offset, then divides by the gain. With
// offset +1.2 and gain 1.0 in °C, 25.2 shown gives 24.0 computed.
double ComputedTemp(double shown) {
    const TTempCorrection &c = Current().Correction;
    return (CelsiusFrom(Current().Unit, shown) - c.Offset) / c.Gain;
}

QString TempUnitSign() {
    if (Current().Unit == TTempUnit::Celsius)
        return QString(QChar(0x2103));  // ℃
    return QString::fromUtf8(TempUnitSymbol(Current().Unit));
}

// With offset 1.2 and gain 1.0 this gives "offset +1.20 °C, gain 1.000". A negative offset gets no
// "+" and carries its own minus sign from the number.
QString CorrectionText() {
    const TTempCorrection &c = Current().Correction;
    if (!c.Active())
        return QString();
    return QStringLiteral("offset %1%2 \u00b0C, gain %3")
        .arg(c.Offset >= 0 ? QStringLiteral("+") : QString())
        .arg(c.Offset, 0, 'f', 2)
        .arg(c.Gain, 0, 'f', 3);
}

namespace {

// The settings group of a sensor's correction, or of the correction without one.
QString CorrectionGroup(const QString &sensor) {
    return sensor.isEmpty() ? QStringLiteral("correction") : QStringLiteral("sensor-") + sensor;
}

}  // namespace

// A missing file gives the defaults with only Sensor set. Any key that is absent or does not parse
// leaves its default in place.
TTempDisplay LoadTempDisplay(const QString &file, const QString &sensor) {
    TTempDisplay d;
    d.Sensor = sensor;
    if (!QFileInfo::exists(file))
        return d;
    QSettings s(file, QSettings::IniFormat);
    if (const auto unit = ParseTempUnit(s.value(QStringLiteral("display/unit")).toString().toStdString()))
        d.Unit = *unit;
    const QString group = CorrectionGroup(sensor);
    bool ok = false;
    const double offset = s.value(group + QStringLiteral("/offset")).toDouble(&ok);
    if (ok && std::isfinite(offset))
        d.Correction.Offset = offset;
    const double gain = s.value(group + QStringLiteral("/gain")).toDouble(&ok);
    // A gain must also be above zero, since ComputedTemp divides by it.
    if (ok && std::isfinite(gain) && gain > 0.0)
        d.Correction.Gain = gain;
    return d;
}

bool SaveTempDisplay(const QString &file, const TTempDisplay &display) {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("display/unit"), QString::fromLatin1(TempUnitLetter(display.Unit)));
    const QString group = CorrectionGroup(display.Sensor);
    s.setValue(group + QStringLiteral("/offset"), display.Correction.Offset);
    s.setValue(group + QStringLiteral("/gain"), display.Correction.Gain);
    // sync writes the file now, so status() reports a failed write to the caller.
    s.sync();
    return s.status() == QSettings::NoError;
}
