#pragma once
// Roads to the same result, measured side by side in one run. Each road runs
// as a steady closed loop: every caller calls again as soon as its call
// returns, for a fixed time after a warm-up that is not counted. A repetition
// runs every road once; the order of the roads rotates from one repetition to
// the next (A B, B A, A B, ...), so that a machine that gets busier or calmer
// during the run weighs on every road alike. Figures are the median of the
// repetitions, with their lowest and highest beside it.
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

struct Road {
    std::string name;
    Call call;
    // Around each of its loops, warm-up included, outside the callers' threads.
    std::function<void()> before = {};
    std::function<void()> after = {};
};

// One road's loop in one repetition.
struct RoadRun {
    long calls = 0;       // calls that counted: at least one
    long allCalls = 0;    // warm-up included
    double seconds = 0;   // the measured time, or until the last counted call ended
    std::vector<double> latenciesUs;

    double CallsPerSecond() const { return seconds > 0 ? static_cast<double>(calls) / seconds : 0; }
    // The latency at that fraction (0.99: p99) in milliseconds.
    double PercentileMs(double fraction) const;
};

struct SteadyPlan {
    int callers = 1;
    double seconds = 2.0;        // measured, per road and repetition
    double warmUpSeconds = 0.5;  // before it, per road and repetition
    int repetitions = 3;
};

// The median of some figures with the lowest and the highest of them.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;

    static Spread Of(std::vector<double> values);
    // "low..high" with that many decimals.
    std::string Text(int decimals) const;
};

// What the roads did: runs[road][repetition].
struct SteadyResult {
    std::vector<std::vector<RoadRun>> runs;

    Spread Rate(std::size_t road) const;
    // Of `road` over `base`, taken per repetition (both ran next to each other).
    Spread Ratio(std::size_t road, std::size_t base) const;
    Spread P99AddedMs(std::size_t road, std::size_t base) const;
};

// Runs every road by the plan's callers; throws std::runtime_error, naming
// the road, when a call fails.
SteadyResult CompareSteady(const SteadyPlan& plan, const std::vector<Road>& roads);

// The plan of a point: the full one, or a smoke run's few calls.
SteadyPlan PointPlan(int callers, bool smoke);

// Prints `road=NAME callers=N ratio=R p99_added_ms=X spread=LO..HI rate=CPS
// base_rate=CPS` for roads[road] against roads[base], plus the extra fields:
// the median ratio and its range over the repetitions, the median added p99
// latency, and the median calls per second of the road and of its base.
void PrintRoadLine(const std::string& name, int callers, const SteadyResult& result, std::size_t road,
                   std::size_t base, const std::vector<std::string>& extra = {});

// Single-threaded throughput of two bodies run `calls` times each, in
// alternating rounds, timed per round rather than per call (for calls too
// short to time one by one). The ratio is base time over road time.
double ThroughputRatio(int calls, int rounds, const std::function<void()>& base, const std::function<void()>& road);

// Whether the arguments ask for a smoke run; any other argument is an error.
bool SmokeRun(int argc, char** argv);

// The arguments of a road benchmark: --smoke, and --callers N,M,... to run
// only those points (for a profile of one point); anything else is an error.
struct RoadOptions {
    bool smoke = false;
    std::vector<int> callers;
};
RoadOptions ParseRoadOptions(int argc, char** argv, const std::vector<int>& defaultCallers);

// Prints one summary line; fields are "key=value" texts.
void PrintSummary(const std::vector<std::string>& fields);
std::string Field(const std::string& key, double value, int decimals = 2);
std::string Field(const std::string& key, const std::string& value);

}  // namespace qnbench
