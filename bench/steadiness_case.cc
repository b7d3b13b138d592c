// Steadiness: the handles and private bytes of the process before and after
// many calls of each exported function must be the same. Each function gets
// as many calls as fit in a few seconds, at most 100,000, after a warm-up
// that lets first-use caches settle. QXCreateInstance keeps one load per
// object by design: it runs in rounds of 1,000 that end with the
// QXFreeUnusedLibraries that gives them back.
#include "bench/cases.h"
#include "bench/process_usage.h"
#include "bench/steady_calls.h"
#include "bench/stopwatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {
namespace {

constexpr int kMostCalls = 100000;
constexpr int kFewestCalls = 1000;
constexpr double kBudgetPerFunctionUs = 2.5e6;
constexpr int kRound = 1000;

std::string Kilobytes(SIZE_T bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    return text;
}

// Runs `calls` calls, each round ended as the call asks; the failures.
int Run(const SteadyCall& steady, int calls) {
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        if (!steady.call()) ++failures;
        if (steady.roundEnd && (i + 1) % kRound == 0) steady.roundEnd();
    }
    if (steady.roundEnd) steady.roundEnd();
    return failures;
}

void Measure(BenchContext& context, const SteadyCall& steady) {
    // The warm-up also prices a call.
    const int warmUp = context.scale.smoke ? 5 : 300;
    Stopwatch watch;
    if (Run(steady, warmUp)) return context.report.AddFailure("steady " + steady.functions, "the calls fail");
    const double cost = watch.ElapsedMicroseconds() / warmUp;
    int calls = std::max(kFewestCalls, std::min(kMostCalls, static_cast<int>(kBudgetPerFunctionUs / cost)));
    if (steady.roundEnd) calls -= calls % kRound;
    if (context.scale.smoke) calls = 20;

    const ProcessUsage before = MeasureProcessUsage();
    Stopwatch timed;
    const int failures = Run(steady, calls);
    const double perCall = timed.ElapsedMicroseconds() / calls;
    const ProcessUsage after = MeasureProcessUsage();

    char name[512];
    std::snprintf(name, sizeof name, "steady %s x%d: handles %ld->%ld; private %s->%s", steady.functions.c_str(), calls,
                  before.handles, after.handles, Kilobytes(before.privateBytes).c_str(),
                  Kilobytes(after.privateBytes).c_str());
    Row row{name, FormatMicroseconds(perCall), "", "", "no growth", false};
    row.met = failures == 0 && after.handles == before.handles &&
              after.privateBytes <= before.privateBytes;
    if (failures) row.target = "no growth (" + std::to_string(failures) + " calls failed)";
    context.report.Add(row);
}

}  // namespace

void RunSteadinessCases(BenchContext& context) {
    // The counters' own first use allocates; not inside a measurement.
    MeasureProcessUsage();
    SteadyCalls steadyCalls(context.isolation);
    if (!steadyCalls.error().empty()) return context.report.AddFailure("steadiness", steadyCalls.error());
    for (const SteadyCall& steady : steadyCalls.Calls()) Measure(context, steady);
}

}  // namespace bench
