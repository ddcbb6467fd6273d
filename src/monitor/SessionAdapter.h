#pragma once
// The few things the service asks of the program's module session, in one place:
// making one, opening its port with a tap on the received bytes, sending a command,
// handing waiting frames to the decoder, and what the module has told so far. The
// rest of the service never names the session's own header.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TModuleSession;
class TMLX90640;

struct TSessionDeleter {
    void operator()(TModuleSession *session) const;
};
using TSessionPtr = std::unique_ptr<TModuleSession, TSessionDeleter>;

// A session feeding `image` (which must outlive it).
TSessionPtr MakeModuleSession(TMLX90640 &image);
// Opens `device` at `baud` (8N1, the window's 5 ms read interval). Every received
// chunk goes to `tap` (when set) and on to the frame intake; `onLost` runs when the
// device hangs up, `onTypeReply` when the module announces itself after a restart.
// Returns the reason when the port cannot be opened, else an empty text.
QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply);
void SessionSend(TModuleSession &session, const std::string &bytes);
// Hands a complete frame that waits to the decoder (what the window's tick does).
void SessionDispatchPending(TModuleSession &session);
// Calibration and parameter block both received.
bool SessionModuleRead(const TModuleSession &session);
// Frames received and computed since the last call.
std::pair<int, int> SessionTakeRates(TModuleSession &session);
uint64_t SessionFailedChecks(const TModuleSession &session);
// The last parameter block (32 words), empty before the first.
std::vector<uint16_t> SessionParameters(const TModuleSession &session);
