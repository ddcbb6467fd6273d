#pragma once
// One thread that runs jobs in order (clip files are written there, away from the
// event loop), and the way back: replies are queued under a mutex and an eventfd
// wakes the owner's thread to run them; the worker never calls into Qt.

#include "timing/ThreadWakeup.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerThread : public QObject {
    Q_OBJECT
public:
    explicit TWorkerThread(QObject *parent = nullptr);
    // Runs the jobs still queued, then ends the thread; replies not yet delivered are dropped.
    ~TWorkerThread() override;

    // Queues a job for the worker.
    void Post(std::function<void()> job);
    // From a job: runs `reply` on the owner's thread (through its event loop).
    void Reply(std::function<void()> reply);
    // Waits until every job posted so far has run (the owner's thread).
    void WaitIdle();

private:
    void Run();
    void TakeReplies();

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<std::function<void()>> fJobs;
    std::vector<std::function<void()>> fReplies;
    bool fStopping = false;
    bool fBusy = false;
    TThreadWakeup fWakeup;
    std::thread fThread;
};
