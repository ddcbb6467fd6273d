#pragma once
// Wakes the owner's event loop from any thread without calling into Qt there: the
// other thread marks the wake-up and writes to an eventfd, a socket notifier on the
// owner's thread emits Woken. What the threads hand over goes through the caller's
// own std::mutex, which ThreadSanitizer sees (Qt's posted events are ordered by locks
// it cannot see). Made and destroyed on the owner's thread; whoever wakes it must be
// done with it before it goes.
//
// All the wake-ups of one thread share one eventfd and one notifier: a service with
// dozens of modules keeps four wake-ups a module, and an event loop that polled each
// descriptor would look at over a hundred of them at every wake.

#include <QObject>

#include <atomic>

class TWakeupHub;

class TThreadWakeup : public QObject {
    Q_OBJECT
public:
    explicit TThreadWakeup(QObject *parent = nullptr);
    ~TThreadWakeup() override;
    // Any thread; several calls before the owner wakes give one Woken.
    void Wake();

signals:
    void Woken();

private:
    friend class TWakeupHub;
    TWakeupHub *fHub = nullptr;         // the owner thread's, while it has a descriptor
    std::atomic<bool> fPending{false};  // woken since the owner last looked
};
