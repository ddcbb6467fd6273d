#pragma once
// GStreamer for the session's visible-camera parts: started once per process.

#include <cstddef>
#include <string>

// Starts GStreamer the first time (later calls return the first call's result);
// false with a message when it cannot be started.
bool StartGStreamer(std::string *error);

// Copies a mapped GStreamer video frame's rows (stride bytes apart) into dst, rowBytes
// each, packed. The frame's bytes were written by a GStreamer streaming thread and
// handed over through the appsink's queue, under GLib's own locks, which
// ThreadSanitizer cannot see (tests/tsan.supp names this function).
void CopyGstVideoRows(const unsigned char *src, size_t stride, size_t rowBytes, int rows, unsigned char *dst);
