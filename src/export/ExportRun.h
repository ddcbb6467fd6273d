#pragma once
// Replays a recording frame by frame for an export: every frame that reaches a
// picture and lies within the cut is handed over with its time and the module's
// parameters as they stood; the replay stops once the frames are past the cut.

#include "export/ExportCut.h"
#include "export/ExportFrame.h"
#include "export/FrameReplay.h"
#include "export/RecordingStream.h"

#include <functional>
#include <string>
#include <vector>

// Called for each frame; false stops the replay (cancelled or failed).
using TExportFrameFn = std::function<bool(const TExportFrame &frame, const TReplayFrame &replayed)>;

// Feeds the stream into `replay` and calls `fn` for each frame within the cut. False
// when `fn` stopped it.
bool ReplayForExport(const TRecordingStream &stream, TFrameReplay &replay, const TExportCut &cut,
                     const TExportFrameFn &fn);

// Frames the cut holds at most: the picture frames of the stream within its frame
// numbers (times are only known while replaying), for progress.
int ExpectedExportFrames(const TRecordingStream &stream, const TExportCut &cut);

// Hands the frame to every writer; false with the first writer's message.
bool WriteToAll(const std::vector<TExportWriter *> &writers, const TExportFrame &frame, std::string *error);
// Finishes every writer; false with the first message (the others are still finished).
bool FinishAll(const std::vector<TExportWriter *> &writers, std::string *error);
