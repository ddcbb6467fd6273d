#pragma once
// Axis ticks on round values: 1, 2 or 5 times a power of ten.

#include <vector>

// The round step (1, 2 or 5 x 10^n) that puts at most `maxTicks` ticks on [lo, hi]
// (at least 2 ticks asked for); 0 when the span is empty or not finite.
double RoundTickStep(double lo, double hi, int maxTicks);
// The multiples of RoundTickStep within [lo, hi], ascending; values within a
// billionth of a step of a multiple are snapped to it (so 0.30000000000000004 is 0.3).
std::vector<double> RoundTicks(double lo, double hi, int maxTicks);
