// The comparison harness itself: the order of the roads, what counts, the
// median and spread, and a failing call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/interleaved_comparison.h"

namespace {

qnbench::SteadyPlan ShortPlan(int callers) {
    qnbench::SteadyPlan plan;
    plan.callers = callers;
    plan.seconds = 0.05;
    plan.warmUpSeconds = 0.02;
    return plan;
}

TEST(SteadyComparison, TheOrderOfTheRoadsRotatesFromOneRepetitionToTheNext) {
    struct Case {
        int roads;
        std::string order;
    };
    const Case cases[] = {{1, "AAA"}, {2, "ABBAAB"}, {3, "ABCBCACAB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roads);
        std::string order;
        std::vector<qnbench::Road> roads;
        for (int i = 0; i < c.roads; ++i) {
            const char name = static_cast<char>('A' + i);
            roads.push_back({std::string(1, name), [](int) { return true; }, [&order, name] { order += name; }});
        }
        const qnbench::SteadyResult result = qnbench::CompareSteady(ShortPlan(2), roads);
        EXPECT_EQ(order, c.order);
        ASSERT_EQ(result.runs.size(), static_cast<std::size_t>(c.roads));
        for (const auto& runs : result.runs) EXPECT_EQ(runs.size(), 3u);
    }
}

// Every caller takes part; warm-up calls are made but not counted, and every
// counted call has its latency.
TEST(SteadyComparison, WarmUpCallsAreMadeButNotCounted) {
    std::vector<std::atomic<long>> made(4);
    const qnbench::SteadyResult result = qnbench::CompareSteady(ShortPlan(4), {{"only", [&](int caller) {
                                                                                    ++made.at(caller);
                                                                                    return true;
                                                                                }}});
    long total = 0;
    for (const auto& count : made) {
        EXPECT_GT(count.load(), 0);
        total += count;
    }
    long counted = 0;
    long all = 0;
    for (const qnbench::RoadRun& run : result.runs[0]) {
        EXPECT_EQ(static_cast<long>(run.latenciesUs.size()), run.calls);
        EXPECT_GT(run.calls, 0);
        EXPECT_LT(run.calls, run.allCalls);
        EXPECT_GE(run.seconds, 0.05);
        counted += run.calls;
        all += run.allCalls;
    }
    EXPECT_EQ(all, total);
    EXPECT_LT(counted, total);
}

// Calls longer than the whole measured time: the first of each caller warms
// up, and the loop goes on until a call has counted instead of reporting a
// road that made no call.
TEST(SteadyComparison, CallsLongerThanTheMeasuredTimeStillCount) {
    qnbench::SteadyPlan plan = ShortPlan(2);
    plan.seconds = 0.001;
    plan.warmUpSeconds = 0;
    plan.repetitions = 1;
    const qnbench::SteadyResult result = qnbench::CompareSteady(plan, {{"slow", [](int) {
                                                                            std::this_thread::sleep_for(
                                                                                std::chrono::milliseconds(20));
                                                                            return true;
                                                                        }}});
    const qnbench::RoadRun& run = result.runs[0][0];
    EXPECT_GE(run.calls, 1);
    EXPECT_GE(run.allCalls, run.calls + 2);
    EXPECT_GE(run.seconds, 0.02);
    EXPECT_GT(run.CallsPerSecond(), 0);
}

TEST(SteadyComparison, AFailingCallEndsTheRunNamingItsRoad) {
    try {
        qnbench::CompareSteady(ShortPlan(3), {{"good", [](int) { return true; }},
                                              {"bad", [](int caller) { return caller != 2; }}});
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("bad"), std::string::npos) << failure.what();
    }
}

TEST(SteadyComparison, MedianAndSpreadOfTheRepetitions) {
    struct Case {
        std::vector<double> values;
        double median, low, high;
    };
    const Case cases[] = {{{3, 1, 2}, 2, 1, 3}, {{5}, 5, 5, 5}, {{4, 1, 3, 2}, 2.5, 1, 4}, {{}, 0, 0, 0}};
    for (const Case& c : cases) {
        const qnbench::Spread spread = qnbench::Spread::Of(c.values);
        EXPECT_DOUBLE_EQ(spread.median, c.median);
        EXPECT_DOUBLE_EQ(spread.low, c.low);
        EXPECT_DOUBLE_EQ(spread.high, c.high);
    }
    EXPECT_EQ((qnbench::Spread{0.5, 0.25, 1.126}).Text(2), "0.25..1.13");
}

// The ratio pairs the roads' runs of the same repetition.
TEST(SteadyComparison, TheRatioIsTakenPerRepetition) {
    qnbench::SteadyResult result;
    const auto run = [](long calls) {
        qnbench::RoadRun made;
        made.calls = calls;
        made.seconds = 1;
        return made;
    };
    result.runs = {{run(100), run(200), run(400)}, {run(50), run(200), run(100)}};
    const qnbench::Spread ratio = result.Ratio(1, 0);
    EXPECT_DOUBLE_EQ(ratio.median, 0.5);
    EXPECT_DOUBLE_EQ(ratio.low, 0.25);
    EXPECT_DOUBLE_EQ(ratio.high, 1.0);
    EXPECT_DOUBLE_EQ(result.Rate(0).median, 200);
}

// The summary line keeps the fields older readers look for first, and adds
// the spread and both rates.
TEST(SteadyComparison, TheRoadLineNamesRatioLatencySpreadAndRates) {
    const auto run = [](long calls, double p99Us) {
        qnbench::RoadRun made;
        made.calls = calls;
        made.seconds = 2;
        made.latenciesUs = {p99Us};
        return made;
    };
    qnbench::SteadyResult result;
    result.runs = {{run(1000, 1000), run(1200, 1000), run(800, 1000)}, {run(500, 1500), run(300, 1500), run(600, 2000)}};
    testing::internal::CaptureStdout();
    qnbench::PrintRoadLine("core", 8, result, 1, 0, {"extra=1"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "road=core callers=8 ratio=0.50 p99_added_ms=0.50 spread=0.25..0.75 rate=250 base_rate=500 extra=1\n");
}

}  // namespace
