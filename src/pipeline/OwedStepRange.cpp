#include "pipeline/OwedStepRange.h"

#include "pipeline/Interpolation.h"
#include "pipeline/PipelineBuffers.h"

TOwedStepRange owedStepRange;

void SettleStepRange() {
    TOwedStepRange &owed = owedStepRange;
    if (!owed.Owed)
        return;
    static TGridFilter filter;  // work buffers, only under the ingestion lock
    static std::vector<double> filtered;
    filtered.resize(owed.Grid.size());
    // The run that owes this range went through with the same grid and settings, so
    // this one cannot throw.
    const TStepRange range = filter.Run(owed.Grid.data(), owed.Columns, owed.Rows, owed.PixCount, owed.Meth,
                                        owed.Sigma, filtered.data(), nullptr);
    SetStepRange(range.MinStep, range.MaxStep);
}

void SetStepRange(double lowest, double highest) {
    minStep = lowest;
    maxStep = highest;
    owedStepRange.Owed = false;
}
