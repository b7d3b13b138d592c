/*
 * Runs a scenario once untouched to record its platform calls, then replays it with one of those
 * calls failing at a time. Each recorded call is matched to a row of the scenario's table, which
 * turns the injected error into the expected outcome, and resources still held after cleanup count
 * as a failure. Counts from all sweeps gather in one process-wide record, printed at the end.
 */
#include "reliability/fault_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace qxtest::sweep {
namespace {

// A "registry" row covers only these names; a function not listed, such as
// RegNotifyChangeKeyValue, needs its own row or the sweep reports a missing expectation.
const char* const kRegistryFunctions[] = {"RegOpenKeyExA",   "RegCreateKeyExA", "RegQueryValueExA",
                                          "RegSetValueExA",  "RegDeleteValueA", "RegDeleteKeyA",
                                          "RegEnumKeyExA",   "RegEnumValueA",   "RegEnumKeyExW",
                                          "RegEnumValueW",   "RegQueryValueExW", "RegQueryInfoKeyA",
                                          "RegCloseKey"};

bool IsRegistryFunction(const std::string& function) {
    for (const char* name : kRegistryFunctions)
        if (function == name) return true;
    return false;
}

bool Matches(const Expectation& row, const std::string& function, int nth) {
    const bool named = std::strcmp(row.function, kRegistry) == 0 ? IsRegistryFunction(function)
                                                                 : function == row.function;
    // Calls are numbered from 1, separately for each function. Nth(f, 2) sets first and last to 2
    // and takes only call 2; From(f, 8) sets last to 0 and takes call 8 onwards.
    return named && nth >= row.first && (row.last == 0 || nth <= row.last);
}

// Totals of every sweep this process ran, printed once all tests are done.
struct Totals {
    std::set<std::string> functions;
    int scenarios = 0;
    int callSites = 0;
    int neverFailed = 0;
    int injected = 0;
    int mismatched = 0;
};
Totals& ProcessTotals() {
    static Totals totals;
    return totals;
}

class TotalsReport : public ::testing::Environment {
public:
    void TearDown() override {
        const Totals& t = ProcessTotals();
        if (t.scenarios == 0) return;
        std::printf("[fault sweep] %d exported functions in %d scenarios, %d call sites failed in turn (%d more "
                    "calls never failed: closes, releases, and calls that cannot fail), %d failures injected, %d gave the "
                    "tabulated outcome and gave everything back, %d did not\n",
                    static_cast<int>(t.functions.size()), t.scenarios, t.callSites, t.neverFailed, t.injected,
                    t.injected - t.mismatched, t.mismatched);
        std::fflush(stdout);
    }
};
// Registered during static initialization, so before the tests run; googletest owns the object,
// and nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const kTotalsReport = ::testing::AddGlobalTestEnvironment(new TotalsReport);

// Everything the run obtained is given back. Returns whether it balanced.
bool Balanced(const FaultSeam& seam, const Scenario& scenario) {
    bool ok = true;
    auto expectZero = [&ok](int held, const char* what) {
        EXPECT_EQ(held, 0) << what << " left behind";
        ok = ok && held == 0;
    };
    expectZero(seam.OpenKeys(), "registry keys");
    expectZero(seam.LoadedModules(), "module loads");
    if (!scenario.handlesClosedElsewhere) expectZero(seam.KernelHandles(), "kernel handles");
    expectZero(seam.MappedViews(), "mapped views");
    expectZero(seam.ComTexts(), "COM texts");
    return ok;
}

}  // namespace

int Outcome::operator()(DWORD error) const {
    // ERROR_FILE_NOT_FOUND falls through to `other` while notFound is still kAsOther: {1, 2, 3}
    // gives 3 for it, but {1, 2, 3, 0} gives 0.
    int outcome = error == ERROR_MORE_DATA        ? moreData
                  : error == ERROR_ACCESS_DENIED  ? accessDenied
                  : error == ERROR_FILE_NOT_FOUND && notFound != kAsOther ? notFound
                                                  : other;
    // Resolved last, so any field may hold kEcho: Always(kEcho) turns ERROR_GEN_FAILURE into 31.
    return outcome == kEcho ? static_cast<int>(error) : outcome;
}

const std::vector<DWORD>& InjectedErrors() {
    static const std::vector<DWORD> errors = {ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_FILE_NOT_FOUND,
                                              ERROR_OUTOFMEMORY, ERROR_GEN_FAILURE};
    return errors;
}

bool NeverFailed(const std::string& function) {
    return function == "RegCloseKey" || function == "CloseHandle" || function == "ReleaseMutex" ||
           function == "CoTaskMemFree" || function == "RtlFreeUnicodeString" || function == "GetSystemTime" ||
           function == "Sleep";
}

void Sweep(const Scenario& scenario, const std::function<void()>& reset) {
    auto cleanup = [&] {
        if (scenario.cleanup) scenario.cleanup();
    };

    // The run without a failure: its outcome, its effect, and the calls it makes.
    std::vector<std::string> log;
    {
        reset();
        FaultSeam seam;
        if (scenario.arrange) scenario.arrange(seam);
        // Makes call 1 the first call of run(), not of arrange(); the replays below do the same,
        // so their numbers agree.
        seam.ResetCounts();
        const int outcome = scenario.run();
        // Taken before check and cleanup, so that calls made by those two do not become sites to
        // fail.
        log = seam.CallLog();
        ASSERT_EQ(outcome, scenario.success) << "the scenario itself fails";
        if (scenario.check) scenario.check();
        cleanup();
        ASSERT_TRUE(Balanced(seam, scenario)) << "the scenario itself leaks";
    }

    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, int>> sites;
    int unfailed = 0;
    for (const std::string& function : log) {
        // Numbers each call within its own function, as FailNth expects: a log of A, B, A gives
        // sites (A, 1), (B, 1), (A, 2).
        const int nth = ++seen[function];
        if (NeverFailed(function))
            ++unfailed;
        else
            sites.emplace_back(function, nth);
    }
    ASSERT_FALSE(sites.empty()) << "the scenario makes no platform call that can fail";
    for (const char* function : scenario.calls) EXPECT_GT(seen[function], 0) << function << " is never called";

    Totals& totals = ProcessTotals();
    totals.functions.insert(scenario.function);
    ++totals.scenarios;
    totals.callSites += static_cast<int>(sites.size());
    totals.neverFailed += unfailed;

    for (const auto& [function, nth] : sites) {
        // The first matching row wins, so specific rows must precede general ones. In CopyKeyTree,
        // RegOpenKeyExA call 3 takes its own row, while call 5 falls to the final registry row.
        const Expectation* row = nullptr;
        for (const Expectation& candidate : scenario.expectations)
            if (Matches(candidate, function, nth)) {
                row = &candidate;
                break;
            }
        if (!row) {
            ADD_FAILURE() << scenario.name << ": no expected outcome for " << function << " call " << nth;
            continue;
        }
        for (DWORD error : InjectedErrors()) {
            SCOPED_TRACE(scenario.name + ": " + function + " call " + std::to_string(nth) + " of " +
                         std::to_string(seen[function]) + " fails with " + std::to_string(error));
            reset();
            FaultSeam seam;
            if (scenario.arrange) scenario.arrange(seam);
            seam.ResetCounts();
            seam.FailNth(function, nth, error);
            const int outcome = scenario.run();
            // Read before cleanup, whose own calls could raise the count and hide that run()
            // stopped short of the failure.
            const bool reached = seam.Calls(function) >= nth;
            // A planned failure that run() did not reach could otherwise strike a call made by
            // cleanup.
            seam.ClearFailures();
            cleanup();
            const int expected = row->outcome(error);
            EXPECT_EQ(outcome, expected);
            EXPECT_TRUE(reached) << "the planned failure was never reached";
            const bool balanced = Balanced(seam, scenario);
            ++totals.injected;
            // Counts a run once, however many of the three checks it failed.
            if (outcome != expected || !reached || !balanced) ++totals.mismatched;
        }
    }
}

}  // namespace qxtest::sweep
