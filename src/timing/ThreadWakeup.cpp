#include "timing/ThreadWakeup.h"

#include "timing/QueuedCall.h"

#include <QSocketNotifier>

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

TThreadWakeup::TThreadWakeup(QObject *parent) : QObject(parent) {
    fFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fFd < 0)
        return;
    fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, [this] {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(fFd, &count, sizeof count);
        emit Woken();
    });
}

TThreadWakeup::~TThreadWakeup() {
    delete fNotifier;
    if (fFd >= 0)
        close(fFd);
}

void TThreadWakeup::Wake() {
    const uint64_t one = 1;
    if (fFd >= 0) {
        [[maybe_unused]] const ssize_t n = write(fFd, &one, sizeof one);
        return;
    }
    // No descriptor to spare (the process is at its limit): the owner's event queue
    // carries the wake-up instead.
    PostQueuedCall(this, [this] { emit Woken(); });
}
