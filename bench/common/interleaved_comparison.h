#pragma once
// Two roads to the same result, measured side by side in one run: a warm-up
// of both, then rounds that alternate which road goes first (A B, B A, ...),
// each road making the same fixed number of calls. Only ratios count: the
// machine may be busy, but it is equally busy for both roads.
//
// Every benchmark program (bench_*) ends its output with summary lines of the
// form `name key=value ...` or `key=value key=value ...`, which bench/run.sh
// collects; `--smoke` makes a program run a few calls per point only, to show
// in the test suite that it still works.

#include <functional>
#include <string>
#include <vector>

namespace qnbench {

// One call of a road by one of the callers (0 .. callers-1); false when the
// call failed.
using Call = std::function<bool(int caller)>;

struct RoadFigures {
    long calls = 0;
    double seconds = 0;  // summed over the rounds, wall time of all callers
    std::vector<double> latenciesUs;

    double CallsPerSecond() const { return seconds > 0 ? static_cast<double>(calls) / seconds : 0; }
    // The latency at that fraction (0.99: p99) in milliseconds.
    double PercentileMs(double fraction) const;
};

struct Comparison {
    RoadFigures base;
    RoadFigures road;

    // Throughput of the road over that of the base: 1.0 is as fast.
    double Ratio() const;
    double P99AddedMs() const { return road.PercentileMs(0.99) - base.PercentileMs(0.99); }
};

struct Plan {
    int callers = 1;
    int callsPerRoad = 2000;  // over all callers and rounds; rounded up to whole rounds
    int rounds = 4;
    int warmUpCallsPerCaller = 2;
};

// Runs the plan; throws std::runtime_error when a call fails.
Comparison CompareInterleaved(const Plan& plan, const Call& base, const Call& road);

// Single-threaded throughput of two bodies run `calls` times each, in
// alternating rounds, timed per round rather than per call (for calls too
// short to time one by one). The ratio is base time over road time.
double ThroughputRatio(int calls, int rounds, const std::function<void()>& base, const std::function<void()>& road);

// Whether the arguments ask for a smoke run; any other argument is an error.
bool SmokeRun(int argc, char** argv);

// Prints one summary line; fields are "key=value" texts.
void PrintSummary(const std::vector<std::string>& fields);
std::string Field(const std::string& key, double value, int decimals = 2);
std::string Field(const std::string& key, const std::string& value);

}  // namespace qnbench
