/*
 * Builds the live readout strings, each from a catalogue label in the given language, a
 * fixed-point number and, for temperatures, a unit sign. Temperatures pass through ShownTemp for
 * correction and the chosen unit. When absoluteTemp is false the image values (centre, max, min,
 * average and mark values) stay raw and carry no unit, while Ta is always converted and signed.
 */
#include "ui/liveview/LiveViewTexts.h"

#include "ui/support/Convert.h"
#include "ui/support/TempDisplay.h"
#include "ui/support/TextCatalogue.h"

#include <cmath>

QString DegreeSign() {
    return TempUnitSign();  // ℃ unless another unit is chosen
}

TLiveReadouts LiveReadouts(const TLiveValues &v, int32_t languageNum, bool absoluteTemp) {
    const QString unit = absoluteTemp ? DegreeSign() : QString();
    TLiveReadouts r;
    r.Vdd = Tr(TText::Vdd, languageNum) + FormatFixed(v.Vdd, 2) + QLatin1Char('V');
    // Temperatures corrected and in the chosen unit; image values as computed.
    const auto shown = [absoluteTemp](double t) { return absoluteTemp ? ShownTemp(t) : t; };
    r.Ta = Tr(TText::Ta, languageNum) + FormatFixed(ShownTemp(v.Ta), 1) + DegreeSign();
    r.CenterTemp = Tr(TText::CenterTemp, languageNum) + FormatFixed(shown(v.Centre), 1) + unit;
    r.MaxTemp = Tr(TText::MaxTemp, languageNum) + FormatFixed(shown(v.Max), 1) + unit;
    r.MinTemp = Tr(TText::MinTemp, languageNum) + FormatFixed(shown(v.Min), 1) + unit;
    r.AvgTemp = Tr(TText::AvgTemp, languageNum) + FormatFixed(shown(v.Avg), 1) + unit;
    return r;
}

QString MouseTempText(int32_t languageNum, std::optional<double> value) {
    QString text = Tr(TText::MouseTemp, languageNum);
    // With no value, only the label is returned.
    if (value)
        text += FormatFixed(*value, 1);
    return text;
}

QString MarkValueText(double value, bool absoluteTemp) {
    return FormatFixed(absoluteTemp ? ShownTemp(value) : value, 1) +
           (absoluteTemp ? DegreeSign() : QString());
}

bool VddIsAbnormal(double vdd) {
    // The negated test also flags NaN as abnormal: for example, 3.45 V gives 0.15 and is abnormal,
    // while 3.35 V is normal.
    return !(std::fabs(vdd - 3.3) <= 0.1);
}

QString VddNoticeText(int32_t languageNum, double vdd) {
    QString text = Tr(TText::Notice, languageNum);
    if (VddIsAbnormal(vdd))
        text += Tr(TText::VddAbnormal, languageNum);
    return text;
}
