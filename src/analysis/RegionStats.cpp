#include "analysis/RegionStats.h"

#include "sensor/SimdTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char *RegionKindName(TRegionKind kind) {
    switch (kind) {
    case RK_Box: return "box";
    case RK_Line: return "line";
    case RK_Spot: return "spot";
    case RK_Ellipse: return "ellipse";
    case RK_Polygon: return "polygon";
    }
    return "";
}

TSensorCell SensorCellOf(int x, int y, int width, int height, bool mirrored) {
    // Sensor column k lands on picture column 16 k + 9 of a 512-pixel picture (the
    // interpolation's sample positions); a pixel shows the sensor pixel whose sample
    // is nearest: columns 16 k + 1 .. 16 k + 16 (column 0 with the first), and the
    // same for rows.
    const auto cell = [](int v, int size, int cells) {
        if (size <= 0)
            return 0;
        const double scale = double(size) / cells;  // 16 for the picture
        return std::clamp(int(std::floor((v - scale / 16.0) / scale)), 0, cells - 1);
    };
    int column = cell(x, width, kSensorColumns);
    const int row = cell(y, height, kSensorRows);
    if (mirrored)
        column = kSensorColumns - 1 - column;
    return {column, row};
}

bool HoldsMeasurableBlock(const std::bitset<kSensorColumns * kSensorRows> &cells) {
    for (int row = 0; row + kMeasurableCells <= kSensorRows; ++row)
        for (int column = 0; column + kMeasurableCells <= kSensorColumns; ++column) {
            bool full = true;
            for (int r = row; full && r < row + kMeasurableCells; ++r)
                for (int c = column; full && c < column + kMeasurableCells; ++c)
                    full = cells.test(size_t(r * kSensorColumns + c));
            if (full)
                return true;
        }
    return false;
}

std::bitset<kSensorColumns * kSensorRows> RegionCells(const TRegion &region, int w, int h, bool mirrored) {
    std::bitset<kSensorColumns * kSensorRows> cells;
    // The sensor pixels under the region's pixels inside the picture: a box's cells
    // from its corners, a line's pixel by pixel.
    const auto mark = [&](int x, int y) {
        const TSensorCell c = SensorCellOf(x, y, w, h, mirrored);
        cells.set(size_t(c.Row * kSensorColumns + c.Column));
    };
    if (region.Kind == RK_Box) {
        const TBoxSpan box = ClampedBox(region, w, h);
        const int x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
        if (x0 <= x1 && y0 <= y1) {
            const TSensorCell a = SensorCellOf(x0, y0, w, h, false);
            const TSensorCell b = SensorCellOf(x1, y1, w, h, false);
            for (int row = a.Row; row <= b.Row; ++row)
                for (int column = a.Column; column <= b.Column; ++column)
                    cells.set(
                        size_t(row * kSensorColumns + (mirrored ? kSensorColumns - 1 - column : column)));
        }
    } else if (!ForEachRegionRun(region, w, h, [&](int y, int first, int last) {
                   // An ellipse's or a polygon's rows: a run's pixels show every sensor
                   // column between those of its ends.
                   const TSensorCell a = SensorCellOf(first, y, w, h, false);
                   const TSensorCell b = SensorCellOf(last, y, w, h, false);
                   for (int column = a.Column; column <= b.Column; ++column)
                       cells.set(size_t(a.Row * kSensorColumns +
                                        (mirrored ? kSensorColumns - 1 - column : column)));
               })) {
        ForEachRegionPixel(region, w, h, mark);
    }
    return cells;
}

TRegionStats RegionStatistics(const TPictureValues &picture, const TRegion &region, bool mirrored) {
    TRegionStats s;
    if (picture.Empty() || picture.Temps.size() < size_t(picture.Width) * size_t(picture.Height))
        return s;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    const int w = picture.Width, h = picture.Height;
    const double *temps = picture.Temps.data();
    const auto take = [&](double t, int x, int y) {
        if (std::isnan(t))
            return;
        if (s.PixelCount == 0 || t < lo) {
            lo = t;
            s.MinAt = {x, y};
        }
        if (s.PixelCount == 0 || t > hi) {
            hi = t;
            s.MaxAt = {x, y};
        }
        sum += t;
        ++s.PixelCount;
    };
    // A run of pixels [x0, x1] of one row, in order. The run is first reduced in four
    // independent lanes (no branch, no chain of dependent additions); only a run that
    // holds a new extreme is looked at again for where it lies.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const auto reduceRun = [&](const double *row, int y, int x0, int x1) {
        double rowLo[4] = {kInf, kInf, kInf, kInf}, rowHi[4] = {-kInf, -kInf, -kInf, -kInf};
        double rowSum[4] = {0, 0, 0, 0};
        int64_t rowCount[4] = {0, 0, 0, 0};
        int x = x0;
        const auto lane = [&](int k, double t) {
            const bool number = t == t;  // false for NaN, which is left out
            rowLo[k] = t < rowLo[k] ? t : rowLo[k];
            rowHi[k] = t > rowHi[k] ? t : rowHi[k];
            rowSum[k] += number ? t : 0.0;
            rowCount[k] += number ? 1 : 0;
        };
        if (x + 3 <= x1) {
            // The same four lanes as two vectors of the baseline's width (lanes 0, 1
            // and 2, 3), with no branch and no scalar select.
            TLanes2 lo[2], hi[2], sum[2];
            TBits2 count[2];
            const TLanes2 zero = {0, 0};
            for (int v = 0; v < 2; ++v) {
                lo[v] = TLanes2{kInf, kInf};
                hi[v] = -lo[v];
                sum[v] = zero;
                count[v] = TBits2{0, 0};
            }
            for (; x + 3 <= x1; x += 4)
                for (int v = 0; v < 2; ++v) {
                    const TLanes2 t = Load<TLanes2>(row + x + 2 * v);
                    const TBits2 number = t == t;  // all ones where a number
                    lo[v] = t < lo[v] ? t : lo[v];
                    hi[v] = t > hi[v] ? t : hi[v];
                    sum[v] += number ? t : zero;
                    count[v] -= number;
                }
            for (int k = 0; k < 4; ++k) {
                rowLo[k] = lo[k / 2][k % 2];
                rowHi[k] = hi[k / 2][k % 2];
                rowSum[k] = sum[k / 2][k % 2];
                rowCount[k] = count[k / 2][k % 2];
            }
        }
        for (int k = 0; x <= x1; ++x, ++k)
            lane(k, row[x]);
        const int64_t count = rowCount[0] + rowCount[1] + rowCount[2] + rowCount[3];
        if (count == 0)
            return;
        const double rLo = std::min(std::min(rowLo[0], rowLo[1]), std::min(rowLo[2], rowLo[3]));
        const double rHi = std::max(std::max(rowHi[0], rowHi[1]), std::max(rowHi[2], rowHi[3]));
        // The first pixel of the run with that value, as a scan in order finds it (an
        // infinite extreme compares equal to itself too).
        const auto firstAt = [&](double v) {
            int at = x0;
            while (at < x1 && !(row[at] == v))
                ++at;
            return TRegionPoint{at, y};
        };
        if (s.PixelCount == 0 || rLo < lo) {
            lo = rLo;
            s.MinAt = firstAt(rLo);
        }
        if (s.PixelCount == 0 || rHi > hi) {
            hi = rHi;
            s.MaxAt = firstAt(rHi);
        }
        sum += (rowSum[0] + rowSum[1]) + (rowSum[2] + rowSum[3]);
        s.PixelCount += count;
    };
    if (region.Kind == RK_Box) {
        // Row by row, as ForEachRegionPixel visits a box. The picture was just written
        // by the decoding thread, so its lines are fetched from another core: the next
        // row is asked for while this one is summed.
        const TBoxSpan box = ClampedBox(region, w, h);
        constexpr int kPerLine = 64 / sizeof(double);
        for (int y = box.y0; y <= box.y1; ++y) {
            const double *row = temps + size_t(y) * size_t(w);
            if (y < box.y1)
                for (int x = box.x0; x <= box.x1 + kPerLine - 1; x += kPerLine)
                    __builtin_prefetch(row + w + std::min(x, box.x1));
            reduceRun(row, y, box.x0, box.x1);
        }
    } else if (!ForEachRegionRun(region, w, h, [&](int y, int first, int last) {
                   // An ellipse's or a polygon's rows, as ForEachRegionPixel visits them.
                   reduceRun(temps + size_t(y) * size_t(w), y, first, last);
               })) {
        ForEachRegionPixel(region, w, h,
                           [&](int x, int y) { take(temps[size_t(y) * size_t(w) + size_t(x)], x, y); });
    }
    s.Cells = RegionCells(region, w, h, mirrored);
    s.BelowMeasurableSize = !HoldsMeasurableBlock(s.Cells);
    if (s.PixelCount == 0)
        return s;
    s.Valid = true;
    s.Min = lo;
    s.Max = hi;
    s.Average = sum / double(s.PixelCount);
    return s;
}
