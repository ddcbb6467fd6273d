#include "monitor/reading/PictureWindow.h"

#include <algorithm>
#include <cstring>
#include <exception>

TLineStretch SourceStretch(int n, int dir, int times, int p0, int p1) {
    const int t = times < 2 || times > 4 ? 2 : times;
    // Sample i is carried to 4i + start and the gap after it fills the three outputs
    // after that; outputs before sample 0 are the head's.
    const int start = dir == 0 ? 2 : 1;
    const auto sampleOf = [&](int p) { return p < start ? 0 : std::min((p - start) / 4, n - 1); };
    TLineStretch s;
    // A gap is a polynomial one when its t samples all lie before the line's end, the
    // last t - 1 gaps and the end are straight: reaching t samples beyond the last
    // gap read keeps every gap read of the same kind as in the whole line (and a
    // stretch that ends where the line ends has the line's own end).
    s.Last = std::min(n - 1, sampleOf(p1) + t);
    // At least t samples (the whole line when it is shorter), so the stretch is never
    // enlarged as a line too short for its points; the head is read only when the
    // stretch starts where the line does.
    s.First = std::max(0, std::min(sampleOf(p0), s.Last - t + 1));
    s.First = std::min(s.First, std::max(0, s.Last - 1));
    return s;
}

bool TPictureWindow::Begin(const TPixels &origin, const TPictureSettings &drawing) {
    fSecond = nullptr;
    const int columns = static_cast<int>(origin.size());
    const int rows = columns > 0 ? static_cast<int>(origin[0].size()) : 0;
    if (columns < 2 || rows < 2)
        return false;
    for (const auto &column : origin)
        if (static_cast<int>(column.size()) != rows)
            return false;
    fDrawing = drawing;
    fOrigin.resize(static_cast<size_t>(columns) * rows);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            fOrigin[static_cast<size_t>(r) * columns + c] = origin[size_t(c)][size_t(r)].Temperature;
    fMidColumns = 4 * columns;
    fMidRows = 4 * rows;
    fMid.resize(static_cast<size_t>(fMidColumns) * fMidRows);
    EnlargeGridFlat(fOrigin.data(), columns, rows, 0, drawing.PointsFirst, fMid.data(), fWork);
    const double *second = fMid.data();
    if (drawing.Filter) {
        fFiltered.resize(fMid.size());
        try {
            fFilter.RunWithoutSteps(second, fMidColumns, fMidRows, drawing.FilterPixsCount,
                                    drawing.FilterMethod, drawing.GaussSigma, fFiltered.data());
        } catch (const std::exception &) {
            return false;  // the frame's picture could not have been made either
        }
        second = fFiltered.data();
    }
    fSecond = second;
    fPicture.Width = 4 * fMidColumns;
    fPicture.Height = 4 * fMidRows;
    fPicture.Temps.resize(static_cast<size_t>(fPicture.Width) * fPicture.Height);
    fPicture.LowerLimit = drawing.LowerLimit;
    fPicture.UpperLimit = drawing.UpperLimit;
    fPicture.Colors = drawing.Colors;
    fPicture.TemperatureStep = drawing.TemperatureStep;
    return true;
}

void TPictureWindow::Fill(int x0, int y0, int x1, int y1) {
    const int width = fPicture.Width, height = fPicture.Height;
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(width - 1, x1);
    y1 = std::min(height - 1, y1);
    if (!fSecond || x0 > x1 || y0 > y1)
        return;
    // The second pass (Dir 1) on the stretch of intermediate rows and columns the
    // window needs: its rows, then its columns.
    const int times = fDrawing.PointsSecond;
    const TLineStretch columns = SourceStretch(fMidColumns, 1, times, x0, x1);
    const TLineStretch rows = SourceStretch(fMidRows, 1, times, y0, y1);
    const int blockColumns = columns.Last - columns.First + 1;
    const int blockRows = rows.Last - rows.First + 1;
    fBlock.resize(static_cast<size_t>(blockColumns) * blockRows);
    for (int r = 0; r < blockRows; ++r)
        std::memcpy(fBlock.data() + static_cast<size_t>(r) * blockColumns,
                    fSecond + static_cast<size_t>(rows.First + r) * fMidColumns + columns.First,
                    sizeof(double) * size_t(blockColumns));
    const int outColumns = 4 * blockColumns;
    fRows.resize(static_cast<size_t>(outColumns) * blockRows);
    EnlargeRowsFlat(fBlock.data(), blockColumns, blockRows, 1, times, fRows.data());
    // Straight into the picture: the block (the window and the margin its stretches
    // needed) lies inside it.
    EnlargeColumnsInto(fRows.data(), outColumns, blockRows, 1, times,
                       fPicture.Temps.data() + static_cast<size_t>(4 * rows.First) * width +
                           4 * columns.First,
                       static_cast<size_t>(width));
}
