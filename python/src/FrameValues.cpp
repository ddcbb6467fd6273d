/*
 * Turns a published frame into the flat values handed to Python. It copies the readings and joins
 * both subpages' frame memories when both are present. It flattens the temperatures row by row,
 * either from the picture or from the sensor grid, which is stored by column. It also parses the
 * grid's name and applies one fixed set of display settings.
 */
#include "FrameValues.h"

#include "pipeline/PipelineBuffers.h"
#include "pipeline/RawFrame.h"

#include <cmath>
#include <limits>
#include <stdexcept>

TPyGrid ParseGrid(const std::string &name) {
    if (name == "sensor")
        return TPyGrid::Sensor;
    if (name == "picture")
        return TPyGrid::Picture;
    throw std::invalid_argument("grid must be \"sensor\" or \"picture\", not \"" + name + "\"");
}

void FillFrameValues(const TMLX90640Published &p, TPyGrid grid, TPyFrame &out) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    out.Ta = p.Ta;
    out.Vdd = p.Vdd;
    out.Subpage = p.Subpage;
    out.Raw.clear();
    // Raw is filled only when both subpages are present and each holds at least 834 words, so
    // Python gets both memories or none. Words past the 834th are dropped, which keeps the length
    // at exactly 2 × 834.
    if (p.Raw && p.Raw->Subpages[0] && p.Raw->Subpages[1] && p.Raw->Subpages[0]->size() >= 834 &&
        p.Raw->Subpages[1]->size() >= 834) {
        out.Raw.reserve(2 * 834);
        for (const auto &words : p.Raw->Subpages)
            out.Raw.insert(out.Raw.end(), words->begin(), words->begin() + 834);
    }
    // The picture's temperatures are already row by row, so they are copied in order and only
    // narrowed from double to float.
    if (grid == TPyGrid::Picture) {
        const TPictureValues &pic = p.Picture;
        out.Rows = pic.Height;
        out.Columns = pic.Width;
        out.Temps.resize(pic.Temps.size());
        for (size_t i = 0; i < pic.Temps.size(); ++i)
            out.Temps[i] = float(pic.Temps[i]);
        return;
    }
    // Pixs_Origin is [column][row].
    const size_t columns = p.Pixs_Origin.size();
    // With an empty Pixs_Origin the frame comes out as 0 rows by 0 columns, with no temperatures.
    const size_t rows = columns ? p.Pixs_Origin[0].size() : 0;
    out.Rows = int(rows);
    out.Columns = int(columns);
    out.Temps.resize(rows * columns);
    for (size_t x = 0; x < columns; ++x) {
        const std::vector<TPixel> &column = p.Pixs_Origin[x];
        for (size_t y = 0; y < rows; ++y) {
            const TPixel &px = column[y];
            // This turns column-major storage into row-major output. With 32 columns, the pixel at
            // column 3, row 2 lands at 2 * 32 + 3 = 67. Pixels not marked Useable become NaN.
            out.Temps[y * columns + x] = px.Useable ? float(px.Temperature) : kNaN;
        }
    }
}

void ApplyPyDisplaySettings(TMLX90640 &object, double emissivity, bool mirror) {
    object.SetPixsType(PXT_Temp);
    object.SetMirror_LR(mirror);
    object.SetEmissivity(emissivity);
    object.SetInterMethodFirst(IM_Poly1);
    object.SetInterMethodSecond(IM_Poly1);
    object.SetFilter(false);
    object.SetFilterMethod(0);
    object.SetFilterPixsCount(9);
    object.SetGaussSigma(1.5);
    object.SetTemperatureStep(false);
    object.SetTemperature_UpLowAuto(false);
    object.SetTemperature_LowerLimit(0.0);
    object.SetTemperature_UpperLimit(35.0);
    object.SetBrokenPixsCorr(true);
    object.SetSlugg(false);
    object.SetContinuColor_K(CCK_1_0);
    object.SetTempToColorConverMeth(CM_GrayColor);
    object.SetGrayColor_SubMeth(GCM_Pseudo2);
}
