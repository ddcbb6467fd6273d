#pragma once
// Texts of the analysis: region kinds and the alarm notice of status panel 6.

#include "analysis/Region.h"

#include <QString>

#include <cstdint>

class TAnalysis;

QString RegionKindText(TRegionKind kind, int32_t languageNum);
// "Toast:Alarm <readout> <value> above <threshold>", values as "0.0".
// A region's label on the picture: its number, its own surface values, and "below
// the measurable size" when it is.
QString RegionLabelText(const TAnalysis &analysis, int slot);
QString AlarmNoticeText(const TAnalysis &analysis, int32_t languageNum);
