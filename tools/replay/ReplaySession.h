#pragma once
// A replay with korvale-replay's display settings: the program's frame intake and a
// sensor image object of its own (TFrameReplay), set as the options say.

#include "export/FrameReplay.h"
#include "replay/ReplayOptions.h"

// Gives the sensor image object the display settings of the options.
void ApplyDisplayOptions(const TReplayOptions &options, TMLX90640 &object);

class TReplaySession : public TFrameReplay {
public:
    explicit TReplaySession(const TReplayOptions &options) { ApplyDisplayOptions(options, Object()); }
};
