#pragma once
// A picture scaled smoothly (bilinear, pixel centres aligned, edges held) to another
// size, once per picture rather than by the painter at every paint: the live picture
// in a workspace tile or the big view, 64 times a second. Separable in fixed point:
// each source row is first widened, then each output row is mixed from the two
// widened rows around it, so the cost is a few operations per output pixel on one
// thread (the painter's transform costs several times that, spread over a pool).
//
// Weights are in 1/256 steps and each pass rounds to the nearest level: an output
// pixel is within one level per channel of exact bilinear interpolation, and an area
// of one colour stays exactly that colour.

#include <QImage>
#include <QSize>

// `picture` (any format; RGB32 and ARGB32 are read as they are) scaled to `size`,
// Format_RGB32 for an opaque picture, Format_ARGB32_Premultiplied otherwise (mixed
// premultiplied, so clear pixels lend no colour to their neighbours).
// A null picture or an empty size gives a null image.
QImage ScaleSmooth(const QImage &picture, const QSize &size);
// The same into `out` at its size, in place when it has the format (or, for an opaque
// picture, is premultiplied ARGB) and no copy shares it (a picture scaled 64 times a
// second allocates nothing; `out` may stand for pixels it does not own), else into a
// new image of that size; its device pixel ratio stays.
void ScaleSmoothInto(const QImage &picture, QImage &out);
