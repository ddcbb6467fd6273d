#pragma once
// Where an ordinary (visible) camera's picture lies on the thermal picture.
//
// Coordinates: a visible picture's pixel (column u, row v) has its centre at
// (u + 0.5, v + 0.5) in visible coordinates; the thermal picture's sensor pixel
// (column c, row r; r = 0 at the top, as the temperatures are stored) has its centre
// at (c + 0.5, r + 0.5) in sensor coordinates, the whole field spanning 32 x 24. One
// transform takes visible coordinates to sensor coordinates:
//
//     sensor = offset + scale * Rotate(90° * quarterTurns + fineDegrees) * Mirror(visible)
//
// Mirror flips the visible x axis (x -> -x) when set; positive angles turn from +x
// towards +y (clockwise as seen on the screen, whose y runs down). The transform is
// made for a visible picture of visibleWidth x visibleHeight; a frame of another size
// (the same camera asked for another size) is first scaled to that size.

#include <string>

namespace fusion {

// The sensor's field in sensor pixels.
constexpr double kSensorWidth = 32, kSensorHeight = 24;

struct TPoint {
    double x = 0;
    double y = 0;
};

struct TAlignment {
    double scale = 0.05;  // sensor pixels per visible pixel
    double offsetX = 0;   // where the visible origin lands, sensor pixels
    double offsetY = 0;
    int quarterTurns = 0;    // 0..3: 0°, 90°, 180°, 270°
    double fineDegrees = 0;  // -45..45 on top of the quarter turns
    bool mirror = false;     // the visible picture is seen mirrored left-right
    int visibleWidth = 640;  // the visible picture the transform was made for
    int visibleHeight = 480;

    bool operator==(const TAlignment &) const = default;
};

// False with a message when the alignment cannot be used (a scale that is not above
// zero or not finite, a quarter-turn count outside 0..3, a fine angle outside -45..45,
// a picture size outside 1..8192).
bool ValidAlignment(const TAlignment &a, std::string *error);

// The alignment that shows a visible picture of width x height over the whole thermal
// field (stretched, upright, not mirrored): the starting point before any clicking.
TAlignment FitWholeField(int width, int height);

// Visible coordinates (of a picture of the alignment's own size) to sensor
// coordinates, and back.
TPoint VisibleToSensor(const TAlignment &a, TPoint visible);
TPoint SensorToVisible(const TAlignment &a, TPoint sensor);

// The two-point solver: the same two features clicked in the visible picture
// (visible1, visible2; of visibleWidth x visibleHeight) and in the thermal picture
// (sensor1, sensor2) give scale, rotation and offset; the mirror is taken as given (a
// mirror cannot be told from two points). False with a message when the points are
// not usable: the two visible or the two thermal points less than a pixel apart, a
// coordinate that is not finite, or a resulting scale outside 0.001..10.
bool SolveTwoPoints(TPoint visible1, TPoint visible2, TPoint sensor1, TPoint sensor2, bool mirror,
                    int visibleWidth, int visibleHeight, TAlignment &out, std::string *error);

}  // namespace fusion
