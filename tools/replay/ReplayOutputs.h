#pragma once
// korvale-replay's outputs checked against the recording and against each other
// before anything is read or written: an export or a frame file that would replace
// the recording (by its name, a symbolic or a hard link, or standard output
// redirected to it), or two outputs that would write one file, are refused.

#include "replay/ReplayOptions.h"

#include <string>

// Empty when the outputs are sound, else why not (naming the options).
std::string OutputClash(const TReplayOptions &options);
