#pragma once
// One configured alarm over time: it turns on when its reading has been beyond the
// threshold for `for_s` seconds without a break, and off when the reading comes back
// past the threshold by the hysteresis (1 °C), so a reading that hovers at the
// threshold does not make it flicker.

#include "monitor/config/MonitorConfig.h"

#include <optional>

class TAlarmWatch {
public:
    static constexpr double Hysteresis = 1.0;  // °C

    explicit TAlarmWatch(TAlarmConfig config) : fConfig(std::move(config)) {}

    enum class TChange { None, TurnedOn, TurnedOff };

    // One reading at `seconds` (any steady clock). A reading that is not a number
    // breaks a pending condition but leaves an active alarm on.
    TChange Update(double seconds, double value);
    // The readings stop for a while (the module went away): a condition still
    // pending starts afresh; an alarm that is on stays on until readings clear it.
    void Interrupt() { fPendingSince.reset(); }

    const TAlarmConfig &Config() const { return fConfig; }
    bool Active() const { return fActive; }
    double LastValue() const { return fLastValue; }
    // When the alarm turned on (valid while Active).
    double Since() const { return fSince; }

private:
    bool Beyond(double value) const;
    bool Cleared(double value) const;

    TAlarmConfig fConfig;
    bool fActive = false;
    std::optional<double> fPendingSince;  // the condition has held since then
    double fSince = 0.0;
    double fLastValue = 0.0;
};
