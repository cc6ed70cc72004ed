#include "platform/com_counter.h"
#include "platform/event.h"
#include "platform/reentrant_lock.h"
#include "platform/thread_info.h"
#include "platform/thread_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Counts the objects alive, for the slot's tests.
std::atomic<int> gSlotObjects{0};
struct SlotObject {
    SlotObject() { gSlotObjects.fetch_add(1); }
    ~SlotObject() { gSlotObjects.fetch_sub(1); }
    SlotObject(const SlotObject&) = delete;
    SlotObject& operator=(const SlotObject&) = delete;
};

// A slot freed while threads that used it still run (a caller's thread
// outliving the module that logged on it) frees their objects too; a thread
// ending before frees its own, and one ending after frees nothing twice.
TEST(ThreadSlot, EveryThreadsObjectIsFreedOnceByItsEndOrTheSlots) {
    auto slot = std::make_unique<platform::ThreadSlot<SlotObject>>();
    SlotObject* mine = slot->Get();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(slot->Get(), mine) << "one object per thread";
    std::thread([&] { EXPECT_NE(slot->Get(), mine); }).join();
    EXPECT_EQ(gSlotObjects.load(), 1) << "the ended thread freed its own";

    std::mutex mutex;
    std::condition_variable changed;
    bool used = false;
    bool slotGone = false;
    std::thread outliving([&] {
        slot->Get();
        std::unique_lock<std::mutex> lock(mutex);
        used = true;
        changed.notify_all();
        changed.wait(lock, [&] { return slotGone; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return used; });
    }
    EXPECT_EQ(gSlotObjects.load(), 2);
    slot.reset();
    EXPECT_EQ(gSlotObjects.load(), 0) << "the slot freed the objects of the running thread and its own";
    {
        std::lock_guard<std::mutex> lock(mutex);
        slotGone = true;
    }
    changed.notify_all();
    outliving.join();
    EXPECT_EQ(gSlotObjects.load(), 0);
}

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

// The pool's hand-off: a request and its reply cross between two threads
// through two events, set and reset in the pool's order, many times over. A
// wake-up lost between a Set and a Wait would stop both threads; what was
// written before a Set must be seen after the Wait.
TEST(Event, HandsOffBackAndForthWithoutLosingAWakeUp) {
    constexpr int kRounds = 20000;
    platform::Event start;
    platform::Event done;
    std::atomic<bool> stop{false};
    int request = 0;  // ordered by the events alone
    int reply = 0;
    std::atomic<int> wrongReplies{0};
    std::thread worker([&] {
        for (int i = 1; i <= kRounds && !stop; ++i) {
            start.Wait();
            if (stop) break;
            reply = request * 2;
            start.Reset();
            done.Set();
        }
    });
    platform::Event finished;
    std::thread dispatcher([&] {
        for (int i = 1; i <= kRounds && !stop; ++i) {
            request = i;
            start.Set();
            done.Wait();
            if (!stop && reply != i * 2) ++wrongReplies;
            done.Reset();
        }
        finished.Set();
    });
    // A generous bound: only a lost wake-up takes this long.
    const bool ended = finished.WaitFor(std::chrono::seconds(120));
    if (!ended) {
        stop = true;
        start.Set();
        done.Set();
    }
    dispatcher.join();
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(wrongReplies.load(), 0);
}

TEST(Event, AWaitWithATimeLimitEndsWhenSetMeanwhile) {
    platform::Event event;
    std::thread setter([&] { event.Set(); });
    // Set long before the limit: the wait ends then, not at the limit.
    EXPECT_TRUE(event.WaitFor(std::chrono::seconds(120)));
    setter.join();
    platform::Event never;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(never.WaitFor(std::chrono::milliseconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(20));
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
