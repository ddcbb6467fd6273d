/*
 * Maps points between a visible camera's picture and the thermal sensor grid by one similarity
 * transform, optionally mirrored, stored as a TAlignment. Linear builds the 2 x 2 part that
 * VisibleToSensor applies forward and SensorToVisible inverts. SolveTwoPoints derives the
 * transform from two matched point pairs and checks the result with ValidAlignment. FitWholeField
 * gives the starting alignment.
 */
#include "fusion/Alignment.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace fusion {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Finite(TPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The linear part scale * R * M as a 2 x 2 matrix [m00 m01; m10 m11].
struct TLinear {
    double m00, m01, m10, m11;
};

// Mirror acts on visible x before the rotation, so it negates only the first column; the
// determinant is then flip * scale².
TLinear Linear(const TAlignment &a) {
    const double angle = (90.0 * a.quarterTurns + a.fineDegrees) * kPi / 180.0;
    const double c = a.scale * std::cos(angle), s = a.scale * std::sin(angle);
    const double flip = a.mirror ? -1.0 : 1.0;
    return {c * flip, -s, s * flip, c};
}

}  // namespace

bool ValidAlignment(const TAlignment &a, std::string *error) {
    auto fail = [&](const char *message) {
        if (error)
            *error = message;
        return false;
    };
    if (!std::isfinite(a.scale) || a.scale <= 0)
        return fail("the scale must be a number above zero");
    if (!std::isfinite(a.offsetX) || !std::isfinite(a.offsetY) || std::abs(a.offsetX) > 1e6 ||
        std::abs(a.offsetY) > 1e6)
        return fail("the offset must be a finite number of sensor pixels");
    if (a.quarterTurns < 0 || a.quarterTurns > 3)
        return fail("the rotation in quarter turns must be 0, 1, 2 or 3");
    if (!std::isfinite(a.fineDegrees) || a.fineDegrees < -45 || a.fineDegrees > 45)
        return fail("the fine rotation must be between -45 and 45 degrees");
    if (a.visibleWidth < 1 || a.visibleWidth > 8192 || a.visibleHeight < 1 || a.visibleHeight > 8192)
        return fail("the visible picture's size must be 1 to 8192 pixels each way");
    return true;
}

TAlignment FitWholeField(int width, int height) {
    TAlignment a;
    a.visibleWidth = width;
    a.visibleHeight = height;
    // The larger of the two ratios would crop; the smaller one shows the whole field
    // across its wider side. Centre the picture on the field.
    a.scale = std::min(kSensorWidth / width, kSensorHeight / height);
    // For example, 1280 x 720 gives ratios 0.025 and 0.0333, so the scale is 0.025, the picture
    // covers 32 x 18 and offsetY is (24 - 18) / 2 = 3.
    a.offsetX = (kSensorWidth - a.scale * width) / 2;
    a.offsetY = (kSensorHeight - a.scale * height) / 2;
    return a;
}

TPoint VisibleToSensor(const TAlignment &a, TPoint v) {
    const TLinear m = Linear(a);
    return {a.offsetX + m.m00 * v.x + m.m01 * v.y, a.offsetY + m.m10 * v.x + m.m11 * v.y};
}

TPoint SensorToVisible(const TAlignment &a, TPoint s) {
    const TLinear m = Linear(a);
    // Equals flip * scale², so it is nonzero for any scale above zero and negative when mirrored.
    const double det = m.m00 * m.m11 - m.m01 * m.m10;
    const double dx = s.x - a.offsetX, dy = s.y - a.offsetY;
    return {(m.m11 * dx - m.m01 * dy) / det, (-m.m10 * dx + m.m00 * dy) / det};
}

bool SolveTwoPoints(TPoint visible1, TPoint visible2, TPoint sensor1, TPoint sensor2, bool mirror,
                    int visibleWidth, int visibleHeight, TAlignment &out, std::string *error) {
    auto fail = [&](const char *message) {
        if (error)
            *error = message;
        return false;
    };
    if (!Finite(visible1) || !Finite(visible2) || !Finite(sensor1) || !Finite(sensor2))
        return fail("a point has no valid coordinates");
    using C = std::complex<double>;
    // Once the visible x is flipped, what remains is rotation plus scale, which one complex factor
    // k expresses: sensor = offset + k * m.
    const double flip = mirror ? -1.0 : 1.0;
    const C m1(flip * visible1.x, visible1.y), m2(flip * visible2.x, visible2.y);
    const C s1(sensor1.x, sensor1.y), s2(sensor2.x, sensor2.y);
    if (std::abs(m2 - m1) < 1.0)
        return fail("the two points in the visible picture are less than a pixel apart");
    // A thermal pixel is large: ask for the points at least a pixel apart there too.
    if (std::abs(s2 - s1) < 1.0)
        return fail("the two points in the thermal picture are less than a sensor pixel apart");
    // For example, visible (0,0) and (100,0) matched to sensor (2,3) and (2,8) give k = 5i / 100 =
    // 0.05i: scale 0.05 at 90 degrees.
    const C k = (s2 - s1) / (m2 - m1);
    const double scale = std::abs(k);
    // The negated test also rejects a NaN scale.
    if (!(scale >= 0.001 && scale <= 10))
        return fail("the points give a scale outside 0.001 to 10 sensor pixels per visible pixel");
    const double degrees = std::arg(k) * 180.0 / kPi;
    // Rounding the angle to the nearest quarter turn keeps fineDegrees within -45..45; -100
    // degrees gives turns -1 and fine -10.
    const double turns = std::round(degrees / 90.0);
    TAlignment a;
    a.scale = scale;
    // Wraps negative turns into 0..3, so -1 becomes 3.
    a.quarterTurns = static_cast<int>(((static_cast<long>(turns) % 4) + 4) % 4);
    a.fineDegrees = degrees - 90.0 * turns;
    a.mirror = mirror;
    a.visibleWidth = visibleWidth;
    a.visibleHeight = visibleHeight;
    // Solved from the first pair; in the example above this is (2,3).
    const C offset = s1 - k * m1;
    a.offsetX = offset.real();
    a.offsetY = offset.imag();
    // Here this mostly catches offsets beyond 1e6 and the picture-size limits; out stays unchanged
    // on failure.
    if (!ValidAlignment(a, error))
        return false;
    out = a;
    return true;
}

}  // namespace fusion
