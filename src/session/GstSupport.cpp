/*
 * Starts GStreamer once per process, keeping the result for later calls, and copies a mapped video
 * frame's strided rows into a packed buffer.
 */
#include "session/GstSupport.h"

#include <cstring>
#include <mutex>

#include <gst/gst.h>

bool StartGStreamer(std::string *error) {
    static std::once_flag once;
    static bool started = false;
    static std::string message;
    // Runs initialisation once; later calls return the stored outcome and message without
    // retrying.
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

void CopyGstVideoRows(const unsigned char *src, size_t stride, size_t rowBytes, int rows,
                      unsigned char *dst) {
    // Row y is read at src + stride*y and written at dst + rowBytes*y.
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + rowBytes * y, src + stride * y, rowBytes);
}
