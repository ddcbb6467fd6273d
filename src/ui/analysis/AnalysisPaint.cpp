/*
 * Turns the analysis's regions into marks for the overlay painter and draws them into a picture.
 * RegionMarks gives each occupied slot a mark with its shape, label, colour, handles, alarm flag
 * and measured maximum, and PaintRegions hands that list to PaintRegionMarks.
 */
#include "ui/analysis/AnalysisPaint.h"

#include "ui/analysis/Analysis.h"
#include "ui/analysis/AnalysisTexts.h"
#include "ui/liveview/LiveViewTexts.h"

std::vector<TRegionMark> RegionMarks(const TAnalysis &analysis, bool absolute) {
    std::vector<TRegionMark> marks;
    if (analysis.RegionCount() == 0)
        return marks;
    marks.reserve(size_t(analysis.RegionCount()));
    // Slots can be empty between occupied ones, so all kMaxRegions slots are walked and the empty
    // ones skipped, and the marks stay in slot order.
    for (int slot = 0; slot < TAnalysis::kMaxRegions; ++slot) {
        if (!analysis.HasRegion(slot))
            continue;
        TRegionMark &mark = marks.emplace_back();
        mark.Shape = *analysis.Region(slot);
        mark.Label = RegionLabelText(analysis, slot);
        mark.Color = slot == analysis.Selected() ? kSelectedRegionColor : kRegionColor;
        mark.Handles = slot == analysis.Selected();
        // Only the region the alarm reads is flagged, and only while the alarm is up.
        mark.Alarm = analysis.AlarmActive() && analysis.AlarmReadout() == slot;
        const TRegionStats &s = analysis.Stats(slot);
        // Until the region has been measured, its mark carries no maximum text and no position for
        // it.
        if (s.Valid) {
            mark.MaxText = MarkValueText(s.Max, absolute);
            mark.MaxAt = s.MaxAt;
        }
    }
    return marks;
}

void PaintRegions(QImage &picture, const TAnalysis &analysis, bool absolute) {
    if (picture.isNull() || analysis.RegionCount() == 0)
        return;
    PaintRegionMarks(picture, RegionMarks(analysis, absolute));
}
