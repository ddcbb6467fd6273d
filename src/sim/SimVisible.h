#pragma once
// The virtual visible camera: what an ordinary camera mounted beside the module sees
// of the same scene, and its output through GStreamer (korvale-sim --visible-out).
//
// Its view, fixed and known (so the alignment found from its pictures can be checked):
// a 640 x 480 picture in which one sensor pixel spans kPixelsPerSensorPixel (18)
// visible pixels, turned by kRotationDegrees (1.5°, clockwise on the screen), and the
// thermal field's centre (sensor point 16, 12) at visible point (kCentreX, kCentreY):
// the picture's centre (320, 240) moved by the camera's mounting offset (+10, -14)
// and by the parallax of a camera 3 cm to the right of the sensor looking at a scene
// about 1.5 m away (+14 pixels), so (344, 226). The field's 32 x 24 sensor pixels thus
// cover 576 x 432 visible pixels, with a little of the scene around them.
//
// Each object has a colour of its own (walls, floor, the window, the radiator, the
// person's clothes and face, the red mug), with a fine texture and a dark outline
// where one object meets another.

#include "sim/SimScene.h"

#include <cstdint>
#include <string>
#include <vector>

struct TVisibleView {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr double kPixelsPerSensorPixel = 18.0;
    static constexpr double kRotationDegrees = 1.5;
    static constexpr double kCentreX = 344.0;
    static constexpr double kCentreY = 226.0;

    // Sensor coordinates (the field spanning 0..32 x 0..24, a pixel's centre at +0.5)
    // of a visible point (a pixel's centre at +0.5), and back.
    static void VisibleToSensor(double u, double v, double &x, double &y);
    static void SensorToVisible(double x, double y, double &u, double &v);
};

// The scene as the visible camera sees it at `seconds` (the scene's clock, the same
// the thermal frames are rendered at): kWidth x kHeight RGB24, rows packed.
void RenderVisible(const TScene &scene, double seconds, std::vector<uint8_t> &rgb);

// Pushes the virtual camera's pictures into a GStreamer pipeline through appsrc, or
// writes them as an MJPEG AVI file when the target ends in ".avi".
class TVisibleOutput {
public:
    TVisibleOutput() = default;
    ~TVisibleOutput();
    TVisibleOutput(const TVisibleOutput &) = delete;
    TVisibleOutput &operator=(const TVisibleOutput &) = delete;

    // target: a pipeline description that takes raw RGB video ("videoconvert ! jpegenc
    // ! multifilesink location=f%05d.jpg", "videoconvert ! v4l2sink device=/dev/video9")
    // or a file name ending in ".avi". False with a message when it cannot be started.
    bool Open(const std::string &target, int framesPerSecond, std::string *error);
    // One picture at the scene's time `seconds` (its presentation time). False with a
    // message when the pipeline failed (the output is then closed).
    bool Push(const std::vector<uint8_t> &rgb, double seconds, std::string *error);
    // Ends the stream (a file gets its index) and closes; false with a message on failure.
    bool Close(std::string *error);
    bool IsOpen() const { return fPipeline != nullptr; }

private:
    struct _GstElement *fPipeline = nullptr;
    struct _GstElement *fSource = nullptr;
    double fLastSeconds = -1;
};

// The description TVisibleOutput runs for a target (appsrc first).
std::string VisibleOutputDescription(const std::string &target, int framesPerSecond);
