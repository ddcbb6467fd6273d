/*
 * Defines the process-wide posting mutex and the member-name form of the queued post.
 */
#include "timing/QueuedCall.h"

std::mutex &QueuedCallMutex() {
    static std::mutex mutex;
    return mutex;
}

bool PostQueuedCall(QObject *receiver, const char *member) {
    std::lock_guard<std::mutex> lock(QueuedCallMutex());
    return QMetaObject::invokeMethod(receiver, member, Qt::QueuedConnection);
}
