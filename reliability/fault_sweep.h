// The fault sweep: each exported function's main scenario runs once under the
// fault seam to record the platform calls it makes; then it runs again once
// per call site and error, with that one call failing. Every run must give
// the outcome its table names for that failure and give back every key,
// module, kernel handle, view and COM text it obtained.
#pragma once

#include "testing/fault_seam.h"

#include <windows.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace qxtest::sweep {

// An outcome that stands for the injected error itself (functions that pass
// the platform's error number on).
constexpr int kEcho = INT_MIN;

// An outcome of "not found" that is that of any other error.
constexpr int kAsOther = INT_MIN + 1;

// What a failure leads to, by the kind of the error.
struct Outcome {
    int moreData;
    int accessDenied;
    int other;
    // Where "not found" means no value rather than a failure.
    int notFound = kAsOther;

    int operator()(DWORD error) const;
};
constexpr Outcome Always(int outcome) { return {outcome, outcome, outcome}; }

// "registry" stands for every registry function of the seam.
constexpr const char kRegistry[] = "registry";

// Failing `function` at its calls first..last (last 0: no end) gives `outcome`.
// The first row that matches a call site decides; a call site without a row
// is a fault of the table.
struct Expectation {
    const char* function;
    int first;
    int last;
    Outcome outcome;
};
inline Expectation Every(const char* function, Outcome outcome) { return {function, 1, 0, outcome}; }
inline Expectation Nth(const char* function, int nth, Outcome outcome) { return {function, nth, nth, outcome}; }
inline Expectation From(const char* function, int first, Outcome outcome) { return {function, first, 0, outcome}; }

// One exported function's scenario. `arrange` runs with the seam installed
// and before any failure is planned (so what it obtains is counted too);
// `run` makes the calls that are failed in turn and returns the outcome;
// `cleanup` runs with every failure cleared and must give back what the
// scenario holds on purpose (a created object, a kept module).
struct Scenario {
    std::string name;
    std::string function;
    std::function<void(FaultSeam&)> arrange;
    std::function<int()> run;
    std::function<void()> cleanup;
    // The outcome without an injected failure, and a check of its effect.
    int success = 0;
    std::function<void()> check;
    std::vector<Expectation> expectations;
    // Calls the run must make, so that failing them is not vacuous.
    std::vector<const char*> calls;
    // Kernel handles that the framework, not this library, closes: the seam
    // cannot see those closes, so the scenario checks them itself.
    bool handlesClosedElsewhere = false;
};

// The errors each call site is failed with: those the result tables tell
// apart, and a generic one.
const std::vector<DWORD>& InjectedErrors();

// Failed calls that could only leak what they should close or give back (a
// handle, a held lock): no caller can act on them, so they are counted but
// never failed.
bool NeverFailed(const std::string& function);

// Runs the sweep of one scenario; `reset` brings the machine back to the
// state before `arrange` (called before every run).
void Sweep(const Scenario& scenario, const std::function<void()>& reset);

}  // namespace qxtest::sweep
