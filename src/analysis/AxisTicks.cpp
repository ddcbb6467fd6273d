/*
 * Picks a round tick step by trying 1, 2 and 5 times rising powers of ten until the ticks falling
 * on the range fit the limit, then lists that step's multiples within the range.
 */
#include "analysis/AxisTicks.h"

#include <algorithm>
#include <cmath>

double RoundTickStep(double lo, double hi, int maxTicks) {
    const double span = hi - lo;
    if (!std::isfinite(span) || span <= 0.0)
        return 0.0;
    const int intervals = maxTicks < 2 ? 1 : maxTicks - 1;
    const double rough = span / intervals;
    // Starts at the decade of the rough step. For lo 0, hi 7 and 5 ticks: rough 1.75, so power 1;
    // step 1 gives 8 ticks and step 2 gives 4, so 2 is chosen.
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double step = m * power;
            // The ticks this step puts on [lo, hi].
            const double count = std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9) + 1.0;
            // A maxTicks below 2 still accepts a step giving two ticks.
            if (count <= maxTicks || (maxTicks < 2 && count <= 2.0))
                return step;
        }
        power *= 10.0;
    }
}

std::vector<double> RoundTicks(double lo, double hi, int maxTicks) {
    std::vector<double> ticks;
    const double step = RoundTickStep(lo, hi, maxTicks);
    if (step <= 0.0)
        return ticks;
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    for (double k = first; k <= last; k += 1.0) {
        double v = k * step;
        // Snap to the nearest decimal that the step's precision shows.
        const double digits = std::pow(10.0, std::max(0.0, -std::floor(std::log10(step))) + 1.0);
        v = std::round(v * digits) / digits;
        // Turns a rounded -0.0 into 0.0.
        ticks.push_back(v == 0.0 ? 0.0 : v);
    }
    return ticks;
}
