#pragma once
// UI-thread dispatcher of the program: the caller puts its call in the dispatcher's
// list under a std::mutex, wakes the UI thread's event loop through an eventfd and
// waits on a std::condition_variable until the loop has run it. The worker never
// touches Qt's event queue, and everything the caller and the UI thread share goes
// through the std mutex, so the hand-off stays visible to ThreadSanitizer.

#include "link/UiDispatcher.h"

#include <memory>

class TThreadWakeup;

class TQtUiDispatcher : public TUiDispatcher {
public:
    // Must be constructed on the UI thread (the thread of the Qt event loop).
    TQtUiDispatcher();
    ~TQtUiDispatcher() override;

    bool RunOnUiAndWait(const std::function<void()> &fn) override;
    // Runs the waiting calls of this dispatcher at once (only on the UI thread).
    void ProcessPending() override;
    void Close() override;

private:
    struct TShared;
    std::shared_ptr<TShared> fShared;
    TThreadWakeup *fWakeup;
};
