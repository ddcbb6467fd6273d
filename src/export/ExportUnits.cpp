/*
 * Makes a converted copy of a published frame and records the unit in the export metadata.
 * FrameInUnit copies each field and passes every temperature through ShownTemperature, leaving
 * colours, raw data and pixel positions unchanged. SetExportUnit converts the colour limits stored
 * among the display settings and appends entries for the unit and the correction.
 */
#include "export/ExportUnits.h"

std::shared_ptr<const TMLX90640Published> FrameInUnit(const std::shared_ptr<const TMLX90640Published> &frame,
                                                      const TTempCorrection &correction, TTempUnit unit) {
    // When nothing would change, no copy is made; a null frame is returned as null.
    if (!frame || (!correction.Active() && unit == TTempUnit::Celsius))
        return frame;
    const auto shown = [&](double c) { return ShownTemperature(c, correction, unit); };
    auto out = std::make_shared<TMLX90640Published>();
    out->BmpPic = frame->BmpPic;
    out->Picture = frame->Picture;
    for (double &t : out->Picture.Temps)
        t = shown(t);
    out->Picture.LowerLimit = shown(frame->Picture.LowerLimit);
    out->Picture.UpperLimit = shown(frame->Picture.UpperLimit);
    // The interpolated pixels are bound to this copy's Picture, so they refer to the converted
    // temperatures.
    out->Pixs_Interpolation.Bind(&out->Picture, nullptr);
    out->Pixs_Origin = frame->Pixs_Origin;
    for (auto &column : out->Pixs_Origin)
        for (TPixel &p : column)
            p.Temperature = shown(p.Temperature);
    // Minimum and maximum are copied whole so their positions are kept; only their temperatures
    // are then converted.
    out->MinPix = frame->MinPix;
    out->MaxPix = frame->MaxPix;
    out->MinPix.Temperature = shown(frame->MinPix.Temperature);
    out->MaxPix.Temperature = shown(frame->MaxPix.Temperature);
    out->TemperatureAvg = shown(frame->TemperatureAvg);
    // Vdd is not a temperature and is left unconverted.
    out->Vdd = frame->Vdd;
    out->Ta = shown(frame->Ta);
    out->Temperature_LowerLimit = shown(frame->Temperature_LowerLimit);
    out->Temperature_UpperLimit = shown(frame->Temperature_UpperLimit);
    out->Mirror_LR = frame->Mirror_LR;
    out->Subpage = frame->Subpage;
    out->FrameNumber = frame->FrameNumber;
    out->Raw = frame->Raw;
    return out;
}

void SetExportUnit(TExportInfo &info, TTempUnit unit, const TTempCorrection &correction) {
    info.Unit = unit;
    info.Correction = correction;
    // Call this once per info: a second call would convert the limits again and append the three
    // entries a second time.
    for (TExportSetting &s : info.Display)
        if (!s.IsText && (s.Name == "lower_limit" || s.Name == "upper_limit"))
            s.Number = ShownTemperature(s.Number, correction, unit);
    info.Display.push_back({"unit", true, 0.0, TempUnitLetter(unit)});
    info.Display.push_back({"correction_offset", false, correction.Offset, ""});
    info.Display.push_back({"correction_gain", false, correction.Gain, ""});
}
