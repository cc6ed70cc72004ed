/*
 * Checks thread ids, a reentrant lock, a manual-reset event and a per-thread initialisation
 * counter, each with real threads. Results come back through atomics or through plain variables
 * read only after join, which orders the accesses. The threads are joined before the objects they
 * use go out of scope.
 */
#include "platform/com_counter.h"
#include "platform/event.h"
#include "platform/reentrant_lock.h"
#include "platform/thread_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ThreadInfo, IdsDifferPerThreadAndStayStable) {
    const std::uint32_t mine = platform::CurrentThreadId();
    EXPECT_EQ(platform::CurrentThreadId(), mine);
    std::uint32_t other = 0;
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(ReentrantLock, OwnerMayTakeItAgainOthersWait) {
    platform::ReentrantLock lock;
    lock.Lock();
    lock.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    // Two Lock calls need two Unlock calls; this is the first.
    lock.Unlock();
    // Still held once: the other thread must not get it.
    platform::Event never;
    // An event that is never set serves as a pause, time for the other thread to take a lock
    // wrongly let go.
    never.WaitFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    platform::Event event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(1)));

    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
        // A waiter may get here before or after Set; both pass, since the event stays set.
        event.Wait();
        ++passed;
    });
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));  // stays set
    event.Reset();
    EXPECT_FALSE(event.IsSet());

    platform::Event initiallySet(true);
    EXPECT_TRUE(initiallySet.IsSet());
}

TEST(ComCounter, CountsPerThreadAndNeverGoesNegative) {
    EXPECT_EQ(platform::ComInitCount(), 0);
    // A surplus call at zero must leave no debt: a count of -1 would make the later 2 come out as
    // 1.
    platform::ComUninitialize();
    EXPECT_EQ(platform::ComInitCount(), 0);
    platform::ComInitialize();
    platform::ComInitialize();
    int otherThread = -1;
    std::thread([&] { otherThread = platform::ComInitCount(); }).join();
    EXPECT_EQ(otherThread, 0);
    EXPECT_EQ(platform::ComInitCount(), 2);
    platform::ComUninitialize();
    platform::ComUninitialize();
    EXPECT_EQ(platform::ComInitCount(), 0);
}

}  // namespace
