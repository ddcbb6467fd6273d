#pragma once
// The picture temperatures of a frame inside a window of its picture, computed from
// the frame's sensor grid the way the whole picture is made (first pass, filter,
// second pass), the same values bit for bit, for a reader that needs a few regions of
// every frame and not the 512 x 384 picture.
//
// Each picture line is the enlargement of a source line whose values between two
// samples come from the few samples after them (the last gaps and the ends from the
// two around them); a stretch of output therefore needs only a stretch of the source
// line, taken long enough that its own last gaps and ends are not the ones read. The
// first pass and the filter (128 x 96 values) are computed whole, once per frame; the
// second pass only on the window's stretch of rows and columns.

#include "pipeline/Interpolation.h"
#include "pipeline/PictureGrid.h"
#include "pipeline/PictureRender.h"
#include "pipeline/PixelTypes.h"

#include <vector>

// The source samples first .. last (inclusive) of a line of n samples whose
// enlargement (PolynomialInterpolation's, with `dir` and `times` points) gives
// output values p0 .. p1 (0 <= p0 <= p1 < 4n) exactly as the whole line's does when
// that stretch is enlarged on its own; output p0 of the whole line is then output
// p0 - 4 * first of the stretch. n >= 2.
struct TLineStretch {
    int First = 0;
    int Last = 0;
};
TLineStretch SourceStretch(int n, int dir, int times, int p0, int p1);

class TPictureWindow {
public:
    // Takes the frame's sensor grid (C x R, [column][row]) and how its picture is made.
    // False when the picture could not be made (a grid under 2 x 2, a filter that
    // cannot run); the windows are then left as they were.
    bool Begin(const TPixels &origin, const TPictureSettings &drawing);
    // Computes picture pixels x0..x1, y0..y1 (clamped to the picture; nothing when
    // the window lies outside it) into Picture(). Pixels outside the windows computed
    // since Begin are no picture's: those of earlier frames, or near a window those
    // of a stretch enlarged on its own.
    void Fill(int x0, int y0, int x1, int y1);
    // The picture (16C x 16R, its limits and colours those of `drawing`).
    const TPictureValues &Picture() const { return fPicture; }

private:
    TPictureSettings fDrawing;
    int fMidColumns = 0;
    int fMidRows = 0;
    std::vector<double> fOrigin;    // C x R, row by row
    std::vector<double> fWork;      // the first pass's rows
    std::vector<double> fMid;       // 4C x 4R after the first pass
    std::vector<double> fFiltered;  // the same after the filter
    const double *fSecond = nullptr;
    TGridFilter fFilter;
    std::vector<double> fBlock;  // the window's stretch of the intermediate grid
    std::vector<double> fRows;   // ... its rows enlarged (its columns go into the picture)
    TPictureValues fPicture;
};
