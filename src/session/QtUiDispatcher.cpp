#include "session/QtUiDispatcher.h"

#include "timing/ThreadWakeup.h"

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
enum class TJobState { Queued, Running, Done, Cancelled };
struct TJob {
    const std::function<void()> *fn;
    TJobState state = TJobState::Queued;
};
}  // namespace

struct TQtUiDispatcher::TShared {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<TJob>> queued;  // in the order they were asked for
    bool closed = false;

    // On the UI thread: runs the calls waiting now, each once, in order. A call that
    // waits itself (a nested ProcessPending) finds the ones after it still queued.
    void RunQueued() {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (queued.empty())
                    return;
                job = std::move(queued.front());
                queued.pop_front();
                if (job->state != TJobState::Queued)
                    continue;  // cancelled by Close while it waited
                job->state = TJobState::Running;
            }
            try {
                (*job->fn)();
            } catch (...) {
                // Failure of the caller's procedure; the caller is released all the same.
            }
            std::lock_guard<std::mutex> lock(mutex);
            job->state = TJobState::Done;
            finished.notify_all();
        }
    }
};

TQtUiDispatcher::TQtUiDispatcher() : fShared(std::make_shared<TShared>()), fWakeup(new TThreadWakeup) {
    QObject::connect(fWakeup, &TThreadWakeup::Woken, fWakeup, [shared = fShared] { shared->RunQueued(); });
}

TQtUiDispatcher::~TQtUiDispatcher() {
    Close();
    // The last owner may be a worker thread; the wake-up is then deleted by the UI
    // thread's event loop.
    if (QThread::currentThread() == fWakeup->thread())
        delete fWakeup;
    else
        fWakeup->deleteLater();
}

bool TQtUiDispatcher::RunOnUiAndWait(const std::function<void()> &fn) {
    if (QThread::currentThread() == fWakeup->thread()) {
        {
            std::lock_guard<std::mutex> lock(fShared->mutex);
            if (fShared->closed)
                return false;
        }
        fn();
        return true;
    }
    auto job = std::make_shared<TJob>();
    job->fn = &fn;
    std::unique_lock<std::mutex> lock(fShared->mutex);
    if (fShared->closed)
        return false;
    fShared->queued.push_back(job);
    fWakeup->Wake();
    fShared->finished.wait(lock, [&] {
        if (fShared->closed && job->state == TJobState::Queued)
            job->state = TJobState::Cancelled;  // the UI thread will skip it
        return job->state == TJobState::Done || job->state == TJobState::Cancelled;
    });
    return job->state == TJobState::Done;
}

void TQtUiDispatcher::ProcessPending() {
    if (QThread::currentThread() == fWakeup->thread())
        fShared->RunQueued();
}

void TQtUiDispatcher::Close() {
    std::lock_guard<std::mutex> lock(fShared->mutex);
    fShared->closed = true;
    fShared->finished.notify_all();
}
