/*
 * Copies a sensor object's display options onto another TMLX90640 and names them for the export
 * metadata. CopyDisplayOptions passes each setting through its getter and setter pair.
 * DisplaySettingsOf reads the same getters into name/value entries, turning flags into 0 or 1,
 * interpolation methods into point counts and the colour method into a palette name. ExportInfoOf
 * adds the emissivity to those settings.
 */
#include "export/DisplaySettings.h"

#include "pipeline/NamedPalettes.h"
#include "pipeline/PipelineBuffers.h"

namespace {

TExportSetting Number(const char *name, double value) {
    TExportSetting s;
    s.Name = name;
    s.Number = value;
    return s;
}

TExportSetting Text(const char *name, const std::string &value) {
    TExportSetting s;
    s.Name = name;
    s.IsText = true;
    s.Text = value;
    return s;
}

// A named palette reports its item name; any other gray sub-method from 0 to 9 indexes kPalettes,
// and the rest give "none". Continuous colour reads the shared class number: 1 gives HSI, 2 gives
// HSI_2, and every other value gives HSI_3.
std::string PaletteName(const TMLX90640 &o) {
    static const char *const kPalettes[] = {"Pseudo1",  "Pseudo2",  "Metal1", "Metal2", "Rainbow1",
                                            "Rainbow2", "Rainbow3", "Veska",  "Toral",  "Gray"};
    switch (o.GetTempToColorConverMeth()) {
    case CM_GrayColor: {
        const int p = int(o.GetGrayColor_SubMeth());
        if (IsNamedPalette(o.GetGrayColor_SubMeth()))
            return PaletteItemName(PaletteItemOf(CM_GrayColor, o.GetGrayColor_SubMeth(), 1));
        return p >= 0 && p <= 9 ? kPalettes[p] : "none";
    }
    case CM_ContinuColor: {
        const int c = GrayToContinuColor_ClassNum.load();
        return c == 1 ? "HSI" : c == 2 ? "HSI_2" : "HSI_3";
    }
    default: return "none";
    }
}

int Points(TInterMethod m) {
    return int(m) + 2;  // IM_Poly1 interpolates through 2 points
}

}  // namespace

// The colour limits are copied even when the range is automatic, so the replaying object starts
// from the same limits the window held.
void CopyDisplayOptions(const TMLX90640 &f, TMLX90640 &t) {
    t.SetEmissivity(f.GetEmissivity());
    t.SetSlugg(f.GetSlugg());
    t.SetBrokenPixsCorr(f.GetBrokenPixsCorr());
    t.SetPixsType(f.GetPixsType());
    t.SetMirror_LR(f.GetMirror_LR());
    t.SetInterMethodFirst(f.GetInterMethodFirst());
    t.SetInterMethodSecond(f.GetInterMethodSecond());
    t.SetFilter(f.GetFilter());
    t.SetFilterMethod(f.GetFilterMethod());
    t.SetFilterPixsCount(f.GetFilterPixsCount());
    t.SetGaussSigma(f.GetGaussSigma());
    t.SetTemperatureStep(f.GetTemperatureStep());
    t.SetTemperature_UpLowAuto(f.GetTemperature_UpLowAuto());
    t.SetTemperature_LowerLimit(f.GetTemperature_LowerLimit());
    t.SetTemperature_UpperLimit(f.GetTemperature_UpperLimit());
    t.SetTempToColorConverMeth(f.GetTempToColorConverMeth());
    t.SetGrayColor_SubMeth(f.GetGrayColor_SubMeth());
    t.SetContinuColor_K(f.GetContinuColor_K());
}

// The order of this list is the order of the metadata entries. SetExportUnit later finds
// lower_limit and upper_limit by name to convert them, so those two names must stay as they are.
std::vector<TExportSetting> DisplaySettingsOf(const TMLX90640 &o) {
    return {Text("palette", PaletteName(o)),
            Text("range", o.GetTemperature_UpLowAuto() ? "auto" : "fixed"),
            Number("lower_limit", o.GetTemperature_LowerLimit()),
            Number("upper_limit", o.GetTemperature_UpperLimit()),
            Number("interpolation_first", Points(o.GetInterMethodFirst())),
            Number("interpolation_second", Points(o.GetInterMethodSecond())),
            Number("filter", o.GetFilter() ? 1 : 0),
            Number("filter_method", o.GetFilterMethod()),
            Number("filter_size", o.GetFilterPixsCount()),
            Number("gauss_sigma", o.GetGaussSigma()),
            Number("mirror", o.GetMirror_LR() ? 1 : 0),
            Number("pixel_correction", o.GetBrokenPixsCorr() ? 1 : 0),
            Number("smoothing", o.GetSlugg() ? 1 : 0),
            Text("values", o.GetPixsType() == PXT_Temp ? "temperature" : "relative image")};
}

// Start time, source, unit and correction keep their defaults here; the caller fills them in.
TExportInfo ExportInfoOf(const TMLX90640 &object) {
    TExportInfo info;
    info.Emissivity = object.GetEmissivity();
    info.Display = DisplaySettingsOf(object);
    return info;
}
