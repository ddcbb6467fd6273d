/*
 * Decides what each reading does to one alarm. While the alarm is off, a reading beyond the
 * threshold starts a pending time, and the alarm turns on once ForSeconds have passed. While it is
 * on, only a reading past the threshold by Hysteresis turns it off.
 */
#include "monitor/module/AlarmWatch.h"

#include <cmath>

bool TAlarmWatch::Beyond(double value) const {
    return fConfig.Above ? value > fConfig.Threshold : value < fConfig.Threshold;
}

bool TAlarmWatch::Cleared(double value) const {
    // With Above set and Threshold 60, an active alarm clears only at a reading of 59 or below;
    // with Above unset, it clears only at 61 or above.
    return fConfig.Above ? value <= fConfig.Threshold - Hysteresis : value >= fConfig.Threshold + Hysteresis;
}

TAlarmWatch::TChange TAlarmWatch::Update(double seconds, double value) {
    if (std::isnan(value)) {
        fPendingSince.reset();
        return TChange::None;
    }
    fLastValue = value;
    if (fActive) {
        if (!Cleared(value))
            return TChange::None;
        fActive = false;
        fPendingSince.reset();
        return TChange::TurnedOff;
    }
    if (!Beyond(value)) {
        fPendingSince.reset();
        return TChange::None;
    }
    if (!fPendingSince)
        fPendingSince = seconds;
    if (seconds - *fPendingSince < fConfig.ForSeconds)
        return TChange::None;
    fActive = true;
    fSince = seconds;
    fPendingSince.reset();
    return TChange::TurnedOn;
}
