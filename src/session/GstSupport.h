#pragma once
// GStreamer for the session's visible-camera parts: started once per process.

#include <string>

// Starts GStreamer the first time (later calls return the first call's result);
// false with a message when it cannot be started.
bool StartGStreamer(std::string *error);
