#pragma once
// Opening a module session's port for the service: the line settings the window
// uses, with a tap on every received chunk on its way to the frame intake (the clip
// buffer keeps them), and the session's loss and "TYPE" notices as callbacks.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TModuleSession;

// Opens `device` at `baud` (8N1, the window's 5 ms read interval). Every received
// chunk goes to `tap` (when set) and on to the frame intake; `onLost` runs when the
// device hangs up, `onTypeReply` when the module announces itself after a restart.
// Returns the reason when the port cannot be opened, else an empty text.
QString OpenSessionPort(TModuleSession &session, const std::string &device, uint32_t baud,
                        std::function<void(const uint8_t *, size_t)> tap, std::function<void()> onLost,
                        std::function<void()> onTypeReply);
