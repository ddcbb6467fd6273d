#pragma once

#include <QObject>

#include <mutex>
#include <utility>

// Hands a call to a receiver's thread through that thread's event queue, from any
// thread. Qt appends the event under a lock of its own that ThreadSanitizer cannot
// see, so two threads posting to one queue look unordered to it; every post from
// this program's threads goes through here and also holds one process-wide mutex
// while the event is appended, which makes that order visible. Nothing runs under
// it but the append: the call itself runs later, on the receiver's thread.
std::mutex &QueuedCallMutex();

template <typename Functor>
bool PostQueuedCall(QObject *receiver, Functor &&fn) {
    std::lock_guard<std::mutex> lock(QueuedCallMutex());
    return QMetaObject::invokeMethod(receiver, std::forward<Functor>(fn), Qt::QueuedConnection);
}

// The same for an invokable member named as Qt names it ("DeliverNotices").
bool PostQueuedCall(QObject *receiver, const char *member);
