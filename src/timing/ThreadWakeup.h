#pragma once
// Wakes the owner's event loop from any thread without calling into Qt there: the
// other thread writes to an eventfd, a socket notifier on the owner's thread emits
// Woken. What the threads hand over goes through the caller's own std::mutex, which
// ThreadSanitizer sees (Qt's posted events are ordered by locks it cannot see). Made
// on the owner's thread; whoever wakes it must be done with it before it goes.

#include <QObject>

class QSocketNotifier;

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
    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
};
