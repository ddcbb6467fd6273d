/*
 * Describes what the virtual sensor looks at. Parse turns a spec string into a scene kind and its
 * numbers. At gives the temperature and object at any point, and Render fills 768 values indexed
 * 32 * row + column. Emissivities, Ambient and Supply give per-pixel emissivity and the sensor's
 * own temperature and supply over session time. The room kind depends on time scaled by its speed,
 * and Parse sets only the fields the chosen kind uses.
 */
#include "sim/SimScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

// 1 inside, 0 outside, a soft edge about one pixel wide around distance 1.
double Cover(double normalisedDistance) {
    // Distances 0.85..1.15 map to x in 0..1, and the smoothstep falls from 1 to 0 across them; at
    // distance 1, x = 0.5 and cover = 1 - 0.25 * 2 = 0.5.
    const double x = (normalisedDistance - 0.85) / 0.3;
    if (x <= 0)
        return 1;
    if (x >= 1)
        return 0;
    return 1 - x * x * (3 - 2 * x);
}

double Ellipse(double row, double col, double centreRow, double centreCol, double halfHeight,
               double halfWidth) {
    // Each offset is divided by its half axis so the ellipse's rim lies at normalised distance 1,
    // where Cover gives 0.5.
    const double dr = (row - centreRow) / halfHeight;
    const double dc = (col - centreCol) / halfWidth;
    return Cover(std::sqrt(dr * dr + dc * dc));
}

// The room at a point (row, col in sensor pixels, a pixel's centre at whole numbers;
// any point, also outside the sensor's field): its temperature and what is there.
TScene::TSurface RoomAt(double t, double row, double col) {
    // A person walks across the field and back every 14 seconds.
    const double x = 15.5 + 13.5 * std::sin(2 * kPi * t / 14.0);
    // The walker's centre x swings between columns 2 and 29. A 0.9 s sway moves the head by 0.5 of
    // it and the body by 0.3, so the head wobbles more.
    const double sway = 0.4 * std::sin(2 * kPi * t / 0.9);
    using TObject = TScene::TObject;
    TObject object = TObject::Wall;
    // Walls a little warmer near the ceiling, a cooler floor, a cold window.
    double v = 22.6 - 1.2 * row / 23.0;
    // From pixel row 20 down, the floor replaces the wall gradient, which runs from 22.6 at row 0
    // to about 21.6 at row 19.
    if (row >= 19.5) {
        v = 20.4;
        object = TObject::Floor;
    }
    // Later steps override earlier ones. The window (pixel rows 3..8, columns 24..29) is followed
    // by the radiator, the person, the head and the mug.
    if (row >= 2.5 && row < 8.5 && col >= 23.5 && col < 29.5) {
        v = 14.5;
        object = TObject::Window;
    }
    // Radiator under the window.
    if (row >= 14.5 && row < 17.5 && col >= 22.5 && col < 30.5) {
        v = 41.0;
        object = TObject::Radiator;
    }

    const double body = Ellipse(row, col, 14.0, x + sway * 0.3, 7.5, 3.2);
    // Each shape pulls v towards its temperature by its cover fraction; body cover 0.5 on a 22 °C
    // wall gives 26.25. The head comes after the body, so it wins where both overlap, and it is
    // also checked first for the label.
    v += (30.5 - v) * body;
    const double head = Ellipse(row, col, 4.5, x + sway * 0.5, 2.3, 1.9);
    v += (34.6 - v) * head;
    if (head >= 0.5)
        object = TObject::Head;
    else if (body >= 0.5)
        object = TObject::Person;

    // A mug of hot tea on a table: a small hot spot.
    const double dr = row - 16.0, dc = col - 5.0;
    // The tea mug is a Gaussian centred on pixel (16, 5). Neighbours one pixel away get exp(-1.25)
    // ≈ 0.29 of the heat, below the 0.5 needed for the Mug label, so only the centre pixel is
    // labelled.
    const double mug = std::exp(-(dr * dr + dc * dc) / 0.8);
    v += (78.0 - v) * mug;
    if (mug >= 0.5)
        object = TObject::Mug;
    return {v, object};
}

// A number of the scene text within [lo, hi].
bool SceneNumber(const std::string &text, double lo, double hi, double &value) {
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed. "10x" and "" fail, as do infinities, NaN and values out of
    // range, while strtod forms such as "1e1" pass.
    return !text.empty() && end && *end == 0 && std::isfinite(value) && value >= lo && value <= hi;
}

bool InPatch(int row, int col) {
    return row >= TScene::kPatchRow0 && row <= TScene::kPatchRow1 && col >= TScene::kPatchColumn0 &&
           col <= TScene::kPatchColumn1;
}

}  // namespace

bool TScene::Parse(const std::string &spec, TScene &scene, std::string *error) {
    if (spec == "room") {
        scene.fKind = TKind::Room;
        scene.fSpeed = 1.0;
        return true;
    }
    // A prefix test: rfind at position 0 only matches at the start.
    if (spec.rfind("room:", 0) == 0) {
        double speed = 0;
        if (SceneNumber(spec.substr(5), 0.1, 100, speed)) {
            scene.fKind = TKind::Room;
            scene.fSpeed = speed;
            return true;
        }
        if (error)
            *error = "room scene needs a speed between 0.1 and 100, e.g. room:10";
        return false;
    }
    if (spec == "ramp") {
        scene.fKind = TKind::Ramp;
        return true;
    }
    if (spec == "hotspot") {
        scene.fKind = TKind::HotSpot;
        return true;
    }
    if (spec.rfind("emissive:", 0) == 0) {
        const std::string args = spec.substr(9);
        const size_t c1 = args.find(',');
        // The second comma is searched for only after the first one is found. In "25,80,0.7", c1 =
        // 2 and c2 = 5, and an extra ",1" makes the third field fail.
        const size_t c2 = c1 == std::string::npos ? c1 : args.find(',', c1 + 1);
        double bg = 0, t = 0, eps = 0;
        // Fields are written only after all three numbers parse, so a failed spec leaves the scene
        // as it was.
        if (c2 != std::string::npos && SceneNumber(args.substr(0, c1), -40, 400, bg) &&
            SceneNumber(args.substr(c1 + 1, c2 - c1 - 1), -40, 400, t) &&
            SceneNumber(args.substr(c2 + 1), 0.05, 1.0, eps)) {
            scene.fKind = TKind::Emissive;
            scene.fLevel = bg;
            scene.fPatchLevel = t;
            scene.fPatchEmissivity = eps;
            return true;
        }
        if (error)
            *error = "emissive scene needs BG,T,EPS: temperatures from -40 to 400 °C and an emissivity "
                     "from 0.05 to 1, e.g. emissive:25,80,0.7";
        return false;
    }
    if (spec.rfind("uniform:", 0) == 0) {
        double level = 0;
        if (SceneNumber(spec.substr(8), -40, 400, level)) {
            scene.fKind = TKind::Uniform;
            scene.fLevel = level;
            return true;
        }
        if (error)
            *error = "uniform scene needs a temperature between -40 and 400 °C, e.g. uniform:25";
        return false;
    }
    if (error)
        *error =
            "unknown scene '" + spec + "' (room, room:SPEED, uniform:T, ramp, hotspot, emissive:BG,T,EPS)";
    return false;
}

TScene::TSurface TScene::At(double seconds, double row, double col) const {
    switch (fKind) {
    case TKind::Room: return RoomAt(seconds * fSpeed, row, col);
    case TKind::Uniform: return {fLevel, TObject::Wall};
    case TKind::Ramp: {
        // Rounds to the nearest pixel and clamps to the sensor, so points outside take the edge
        // value. Pixel 0 gives -20 and pixel 767 gives 300, matching Render.
        const double r = std::clamp(std::round(row), 0.0, 23.0), c = std::clamp(std::round(col), 0.0, 31.0);
        return {-20.0 + 320.0 * (32 * r + c) / 767.0, TObject::Wall};
    }
    case TKind::HotSpot:
        // Integer rows 11 and 12 and columns 15 and 16 fall inside, the same four pixels that
        // Render heats.
        if (std::abs(row - 11.5) < 1 && std::abs(col - 15.5) < 1)
            return {150.0, TObject::Spot};
        return {22.0, TObject::Wall};
    case TKind::Emissive:
        // The inclusive pixel bounds are widened by half a pixel, so pixel centres agree with
        // InPatch.
        if (row >= kPatchRow0 - 0.5 && row < kPatchRow1 + 0.5 && col >= kPatchColumn0 - 0.5 &&
            col < kPatchColumn1 + 0.5)
            return {fPatchLevel, TObject::Patch};
        return {fLevel, TObject::Wall};
    }
    return {fLevel, TObject::Wall};
}

void TScene::Render(double seconds, double *out) const {
    switch (fKind) {
    case TKind::Room:
        // Samples RoomAt at whole-number pixel centres, the same points At would give.
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 32; ++col)
                out[32 * row + col] = RoomAt(seconds * fSpeed, row, col).temperature;
        break;
    case TKind::Uniform:
        for (int p = 0; p < 768; ++p)
            out[p] = fLevel;
        break;
    case TKind::Ramp:
        for (int p = 0; p < 768; ++p)
            out[p] = -20.0 + 320.0 * p / 767.0;
        break;
    case TKind::HotSpot:
        for (int p = 0; p < 768; ++p)
            out[p] = 22.0;
        for (int p : {32 * 11 + 15, 32 * 11 + 16, 32 * 12 + 15, 32 * 12 + 16})
            out[p] = 150.0;
        break;
    case TKind::Emissive:
        for (int p = 0; p < 768; ++p)
            out[p] = InPatch(p / 32, p % 32) ? fPatchLevel : fLevel;
        break;
    }
}

bool TScene::Emissivities(double *out) const {
    // For other kinds, out is left untouched.
    if (fKind != TKind::Emissive)
        return false;
    for (int p = 0; p < 768; ++p)
        out[p] = InPatch(p / 32, p % 32) ? fPatchEmissivity : 1.0;
    return true;
}

double TScene::Ambient(double seconds) const {
    // A scene that is not moving reports a fixed 25. Otherwise the temperature rises from 27
    // towards 31 with a 240 s time constant, reaching about 29.5 after 240 s.
    if (!Moving())
        return 25.0;
    // The sensor warms up after power-on.
    return 27.0 + 4.0 * (1 - std::exp(-seconds / 240.0));
}

double TScene::Supply(double seconds) const {
    if (!Moving())
        return 3.3;
    // Swings ±0.004 around 3.3 with a period of 2π / 0.7, about 9 s.
    return 3.3 + 0.004 * std::sin(seconds * 0.7);
}
