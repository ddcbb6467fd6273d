/*
 * Walks a line region's pixels with ForEachRegionPixel, recording each pixel's straight-line
 * distance from A and the picture's temperature there, then writes the points as CSV. Numbers go
 * through to_chars, so the decimal point does not depend on the locale.
 */
#include "analysis/LineProfile.h"

#include <charconv>
#include <cmath>

namespace {

void WriteFixed(std::ostream &out, double v, int decimals) {
    // A non-finite value writes nothing, leaving an empty CSV field.
    if (!std::isfinite(v))
        return;  // an empty field
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    out.write(text, r.ptr - text);
}

}  // namespace

std::vector<TProfilePoint> LineProfile(const TPictureValues &picture, const TRegion &line) {
    std::vector<TProfilePoint> profile;
    // The size check keeps Temperature(x, y) within Temps for every pixel inside width x height.
    if (line.Kind != RK_Line || picture.Empty() ||
        picture.Temps.size() < size_t(picture.Width) * size_t(picture.Height))
        return profile;
    ForEachRegionPixel(line, picture.Width, picture.Height, [&](int x, int y) {
        TProfilePoint p;
        // Euclidean distance from A: a pixel at (3, 4) from A at (0, 0) gives 5. Pixels outside
        // the picture are skipped, but the distance is still measured from A.
        p.Distance = std::hypot(double(x) - line.A.x, double(y) - line.A.y);
        p.X = x;
        p.Y = y;
        p.Temperature = picture.Temperature(x, y);
        profile.push_back(p);
    });
    return profile;
}

void WriteProfileCsv(std::ostream &out, const std::vector<TProfilePoint> &profile) {
    out << "distance_px,x,y,temperature\n";
    for (const TProfilePoint &p : profile) {
        WriteFixed(out, p.Distance, 2);
        out << ',' << p.X << ',' << p.Y << ',';
        WriteFixed(out, p.Temperature, 2);
        out << '\n';
    }
}
