#include "timing/ThreadWakeup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <dirent.h>

namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Runs the event loop until `done` holds or two seconds pass.
template <class Done>
bool SpinUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void SpinBriefly() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace

// The wake-ups of a thread share one descriptor, and each hears only its own wakes:
// a wake-up woken from other threads, any number of times before its owner looks,
// is told once per look; one never woken is never told.
TEST(ThreadWakeup, ManyShareOneDescriptorAndEachHearsOnlyItsOwn) {
    constexpr int kCount = 40;
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<TThreadWakeup>> wakeups;
    std::vector<int> heard(kCount, 0);
    for (int i = 0; i < kCount; ++i) {
        wakeups.push_back(std::make_unique<TThreadWakeup>());
        QObject::connect(wakeups.back().get(), &TThreadWakeup::Woken, [&heard, i] { ++heard[size_t(i)]; });
    }
    EXPECT_LE(OpenDescriptors() - before, 1);

    for (int round = 1; round <= 3; ++round) {
        // The even ones, each woken five times from four threads.
        std::vector<std::thread> wakers;
        for (int t = 0; t < 4; ++t)
            wakers.emplace_back([&wakeups] {
                for (int repeat = 0; repeat < 5; ++repeat)
                    for (size_t i = 0; i < wakeups.size(); i += 2)
                        wakeups[i]->Wake();
            });
        for (std::thread &waker : wakers)
            waker.join();
        ASSERT_TRUE(SpinUntil([&] {
            for (int i = 0; i < kCount; i += 2)
                if (heard[size_t(i)] < round)
                    return false;
            return true;
        }));
        SpinBriefly();
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(heard[size_t(i)], i % 2 == 0 ? round : 0) << "wake-up " << i << ", round " << round;
    }
}

// A handler may destroy wake-ups (woken or not) and make new ones; the destroyed are
// not told, the new work, and once the last is gone a new one gets a descriptor again.
TEST(ThreadWakeup, HandlersMayDestroyAndMakeWakeups) {
    auto first = std::make_unique<TThreadWakeup>();
    auto doomed = std::make_unique<TThreadWakeup>();
    std::unique_ptr<TThreadWakeup> born;
    int doomedHeard = 0, bornHeard = 0;
    QObject::connect(doomed.get(), &TThreadWakeup::Woken, [&] { ++doomedHeard; });
    QObject::connect(first.get(), &TThreadWakeup::Woken, [&] {
        doomed.reset();
        born = std::make_unique<TThreadWakeup>();
        QObject::connect(born.get(), &TThreadWakeup::Woken, [&] { ++bornHeard; });
    });
    doomed->Wake();
    first->Wake();
    ASSERT_TRUE(SpinUntil([&] { return born != nullptr; }));
    SpinBriefly();
    EXPECT_EQ(doomedHeard, 0);
    std::thread([&] { born->Wake(); }).join();
    EXPECT_TRUE(SpinUntil([&] { return bornHeard == 1; }));

    first.reset();
    born.reset();
    // All gone (and the shared descriptor with them, unless another test left one):
    // a new one starts afresh.
    const int before = OpenDescriptors();
    TThreadWakeup again;
    EXPECT_LE(OpenDescriptors() - before, 1);
    int againHeard = 0;
    QObject::connect(&again, &TThreadWakeup::Woken, [&] { ++againHeard; });
    std::thread([&] { again.Wake(); }).join();
    EXPECT_TRUE(SpinUntil([&] { return againHeard == 1; }));
}
