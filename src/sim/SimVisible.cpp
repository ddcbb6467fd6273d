/*
 * Draws the scene as the visible camera sees it and streams those pictures through GStreamer. Each
 * visible pixel centre is mapped into sensor coordinates through one fixed scale and turn. The
 * scene's object at that point then gives a colour, with a texture or a dark outline.
 * TVisibleOutput builds an appsrc-fronted pipeline in Open and takes size-checked, time-ordered
 * pictures in Push. Close sends end-of-stream and waits for it before releasing both elements, and
 * Push closes the output itself on any pipeline error.
 */
#include "sim/SimVisible.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Both mappings share these two values, so VisibleToSensor applies exactly the transposed turn
// that SensorToVisible applies.
const double kCos = std::cos(TVisibleView::kRotationDegrees * kPi / 180.0);
const double kSin = std::sin(TVisibleView::kRotationDegrees * kPi / 180.0);

struct TRgb {
    double r, g, b;
};

TRgb Colour(TScene::TObject object) {
    using O = TScene::TObject;
    switch (object) {
    case O::Wall: return {200, 190, 170};
    case O::Floor: return {120, 90, 60};
    case O::Window: return {170, 210, 240};
    case O::Radiator: return {236, 236, 236};
    case O::Person: return {40, 60, 120};
    case O::Head: return {240, 170, 120};
    case O::Mug: return {200, 30, 30};
    case O::Spot: return {250, 120, 0};
    case O::Patch: return {90, 90, 90};
    }
    // Reached only for a value outside the listed objects.
    return {128, 128, 128};
}

uint8_t Byte(double v) {
    // Rounds to nearest, then clamps: the head's 240 under the strongest texture (1.07) gives
    // 256.8, rounded to 257 and stored as 255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

bool StartGst(std::string *error) {
    static std::once_flag once;
    static bool ok = false;
    // Initialisation runs once per process even with concurrent callers; a failure is remembered,
    // so later calls fail at once without retrying.
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr); });
    if (!ok && error)
        *error = "GStreamer cannot start";
    return ok;
}

// Waits up to timeout (0 looks only at what is already queued) for the first error or
// end-of-stream; returns the error text, or empty on end-of-stream or nothing.
std::string BusError(GstElement *pipeline, GstClockTime timeout, bool *eos = nullptr) {
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(
        bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    std::string why;
    if (msg) {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
            if (eos)
                *eos = true;
        } else {
            GError *e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            why = e ? e->message : "unknown error";
            if (e)
                g_error_free(e);
        }
        gst_message_unref(msg);
    }
    return why;
}

// Case-insensitive, so "Clip.AVI" counts; names shorter than four characters never do.
bool EndsWithAvi(const std::string &s) {
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".avi";
}

}  // namespace

void TVisibleView::VisibleToSensor(double u, double v, double &x, double &y) {
    // Undo the turn and the scale around the field's centre.
    const double du = (u - kCentreX) / kPixelsPerSensorPixel, dv = (v - kCentreY) / kPixelsPerSensorPixel;
    // Worked case: visible (362, 226) gives du = 1, dv = 0, so x ≈ 16.9997 and y ≈ 11.974.
    x = 16.0 + kCos * du + kSin * dv;
    y = 12.0 - kSin * du + kCos * dv;
}

void TVisibleView::SensorToVisible(double x, double y, double &u, double &v) {
    const double dx = x - 16.0, dy = y - 12.0;
    u = kCentreX + kPixelsPerSensorPixel * (kCos * dx - kSin * dy);
    v = kCentreY + kPixelsPerSensorPixel * (kSin * dx + kCos * dy);
}

void RenderVisible(const TScene &scene, double seconds, std::vector<uint8_t> &rgb) {
    constexpr int W = TVisibleView::kWidth, H = TVisibleView::kHeight;
    // Objects are kept for the whole picture first because the outline test needs the neighbours
    // to the right and below.
    std::vector<TScene::TObject> objects(static_cast<size_t>(W) * H);
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
            double x = 0, y = 0;
            TVisibleView::VisibleToSensor(u + 0.5, v + 0.5, x, y);
            // Sensor point (x, y) is the scene's (row y - 0.5, column x - 0.5).
            objects[static_cast<size_t>(v) * W + u] = scene.At(seconds, y - 0.5, x - 0.5).object;
        }
    rgb.resize(static_cast<size_t>(W) * H * 3);
    for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
            const size_t k = static_cast<size_t>(v) * W + u;
            const TScene::TObject o = objects[k];
            // A dark outline where the object changes towards the right or below.
            const bool edge = (u + 1 < W && objects[k + 1] != o) || (v + 1 < H && objects[k + W] != o);
            // A fine texture fixed to the picture, a few per cent either way.
            const double texture =
                1.0 + 0.05 * std::sin(u * 0.9) * std::sin(v * 0.7) + 0.02 * std::sin(u * 0.13 + v * 0.21);
            const TRgb c = Colour(o);
            // An outline pixel takes a fixed 0.35 of its colour in place of the texture; the last
            // column and row are never outlined.
            const double shade = edge ? 0.35 : texture;
            rgb[3 * k] = Byte(c.r * shade);
            rgb[3 * k + 1] = Byte(c.g * shade);
            rgb[3 * k + 2] = Byte(c.b * shade);
        }
}

std::string VisibleOutputDescription(const std::string &target, int fps) {
    const std::string source =
        "appsrc name=src format=time is-live=true block=true caps=video/x-raw,format=RGB,width=" +
        std::to_string(TVisibleView::kWidth) + ",height=" + std::to_string(TVisibleView::kHeight) +
        ",framerate=" + std::to_string(fps) + "/1 ! ";
    if (EndsWithAvi(target))
        return source + "videoconvert ! jpegenc ! avimux ! filesink name=file";
    return source + target;
}

TVisibleOutput::~TVisibleOutput() {
    // Any error from finishing the stream is dropped here.
    Close(nullptr);
}

bool TVisibleOutput::Open(const std::string &target, int fps, std::string *error) {
    // Reopening first finishes and releases any pipeline already open.
    Close(nullptr);
    // Releases whatever has been acquired so far and leaves the output closed.
    auto fail = [&](const std::string &why) {
        if (fSource)
            gst_object_unref(fSource);
        if (fPipeline) {
            gst_element_set_state(fPipeline, GST_STATE_NULL);
            gst_object_unref(fPipeline);
        }
        fSource = fPipeline = nullptr;
        if (error)
            *error = why;
        return false;
    };
    if (!StartGst(error))
        return false;
    if (target.empty())
        return fail("--visible-out needs a pipeline or a file name ending in .avi");
    GError *err = nullptr;
    fPipeline = gst_parse_launch(VisibleOutputDescription(target, fps).c_str(), &err);
    // Any error counts as failure, even when a pipeline was returned with it; fail then releases
    // that pipeline.
    if (err) {
        const std::string why = err->message;
        g_error_free(err);
        return fail("the visible output cannot be built: " + why);
    }
    if (EndsWithAvi(target)) {
        // Getting the element by name adds a reference, which is dropped once the location is set.
        GstElement *file = gst_bin_get_by_name(GST_BIN(fPipeline), "file");
        g_object_set(file, "location", target.c_str(), nullptr);
        gst_object_unref(file);
    }
    fSource = gst_bin_get_by_name(GST_BIN(fPipeline), "src");
    if (!fSource)
        return fail("the visible output has no source");
    if (gst_element_set_state(fPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const std::string why = BusError(fPipeline, 0);
        return fail("the visible output cannot be started" + (why.empty() ? std::string() : ": " + why));
    }
    // With -1 the first picture may be at time 0; the strict comparison in Push also rejects NaN
    // and repeated times.
    fLastSeconds = -1;
    return true;
}

bool TVisibleOutput::Push(const std::vector<uint8_t> &rgb, double seconds, std::string *error) {
    if (!fPipeline) {
        if (error)
            *error = "the visible output is not open";
        return false;
    }
    if (rgb.size() != static_cast<size_t>(TVisibleView::kWidth) * TVisibleView::kHeight * 3 ||
        !(seconds > fLastSeconds)) {
        if (error)
            *error = "a visible picture of the wrong size or out of time order";
        return false;
    }
    // The pixels are copied, so the caller may reuse its vector; 1.5 s becomes a presentation time
    // of 1500000000 ns.
    GstBuffer *buffer = gst_buffer_new_memdup(rgb.data(), rgb.size());
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(std::llround(seconds * 1e9));
    const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(fSource), buffer);
    // Errors posted asynchronously by later elements surface here at the next push, without
    // waiting.
    std::string why = BusError(fPipeline, 0);
    if (flow != GST_FLOW_OK || !why.empty()) {
        if (why.empty())
            why = "the pipeline refused the picture";
        Close(nullptr);
        if (error)
            *error = "the visible output stopped: " + why;
        return false;
    }
    fLastSeconds = seconds;
    return true;
}

bool TVisibleOutput::Close(std::string *error) {
    if (!fPipeline)
        return true;
    // End-of-stream lets a muxer finish its file; the elements are released whether or not it
    // arrives within 10 s.
    gst_app_src_end_of_stream(GST_APP_SRC(fSource));
    bool eos = false;
    const std::string why = BusError(fPipeline, 10 * GST_SECOND, &eos);
    gst_object_unref(fSource);
    gst_element_set_state(fPipeline, GST_STATE_NULL);
    gst_object_unref(fPipeline);
    fSource = fPipeline = nullptr;
    // The output is closed either way; false only reports that the stream did not end cleanly.
    if (!eos) {
        if (error)
            *error =
                "the visible output was not finished: " + (why.empty() ? std::string("no end in 10 s") : why);
        return false;
    }
    return true;
}
