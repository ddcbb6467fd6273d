#pragma once
// korvale-replay URL: a capture streamed by a monitoring service
// (http://HOST:PORT/modules/NAME/live.kvc), read like a file. The stream never ends
// by itself: reading stops when the service ends it or the connection breaks, when
// `stop` is raised (Ctrl-C), or once the stream holds every frame a --frames or
// --time cut asks for. What arrived is then replayed as a recording.

#include "export/ExportCut.h"
#include "export/RecordingStream.h"

#include <atomic>
#include <string>

// Reads the stream at `url`; false with a message when nothing could be read (a bad
// address, no service, a refused token, a stream that is not a capture). How reading
// ended goes to `ended` ("" when the cut was reached or `stop` raised).
bool ReadLiveRecordingStream(const std::string &url, const TExportCut &cut, const std::atomic<bool> &stop,
                             TRecordingStream &stream, std::string *ended, std::string *error);
