#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ebank/node_pool.h"
#include "ebank/row.h"

using namespace ebank;

namespace {

// A row of `count` fields whose names and values carry the tag.
Row TaggedRow(const std::string& tag, std::size_t count) {
    Row row;
    for (std::size_t i = 0; i < count; ++i) {
        row.SetField(Field("f" + std::to_string(i), tag + ":" + std::to_string(i) + std::string(20, 'v')));
    }
    return row;
}

std::string Mismatch(const Row& row, const std::string& tag, std::size_t count) {
    std::size_t seen = 0;
    for (auto it = row.FieldsBegin(); it != row.FieldsEnd(); ++it, ++seen) {
        const std::string index = it->first.substr(1);
        if (it->second.GetName() != it->first || it->second.GetValue() != tag + ":" + index + std::string(20, 'v')) {
            return tag + " " + it->first + "=" + it->second.GetValue();
        }
    }
    return seen == count ? "" : tag + " holds " + std::to_string(seen) + " fields";
}

// Rows are made on one thread and freed on the next while that thread makes
// its own from the nodes it got back: every row keeps exactly its fields.
TEST(NodePool, RowsFreedOnAnotherThreadKeepTheirFields) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr std::size_t kFields = 50;
    std::vector<std::vector<Row>> handed(kThreads);
    std::vector<std::string> faults(kThreads);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::vector<Row>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Check and free what the previous thread of the ring made.
                std::vector<Row> received = std::move(handed[(t + 1) % kThreads]);
                for (std::size_t r = 0; r < received.size() && faults[t].empty(); ++r) {
                    const std::string tag = std::to_string(round - 1) + "/" + std::to_string((t + 1) % kThreads) +
                                            "/" + std::to_string(r);
                    faults[t] = Mismatch(received[r], tag, kFields);
                }
                received.clear();
                for (std::size_t r = 0; r < 10; ++r) {
                    const std::string tag = std::to_string(round) + "/" + std::to_string(t) + "/" + std::to_string(r);
                    made[t].push_back(TaggedRow(tag, kFields));
                    if (faults[t].empty()) faults[t] = Mismatch(made[t].back(), tag, kFields);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        handed = std::move(made);
        for (int t = 0; t < kThreads; ++t) ASSERT_EQ(faults[t], "") << "round " << round;
    }
}

// A huge message cannot pin memory: a thread keeps at most its share of the
// nodes it freed, all threads together at most the process's, and what is
// kept is handed out again.
TEST(NodePool, KeptNodesAreBoundedAndReused) {
    if (!node_pool::kEnabled) GTEST_SKIP() << "the pool is off in this build";
    constexpr int kThreads = 5;
    constexpr std::size_t kFields = node_pool::kMaxKeptPerThread + 5000;
    std::vector<std::size_t> keptAfterFree(kThreads);
    std::vector<std::size_t> keptAfterReuse(kThreads);
    std::atomic<int> freed{0};
    std::atomic<bool> counted{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            { Row huge = TaggedRow("huge", kFields); }
            keptAfterFree[t] = node_pool::KeptOnThisThread();
            { Row small = TaggedRow("small", 1000); keptAfterReuse[t] = node_pool::KeptOnThisThread(); }
            // Every thread keeps its nodes until all have been counted.
            ++freed;
            while (!counted) std::this_thread::yield();
        });
    }
    while (freed < kThreads) std::this_thread::yield();
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_LE(keptAfterFree[t], node_pool::kMaxKeptPerThread) << t;
        // A thread that found the process's budget spent keeps fewer, maybe none.
        EXPECT_EQ(keptAfterReuse[t], keptAfterFree[t] - std::min<std::size_t>(keptAfterFree[t], 1000)) << t;
        total += keptAfterFree[t];
    }
    counted = true;
    for (auto& thread : threads) thread.join();
    EXPECT_LE(total, node_pool::kMaxKeptInProcess);
    EXPECT_GT(total, node_pool::kMaxKeptPerThread);  // more than one thread kept some
}

}  // namespace
