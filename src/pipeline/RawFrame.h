#pragma once
// What a published frame was computed from: the last frame memory of each subpage
// (the sensor field combines both), the calibration record and the settings that
// turned them into temperatures and a picture. With it a reader can compute the
// field again through the sensor's own maths with other values (a region's
// emissivity and reflected temperature) and carry it to the picture the way the
// frame's picture was.
//
// Shared, immutable: a frame memory is copied once when it arrives and shared by
// every published frame until the next frame of its subpage replaces it; the
// calibration record is copied once per calibration.

#include "pipeline/PixelTypes.h"
#include "sensor/MLX90640_API.h"

#include <cstdint>
#include <memory>
#include <vector>

// Corrects `pixels` (pixel numbers 0..767) in `too` from their diagonal neighbours,
// as the calibration's defective pixels are, five at a time.
void CorrectPixelList(const std::vector<uint16_t> &pixels, double *too, const TParamsMLX90640 &params);

struct TRawFrame {
    // Frame memories (834 words) by subpage; null before the first frame of one.
    std::shared_ptr<const TUINT16s> Subpages[2];
    int Current = 0;  // the subpage of the frame that was published (word 833; may be > 1)
    std::shared_ptr<const TParamsMLX90640> Params;

    double Emissivity = 0.95;  // the emissivity the field was computed with
    TPixType PixsType = PXT_Temp;
    bool BrokenPixsCorr = true;  // the defective pixels of the calibration were corrected
    // Pixels found defective during the session, corrected after the calibration's
    // (with BrokenPixsCorr); null for none.
    std::shared_ptr<const std::vector<uint16_t>> SessionDefects;
    bool Mirror_LR = false;
    bool Slugg = false;  // the field shown was smoothed against the frames before
    // The picture's interpolation and filter.
    int32_t PointsFirst = 4;
    int32_t PointsSecond = 2;
    bool Filter = false;
    int32_t FilterPixsCount = 5;
    int32_t FilterMethod = 0;
    double GaussSigma = 1.5;
};
