/*
 * Compares the speed of several ways to do the same call by running them in turns. CompareSteady
 * gives each road one multi-threaded RunLoop per repetition, and SteadyResult sets runs of the
 * same repetition against each other before taking a median, so a slow spell of the machine weighs
 * less. ThroughputRatio is the single-threaded counterpart for short functions. The rest reads the
 * command line, ending the process on a bad argument, and prints key=value lines.
 */
#include "bench/common/interleaved_comparison.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qnbench {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

// One road's steady loop: all callers start together, call back to back,
// and stop starting calls when the measured time is over. Each caller's
// first call, and every call that starts before the measured time, warms up;
// the others count. On a machine so busy that no call counted by the end, the
// callers go on until one has: a road's figures never rest on nothing.
RoadRun RunLoop(const SteadyPlan& plan, const Road& road) {
    // The optional hooks run on the calling thread, outside the measured time. `after` also runs
    // when a call returned false, since the exception is thrown behind it.
    if (road.before) road.before();
    const auto callers = static_cast<std::size_t>(std::max(1, plan.callers));
    // One slot per caller, written by its own thread alone and read after the join, so no lock is
    // needed.
    std::vector<std::vector<double>> latencies(callers);
    std::vector<Clock::time_point> lastEnds(callers);
    std::atomic<bool> failed{false};
    std::atomic<long> allCalls{0};
    std::atomic<long> counted{0};  // callers with a counted call
    Clock::time_point measuredFrom;
    Clock::time_point until;
    // The barrier runs this once, when the last caller has arrived and before any is let go, so
    // all of them read the same two times without a race. A completion function has to be
    // noexcept.
    std::barrier start(static_cast<std::ptrdiff_t>(callers), [&]() noexcept {
        measuredFrom = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(plan.warmUpSeconds));
        until = measuredFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan.seconds));
    });
    std::vector<std::thread> threads;
    threads.reserve(callers);
    for (std::size_t caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            // Done before the barrier, so the first 4096 samples cost no reallocation while the
            // clock runs.
            latencies[caller].reserve(4096);
            start.arrive_and_wait();
            // A caller without a counted call thus leaves the latest end unaffected.
            lastEnds[caller] = measuredFrom;
            long made = 0;
            while (!failed.load(std::memory_order_relaxed)) {
                const Clock::time_point before = Clock::now();
                // The start of a call decides: with 0.02 s warm-up and 0.1 s measured, a call
                // begun at 0.119 s still runs and counts, even if it ends at 0.125 s.
                if (made > 0 && before >= until && counted.load(std::memory_order_relaxed) > 0) break;
                ++made;
                if (!road.call(static_cast<int>(caller))) {
                    // The other callers see the flag before their next call. An exception leaving
                    // a thread would end the whole program, so the throw waits until all are
                    // joined.
                    failed = true;
                    break;
                }
                const Clock::time_point after = Clock::now();
                if (made == 1 || before < measuredFrom) continue;  // warm-up
                latencies[caller].push_back(std::chrono::duration<double, std::micro>(after - before).count());
                lastEnds[caller] = after;
                // Adds one per caller, at its first sample, so the shared counter is not touched
                // on each call.
                if (latencies[caller].size() == 1) counted.fetch_add(1, std::memory_order_relaxed);
            }
            allCalls.fetch_add(made);
        });
    }
    for (std::thread& thread : threads) thread.join();
    if (road.after) road.after();
    if (failed) throw std::runtime_error("a call failed");
    // A call that runs past the end lengthens the time: with 0.1 s measured and the last counted
    // call ending 5 ms late, `seconds` is 0.105.
    RoadRun run;
    run.allCalls = allCalls;
    // The callers went on calling at least until the end of the measured time.
    run.seconds = Seconds(std::max(until, *std::max_element(lastEnds.begin(), lastEnds.end())) - measuredFrom);
    for (const std::vector<double>& mine : latencies) {
        run.calls += static_cast<long>(mine.size());
        run.latenciesUs.insert(run.latenciesUs.end(), mine.begin(), mine.end());
    }
    return run;
}

}  // namespace

double RoadRun::PercentileMs(double fraction) const {
    if (latenciesUs.empty()) return 0;
    std::vector<double> sorted = latenciesUs;
    std::sort(sorted.begin(), sorted.end());
    // Rounds to the nearest rank without interpolating: for 200 values and 0.99 it is 0.99 * 199 +
    // 0.5 = 197.51, so index 197. The samples are in microseconds, hence the division below.
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)] / 1000.0;
}

Spread Spread::Of(std::vector<double> values) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count takes the mean of the middle two: 1, 2, 4, 10 gives 3.
    spread.median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    return spread;
}

std::string Spread::Text(int decimals) const {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f..%.*f", decimals, low, decimals, high);
    return text;
}

Spread SteadyResult::Rate(std::size_t road) const {
    std::vector<double> rates;
    for (const RoadRun& run : runs.at(road)) rates.push_back(run.CallsPerSecond());
    return Spread::Of(rates);
}

// One ratio per repetition, then the median of those. If the machine halves its speed between
// repetitions, 90 against 100 and 45 against 50 both give 0.9. A base rate of 0 gives 0 instead of
// a division by zero.
Spread SteadyResult::Ratio(std::size_t road, std::size_t base) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < runs.at(road).size(); ++i) {
        const double baseRate = runs.at(base).at(i).CallsPerSecond();
        ratios.push_back(baseRate > 0 ? runs.at(road)[i].CallsPerSecond() / baseRate : 0);
    }
    return Spread::Of(ratios);
}

// Subtracted within each repetition, like the ratios; negative where the road had the lower 99th
// percentile.
Spread SteadyResult::P99AddedMs(std::size_t road, std::size_t base) const {
    std::vector<double> added;
    for (std::size_t i = 0; i < runs.at(road).size(); ++i) {
        added.push_back(runs.at(road)[i].PercentileMs(0.99) - runs.at(base).at(i).PercentileMs(0.99));
    }
    return Spread::Of(added);
}

SteadyResult CompareSteady(const SteadyPlan& plan, const std::vector<Road>& roads) {
    SteadyResult result;
    result.runs.resize(roads.size());
    const int repetitions = std::max(1, plan.repetitions);
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        // Rotated: with two roads the order goes A B, B A, A B.
        for (std::size_t step = 0; step < roads.size(); ++step) {
            const std::size_t index = (step + static_cast<std::size_t>(repetition)) % roads.size();
            try {
                result.runs[index].push_back(RunLoop(plan, roads[index]));
            } catch (const std::runtime_error& failure) {
                // Adds the road's name, as RunLoop does not know which one failed. One failure
                // ends the comparison and drops the runs made so far.
                throw std::runtime_error(roads[index].name + ": " + failure.what());
            }
        }
    }
    return result;
}

// A smoke run shortens only the times; the repetitions stay at the plan's default.
SteadyPlan PointPlan(int callers, bool smoke) {
    SteadyPlan plan;
    plan.callers = callers;
    if (smoke) {
        plan.seconds = 0.1;
        plan.warmUpSeconds = 0.02;
    }
    return plan;
}

void PrintRoadLine(const std::string& name, int callers, const SteadyResult& result, std::size_t road,
                   std::size_t base, const std::vector<std::string>& extra) {
    // The printed `spread` is the low..high range of this ratio, not of the rates.
    const Spread ratio = result.Ratio(road, base);
    std::vector<std::string> fields = {Field("road", name),
                                       Field("callers", callers, 0),
                                       Field("ratio", ratio.median),
                                       Field("p99_added_ms", result.P99AddedMs(road, base).median),
                                       Field("spread", ratio.Text(2)),
                                       Field("rate", result.Rate(road).median, 0),
                                       Field("base_rate", result.Rate(base).median, 0)};
    fields.insert(fields.end(), extra.begin(), extra.end());
    PrintSummary(fields);
}

// Base time over road time, so above 1 the road is faster: 2 s for the base and 2.5 s for the road
// give 0.8.
double ThroughputRatio(int calls, int rounds, const std::function<void()>& base, const std::function<void()>& road) {
    rounds = std::max(1, rounds);
    // Rounded up, so no fewer calls are made than asked: 1000 calls in 3 rounds become 334 a
    // round, 1002 in all.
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
        // The order alternates so that neither side always runs first or gains from a steady drift
        // in the machine's speed.
        if (round % 2 == 0) {
            baseSeconds += timed(base);
            roadSeconds += timed(road);
        } else {
            roadSeconds += timed(road);
            baseSeconds += timed(base);
        }
    }
    return roadSeconds > 0 ? baseSeconds / roadSeconds : 0;
}

bool SmokeRun(int argc, char** argv) {
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s (only --smoke)\n", argv[0], argv[i]);
            std::exit(2);
        }
    }
    return smoke;
}

// The last entry of defaultCallers is the upper limit for --callers, so the list must not be empty
// and should end with its largest count.
RoadOptions ParseRoadOptions(int argc, char** argv, const std::vector<int>& defaultCallers) {
    RoadOptions options;
    options.callers = defaultCallers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            options.smoke = true;
            continue;
        }
        // Without a value behind it, --callers falls through to the unknown-argument message. A
        // later --callers replaces an earlier one.
        if (std::strcmp(argv[i], "--callers") == 0 && i + 1 < argc) {
            options.callers.clear();
            for (const char* cursor = argv[++i]; *cursor != '\0';) {
                char* end = nullptr;
                const long count = std::strtol(cursor, &end, 10);
                // Refuses text without digits, counts out of range and any separator but a comma.
                // A number too large for long comes back as the largest long and fails the range
                // check.
                if (end == cursor || count < 1 || count > defaultCallers.back() || (*end != ',' && *end != '\0')) {
                    std::fprintf(stderr, "%s: --callers takes counts from 1 to %d, comma-separated\n", argv[0],
                                 defaultCallers.back());
                    std::exit(2);
                }
                options.callers.push_back(static_cast<int>(count));
                cursor = *end == ',' ? end + 1 : end;
            }
            continue;
        }
        std::fprintf(stderr, "%s: unknown argument %s (--smoke, --callers N,M,...)\n", argv[0], argv[i]);
        std::exit(2);
    }
    return options;
}

void PrintSummary(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : " ") + field;
    std::printf("%s\n", line.c_str());
    // Flushed line by line, so results show at once even when stdout is a pipe.
    std::fflush(stdout);
}

// Rounds to the given places: "ratio" with 0.9137 and two decimals gives "ratio=0.91".
std::string Field(const std::string& key, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return key + "=" + text;
}

std::string Field(const std::string& key, const std::string& value) { return key + "=" + value; }

}  // namespace qnbench
