#pragma once
// A region's readings with its own emissivity and reflected temperature. The
// sensor pixels the region covers are computed again from the frame's raw memories
// through the sensor's own object-temperature maths with the region's values, put
// into the sensor field as shown, and the field is carried to the picture the way
// the frame's picture was (the same interpolation passes and filter). A spot on a
// sensor pixel's sample therefore reads what the whole frame shows when computed
// with the region's emissivity.

#include "analysis/Region.h"
#include "analysis/RegionStats.h"
#include "pipeline/Interpolation.h"
#include "pipeline/PictureGrid.h"
#include "pipeline/RawFrame.h"

#include <optional>
#include <vector>

struct TMLX90640Published;

// The 768 object temperatures (p = 32 * row + column, the sensor's order, not
// mirrored) of the frame memories in `raw`, computed with `emissivity` and
// `reflected` (unset: each memory's own ambient temperature - 8 °C), the older
// subpage first; the calibration's defective pixels corrected when the frame had
// that on. Pixels of a subpage not yet received stay NaN. False, writing nothing,
// when the frame holds no temperatures (image values, no calibration).
bool ComputeSensorField(const TRawFrame &raw, double emissivity, std::optional<double> reflected,
                        double *out768);

// Whether the region's values differ from those the frame was computed with.
bool HasOwnSurface(const TRegion &region, const TRawFrame &raw);

class TRegionMeter {
public:
    // The region's statistics on `frame`: read from the frame's picture when the
    // region has no values of its own (or the frame has no raw memories, as a
    // temperature file), else computed as above.
    TRegionStats Measure(const TMLX90640Published &frame, const TRegion &region);
    // The same with the frame's picture temperatures taken from `shown` (at least
    // those under the region), for a frame published without them.
    TRegionStats Measure(const TMLX90640Published &frame, const TRegion &region, const TPictureValues &shown);

private:
    std::vector<double> fField;  // 768, sensor order
    std::vector<double> fGrid;   // 32 x 24 as shown (mirrored when the frame was)
    std::vector<double> fWork;
    std::vector<double> fMid;
    std::vector<double> fFiltered;
    TGridFilter fFilter;
    TPictureValues fPicture;
};
