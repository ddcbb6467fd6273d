#pragma once
// The filter's range of step sums is read only for pictures drawn with the
// temperature step. A picture drawn without it leaves its grid before the filter
// here instead, and minStep / maxStep take that run's range only when they are next
// read: SettleStepRange first, always. Touched only under the ingestion lock, as
// minStep / maxStep are.

#include <cstdint>
#include <vector>

struct TOwedStepRange {
    std::vector<double> Grid;  // the filter's input, columns x rows, row by row
    int Columns = 0;
    int Rows = 0;
    int32_t PixCount = 0;
    int32_t Meth = 0;
    double Sigma = 0.0;
    bool Owed = false;
};

extern TOwedStepRange owedStepRange;

// Puts the range a filter run still owes into minStep / maxStep (nothing when none
// is owed).
void SettleStepRange();

// minStep / maxStep set by a filter run that summed its steps: nothing is owed.
void SetStepRange(double lowest, double highest);
