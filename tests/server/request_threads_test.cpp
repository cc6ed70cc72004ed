// The listener's request threads: every job posted runs, the queued ones in
// the order posted, and a job goes to the thread that became idle last.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/Qnrequest_threads.h"

namespace {

// A hang guard: the threads settle in far less on any machine.
constexpr std::chrono::seconds kSettle{20};

bool WaitUntilIdle(const RequestThreads& threads, std::size_t idle) {
    const auto until = std::chrono::steady_clock::now() + kSettle;
    while (threads.IdleThreads() != idle) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(RequestThreads, TheThreadIdleLastTakesTheNextJob) {
    constexpr std::size_t kThreads = 4;
    RequestThreads threads(kThreads);
    std::set<std::thread::id> ran;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WaitUntilIdle(threads, kThreads)) << i;
        std::promise<std::thread::id> where;
        threads.Post([&where] { where.set_value(std::this_thread::get_id()); });
        ran.insert(where.get_future().get());
    }
    EXPECT_EQ(ran.size(), 1u);
}

TEST(RequestThreads, JobsThatFindNoIdleThreadRunInTheOrderPosted) {
    RequestThreads threads(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    threads.Post([released] { released.wait(); });
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 10; ++i) {
        threads.Post([i, &mutex, &order] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    release.set_value();
    threads.Join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Posted from many threads at once, while the request threads come and go
// between idle and busy: none is lost, and what a job holds goes with it.
TEST(RequestThreads, JoinRunsEveryJobPostedBeforeIt) {
    constexpr int kPosters = 8;
    constexpr int kJobsEach = 500;
    std::atomic<int> ran{0};
    auto held = std::make_shared<int>(0);
    {
        RequestThreads threads(3);
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&threads, &ran, held] {
                for (int j = 0; j < kJobsEach; ++j) {
                    auto mine = std::make_unique<std::shared_ptr<int>>(held);  // a job that can only be moved
                    threads.Post([&ran, mine = std::move(mine)] { ran.fetch_add(1); });
                }
            });
        }
        for (std::thread& poster : posters) poster.join();
        threads.Join();
        EXPECT_EQ(ran.load(), kPosters * kJobsEach);
        EXPECT_EQ(held.use_count(), 1);
    }
}

TEST(RequestThreads, AJoinedPoolRunsNothingMore) {
    RequestThreads threads(2);
    threads.Join();
    std::atomic<bool> ran{false};
    threads.Post([&ran] { ran = true; });
    threads.Join();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(threads.IdleThreads(), 0u);
}

}  // namespace
