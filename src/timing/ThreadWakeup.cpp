#include "timing/ThreadWakeup.h"

#include "timing/QueuedCall.h"

#include <QSocketNotifier>

#include <cstdint>
#include <memory>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

// The wake-ups of one thread, with the eventfd they share. Lives while the thread
// has any; only the owner thread touches its list.
class TWakeupHub {
public:
    // This thread's hub, made on first use; null when no descriptor can be had.
    static TWakeupHub *Join(TThreadWakeup *member) {
        if (!tHub) {
            auto hub = std::make_unique<TWakeupHub>();
            if (!hub->Open())
                return nullptr;
            tHub = hub.release();
        }
        tHub->fMembers.push_back(member);
        ++tHub->fCount;
        return tHub;
    }

    void Leave(TThreadWakeup *member) {
        for (TThreadWakeup *&slot : fMembers)
            if (slot == member) {
                slot = nullptr;
                --fCount;
                break;
            }
        if (fDepth == 0)
            Tidy();
    }

    // Any thread.
    void Signal() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fFd, &one, sizeof one);
    }

    ~TWakeupHub() {
        delete fNotifier;
        if (fFd >= 0)
            close(fFd);
    }

private:
    bool Open() {
        fFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fFd < 0)
            return false;
        fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Read);
        QObject::connect(fNotifier, &QSocketNotifier::activated, fNotifier, [this] { TellMarked(); });
        return true;
    }

    // Each wake-up marked since the last look gets its Woken, in the order they were
    // made. A handler may make or destroy wake-ups, and may run a nested event loop
    // that comes back here: slots of destroyed ones are emptied, not removed, until
    // the outermost look ends.
    void TellMarked() {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(fFd, &count, sizeof count);
        ++fDepth;
        for (size_t i = 0; i < fMembers.size(); ++i) {
            TThreadWakeup *member = fMembers[i];
            // (A plain look first: most are not marked, and a locked exchange on each
            // of a hundred costs more than the wake.)
            if (member && member->fPending.load(std::memory_order_relaxed) &&
                member->fPending.exchange(false, std::memory_order_acq_rel))
                emit member->Woken();
        }
        --fDepth;
        if (fDepth == 0)
            Tidy();
    }

    // Drops the emptied slots; the last wake-up gone takes the hub with it (the
    // notifier may be the one whose signal is being handled: Qt allows that).
    void Tidy() {
        if (fCount == 0) {
            tHub = nullptr;
            delete this;
            return;
        }
        if (fMembers.size() > 2 * fCount) {
            std::vector<TThreadWakeup *> kept;
            kept.reserve(fCount);
            for (TThreadWakeup *member : fMembers)
                if (member)
                    kept.push_back(member);
            fMembers.swap(kept);
        }
    }

    static thread_local TWakeupHub *tHub;
    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
    std::vector<TThreadWakeup *> fMembers;  // null where one was destroyed
    size_t fCount = 0;                      // the live ones
    int fDepth = 0;                         // looks in progress (nested event loops)
};

thread_local TWakeupHub *TWakeupHub::tHub = nullptr;

TThreadWakeup::TThreadWakeup(QObject *parent) : QObject(parent), fHub(TWakeupHub::Join(this)) {}

TThreadWakeup::~TThreadWakeup() {
    if (fHub)
        fHub->Leave(this);
}

void TThreadWakeup::Wake() {
    if (fHub) {
        // Only the first wake since the owner looked writes: the others find it marked.
        if (!fPending.exchange(true, std::memory_order_acq_rel))
            fHub->Signal();
        return;
    }
    // No descriptor to spare (the process is at its limit): the owner's event queue
    // carries the wake-up instead.
    PostQueuedCall(this, [this] { emit Woken(); });
}
