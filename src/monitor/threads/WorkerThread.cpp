/*
 * Runs posted jobs in order on one thread. Post appends a job under fMutex and notifies fChanged.
 * Run pops the job, sets fBusy and runs it without the lock. Reply queues closures that
 * TakeReplies runs on the owner's thread once the wakeup fires. On destruction fStopping is set,
 * Run finishes every queued job, and then join returns.
 */
#include "monitor/threads/WorkerThread.h"

TWorkerThread::TWorkerThread(QObject *parent) : QObject(parent), fThread([this] { Run(); }) {
    connect(&fWakeup, &TThreadWakeup::Woken, this, &TWorkerThread::TakeReplies);
}

TWorkerThread::~TWorkerThread() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fStopping = true;
    }
    fChanged.notify_all();
    fThread.join();
}

void TWorkerThread::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fJobs.push_back(std::move(job));
    }
    fChanged.notify_all();
}

void TWorkerThread::Reply(std::function<void()> reply) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fReplies.push_back(std::move(reply));
    }
    fWakeup.Wake();
}

void TWorkerThread::WaitIdle() {
    std::unique_lock<std::mutex> lock(fMutex);
    // An empty queue alone is not enough, because Run pops a job before running it and fBusy
    // covers that gap.
    fChanged.wait(lock, [this] { return fJobs.empty() && !fBusy; });
}

void TWorkerThread::TakeReplies() {
    std::vector<std::function<void()>> replies;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // The replies are swapped out so they run without the lock; a reply that calls Post would
        // otherwise deadlock on fMutex.
        replies.swap(fReplies);
    }
    for (auto &reply : replies)
        reply();
}

void TWorkerThread::Run() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [this] { return fStopping || !fJobs.empty(); });
        if (fJobs.empty())
            return;  // stopping, and nothing is left to do
        std::function<void()> job = std::move(fJobs.front());
        fJobs.pop_front();
        fBusy = true;
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes on this thread, before the next wait
        lock.lock();
        fBusy = false;
        fChanged.notify_all();
    }
}
