/*
 * Measures a region with its own emissivity or reflected temperature. It recomputes the sensor
 * field from the frame's raw subpages and writes the region's sensor pixels into the field as it
 * was shown. It then enlarges that field to picture size with the frame's own passes and filter,
 * and takes the statistics again. Any missing input, or a failing filter, falls back to the
 * statistics read from the shown picture. The buffers are members of TRegionMeter, so repeated
 * calls reuse their storage, and calls on one meter must not overlap.
 */
#include "analysis/RegionField.h"

#include "pipeline/MLX90640.h"
#include "sensor/MLX90640_API.h"

#include <cmath>
#include <limits>
#include <stdexcept>

bool ComputeSensorField(const TRawFrame &raw, double emissivity, std::optional<double> reflected,
                        double *out) {
    if (raw.PixsType != PXT_Temp || !raw.Params)
        return false;
    const TParamsMLX90640 &params = *raw.Params;
    // Filling with NaN first lets pixels that no subpage wrote stay NaN.
    for (int p = 0; p < kSensorColumns * kSensorRows; ++p)
        out[p] = std::numeric_limits<double>::quiet_NaN();
    // The other subpage first: it is the older one, and the current frame's pixels
    // must win should both memories claim a pixel (a reading pattern changed).
    const int current = raw.Current == 1 ? 1 : 0;
    for (int subpage : {1 - current, current}) {
        const std::shared_ptr<const TUINT16s> &words = raw.Subpages[subpage];
        // A subpage that is missing or shorter than 834 words is skipped, and its pixels keep what
        // the earlier subpage wrote.
        if (!words || words->size() < 834)
            continue;
        const uint16_t *frame = words->data();
        // The default reflected temperature is worked out per subpage from that subpage's own
        // ambient reading.
        const double tr = reflected ? *reflected : MLX90640_GetTa(frame, params) - 8.0;
        MLX90640_CalculateTo(frame, params, emissivity, tr, out);
    }
    if (raw.BrokenPixsCorr) {
        MLX90640_BadPixelsCorrection(params.brokenPixels, out, 1, params);
        MLX90640_BadPixelsCorrection(params.outlierPixels, out, 1, params);
        if (raw.SessionDefects)
            CorrectPixelList(*raw.SessionDefects, out, params);
    }
    return true;
}

bool HasOwnSurface(const TRegion &region, const TRawFrame &raw) {
    // An emissivity that is set but equals the frame's own, for example 0.95 against 0.95, does
    // not count.
    return region.Reflected.has_value() || (region.Emissivity && *region.Emissivity != raw.Emissivity);
}

TRegionStats TRegionMeter::Measure(const TMLX90640Published &frame, const TRegion &region) {
    return Measure(frame, region, frame.Picture);
}

TRegionStats TRegionMeter::Measure(const TMLX90640Published &frame, const TRegion &region,
                                   const TPictureValues &picture) {
    TRegionStats shown = RegionStatistics(picture, region, frame.Mirror_LR);
    const TRawFrame *raw = frame.Raw.get();
    // With no raw frame, no values of its own, or no covered cells, the shown statistics are
    // final.
    if (!raw || !HasOwnSurface(region, *raw) || shown.Cells.none())
        return shown;
    const TPixels &origin = frame.Pixs_Origin;
    // The origin is indexed [column][row], so it must hold 32 columns of 24 entries.
    if (int(origin.size()) != kSensorColumns || int(origin[0].size()) != kSensorRows)
        return shown;

    fField.resize(size_t(kSensorColumns) * kSensorRows);
    if (!ComputeSensorField(*raw, region.Emissivity.value_or(raw->Emissivity), region.Reflected,
                            fField.data()))
        return shown;

    // The field as shown, the region's sensor pixels with their new values.
    fGrid.resize(fField.size());
    for (int row = 0; row < kSensorRows; ++row)
        for (int x = 0; x < kSensorColumns; ++x)
            fGrid[size_t(row * kSensorColumns + x)] = origin[size_t(x)][size_t(row)].Temperature;
    for (int row = 0; row < kSensorRows; ++row)
        for (int column = 0; column < kSensorColumns; ++column) {
            const int cell = row * kSensorColumns + column;
            const double t = fField[size_t(cell)];
            if (!shown.Cells.test(size_t(cell)) || std::isnan(t))
                continue;  // not the region's, or no reading of it yet
            // Cells and fField use sensor columns, so on a mirrored frame sensor column 0 is
            // written to shown column 31.
            const int x = frame.Mirror_LR ? kSensorColumns - 1 - column : column;
            fGrid[size_t(row * kSensorColumns + x)] = t;
        }

    // To the picture as the frame's picture was made: first pass, filter, second pass.
    const int midColumns = 4 * kSensorColumns, midRows = 4 * kSensorRows;
    fMid.resize(size_t(midColumns) * midRows);
    // The first pass enlarges 32 x 24 to 128 x 96.
    EnlargeGridFlat(fGrid.data(), kSensorColumns, kSensorRows, 0, raw->PointsFirst, fMid.data(), fWork);
    const double *mid = fMid.data();
    if (raw->Filter) {
        fFiltered.resize(fMid.size());
        try {
            fFilter.RunWithoutSteps(mid, midColumns, midRows, raw->FilterPixsCount, raw->FilterMethod,
                                    raw->GaussSigma, fFiltered.data());
        } catch (const std::exception &) {
            return shown;  // the frame's own picture could not have been made this way either
        }
        mid = fFiltered.data();
    }
    // The second pass enlarges again by 4, to 512 x 384.
    fPicture.Width = 4 * midColumns;
    fPicture.Height = 4 * midRows;
    fPicture.Temps.resize(size_t(fPicture.Width) * fPicture.Height);
    EnlargeGridFlat(mid, midColumns, midRows, 1, raw->PointsSecond, fPicture.Temps.data(), fWork);
    // Positions in the result are picture pixels of the rebuilt picture, which has the frame's
    // picture size.
    return RegionStatistics(fPicture, region, frame.Mirror_LR);
}
