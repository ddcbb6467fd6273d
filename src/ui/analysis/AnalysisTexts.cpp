/*
 * Builds the analysis's display texts from the text catalogue: a region kind's name, the alarm
 * notice filled with the readout's name, its value and the threshold, and a region's label on the
 * picture.
 */
#include "ui/analysis/AnalysisTexts.h"

#include "ui/analysis/Analysis.h"
#include "ui/support/TextCatalogue.h"

#include <QLocale>

QString RegionKindText(TRegionKind kind, int32_t languageNum) {
    switch (kind) {
    case RK_Box: return Tr(TText::RegionBox, languageNum);
    case RK_Line: return Tr(TText::RegionLine, languageNum);
    case RK_Spot: return Tr(TText::RegionSpot, languageNum);
    case RK_Ellipse: return Tr(TText::RegionEllipse, languageNum);
    case RK_Polygon: return Tr(TText::RegionPolygon, languageNum);
    }
    // A kind outside the listed ones gives an empty text.
    return {};
}

QString AlarmNoticeText(const TAnalysis &analysis, int32_t languageNum) {
    const QLocale locale;
    // Value and threshold are formatted with one decimal in the default locale, e.g. 41.26 becomes
    // "41.3", or "41,3" where the comma is the decimal sign.
    return Tr(TText::AlarmNotice, languageNum)
        .arg(analysis.ReadoutName(analysis.AlarmReadout()), locale.toString(analysis.AlarmValue(), 'f', 1),
             locale.toString(analysis.AlarmThreshold(), 'f', 1));
}

QString RegionLabelText(const TAnalysis &analysis, int slot) {
    // Slot 0 is labelled "1". The below-size note uses the analysis's own language number rather
    // than a parameter.
    QString text = QString::number(slot + 1) + analysis.SurfaceSuffix(slot);
    if (analysis.BelowMeasurableSize(slot))
        text += QStringLiteral(" ") + Tr(TText::BelowMeasurableSize, analysis.LanguageNum());
    return text;
}
