#include "session/GstSupport.h"

#include <mutex>

#include <gst/gst.h>

bool StartGStreamer(std::string *error) {
    static std::once_flag once;
    static bool started = false;
    static std::string message;
    std::call_once(once, [] {
        GError *err = nullptr;
        started = gst_init_check(nullptr, nullptr, &err);
        if (!started)
            message = std::string("GStreamer cannot start: ") + (err ? err->message : "unknown error");
        if (err)
            g_error_free(err);
    });
    if (!started && error)
        *error = message;
    return started;
}
