/*
 * Times two ways of doing the same work and reduces them to comparable figures. The threaded
 * comparison releases all callers together in each round and adds up calls, wall time and
 * latencies per road; the single-threaded one times whole batches instead. Both warm up first and
 * swap the order of the roads from round to round, so that neither gains from going second. The
 * remaining functions read the command line and format the summary line.
 */
#include "bench/common/interleaved_comparison.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qnbench {

namespace {

using Clock = std::chrono::steady_clock;

// One round of a road: every caller makes its calls; the round lasts from the
// first call's start to the last call's end.
void RunRound(int callers, int callsEach, const Call& call, RoadFigures* into) {
    // Each thread writes only to the slots of its own index, so the vectors need no lock. They are
    // sized here and must not grow while threads run.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(callers));
    std::vector<Clock::time_point> begins(static_cast<std::size_t>(callers));
    std::vector<Clock::time_point> ends(static_cast<std::size_t>(callers));
    // Chars rather than bools: vector<bool> packs its flags into shared words, which threads could
    // not write separately without a data race.
    std::vector<char> failed(static_cast<std::size_t>(callers), 0);
    // Holds every caller until the last thread exists, so the time to create threads stays out of
    // the round.
    std::barrier start(callers);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(callers));
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            const auto index = static_cast<std::size_t>(caller);
            latencies[index].reserve(static_cast<std::size_t>(callsEach));
            start.arrive_and_wait();
            begins[index] = Clock::now();
            // A caller stops at its first failure. The others finish their calls, and the failure
            // is thrown only after all threads are joined.
            for (int i = 0; i < callsEach && !failed[index]; ++i) {
                const Clock::time_point before = Clock::now();
                if (!call(caller)) failed[index] = 1;
                const Clock::time_point after = Clock::now();
                latencies[index].push_back(std::chrono::duration<double, std::micro>(after - before).count());
            }
            ends[index] = Clock::now();
        });
    }
    for (std::thread& thread : threads) thread.join();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::runtime_error("a call failed");
    // A warm-up round passes null: its calls must succeed, but its figures are dropped.
    if (into == nullptr) return;
    const Clock::time_point first = *std::min_element(begins.begin(), begins.end());
    const Clock::time_point last = *std::max_element(ends.begin(), ends.end());
    into->seconds += std::chrono::duration<double>(last - first).count();
    for (const std::vector<double>& mine : latencies) {
        into->calls += static_cast<long>(mine.size());
        into->latenciesUs.insert(into->latenciesUs.end(), mine.begin(), mine.end());
    }
}

}  // namespace

double RoadFigures::PercentileMs(double fraction) const {
    if (latenciesUs.empty()) return 0;
    std::vector<double> sorted = latenciesUs;
    std::sort(sorted.begin(), sorted.end());
    // Rounds to the nearest rank: with 200 samples, 0.99 gives 0.99 * 199 + 0.5 = 197.51, so index
    // 197, the 198th smallest.
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)] / 1000.0;
}

double Comparison::Ratio() const {
    const double baseRate = base.CallsPerSecond();
    return baseRate > 0 ? road.CallsPerSecond() / baseRate : 0;
}

Comparison CompareInterleaved(const Plan& plan, const Call& base, const Call& road) {
    const int rounds = std::max(1, plan.rounds);
    // Both divisions round up. With 2000 calls, 4 rounds and 128 callers, a round needs 500 calls,
    // so each caller makes 627 / 128 = 4; that is 512 a round and 2048 in all. The caller count is
    // a divisor here and must be at least 1.
    const int perRound = (plan.callsPerRoad + rounds - 1) / rounds;
    const int callsEach = std::max(1, (perRound + plan.callers - 1) / plan.callers);
    RunRound(plan.callers, plan.warmUpCallsPerCaller, base, nullptr);
    RunRound(plan.callers, plan.warmUpCallsPerCaller, road, nullptr);
    Comparison comparison;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            RunRound(plan.callers, callsEach, base, &comparison.base);
            RunRound(plan.callers, callsEach, road, &comparison.road);
        } else {
            RunRound(plan.callers, callsEach, road, &comparison.road);
            RunRound(plan.callers, callsEach, base, &comparison.base);
        }
    }
    return comparison;
}

double ThroughputRatio(int calls, int rounds, const std::function<void()>& base, const std::function<void()>& road) {
    rounds = std::max(1, rounds);
    // Rounded up and at least 1, so a run can make more calls than asked: 4 calls over 10 rounds
    // become 10.
    const int perRound = std::max(1, (calls + rounds - 1) / rounds);
    const auto timed = [perRound](const std::function<void()>& body) {
        const Clock::time_point before = Clock::now();
        for (int i = 0; i < perRound; ++i) body();
        return std::chrono::duration<double>(Clock::now() - before).count();
    };
    // Warm-up: caches, lazily fetched algorithms, the allocator's pools.
    for (int i = 0; i < std::max(1, perRound / 10); ++i) {
        base();
        road();
    }
    double baseSeconds = 0;
    double roadSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            baseSeconds += timed(base);
            roadSeconds += timed(road);
        } else {
            roadSeconds += timed(road);
            baseSeconds += timed(base);
        }
    }
    // Both bodies ran equally often, so the inverse ratio of times is the ratio of throughputs: 2
    // s for the base and 4 s for the road give 0.5.
    return roadSeconds > 0 ? baseSeconds / roadSeconds : 0;
}

bool SmokeRun(int argc, char** argv) {
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s (only --smoke)\n", argv[0], argv[i]);
            // Exits at once, so a mistyped option cannot start a full-length run.
            std::exit(2);
        }
    }
    return smoke;
}

void PrintSummary(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : " ") + field;
    std::printf("%s\n", line.c_str());
    // Flushed so that the line is out before the next measurement begins, even when the output
    // goes to a pipe.
    std::fflush(stdout);
}

std::string Field(const std::string& key, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return key + "=" + text;
}

std::string Field(const std::string& key, const std::string& value) { return key + "=" + value; }

}  // namespace qnbench
