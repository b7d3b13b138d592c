// The tool's side of qxreg check: the request, and the worker's answer as
// findings, a crash or hang included.
#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/diagnosis/conformance_lines.h"

namespace qxreg {

// Carries a check across the process boundary in both directions: it packs the request into the
// six fields RunConformanceCheck reads by position, and turns the lines that come back into steps,
// notes and findings. The lines are read in the order they arrived, so the last step announced is
// the one a crash or hang is put down to. Changes seen in the machine's own hives reach it as a
// separate list and leave as separate findings. No state is kept between calls.
WorkerLine ConformanceRequest(const std::string& module, const std::string& scratchName,
                              const ElsewherePlaces& elsewhere) {
    return {kConformanceJob, module, scratchName, elsewhere.toolFolder, elsewhere.currentFolder, elsewhere.JoinedPath()};
}

std::vector<Finding> RealRegistryFindings(const std::vector<RegistryChange>& changes) {
    // Named one by one up to here; a module that writes all over the hives
    // is told by the first of them and a count.
    constexpr std::size_t kMostNamed = 10;
    const char* remedy =
        "change the registry only through the registry functions (RegCreateKeyEx, RegSetValueEx, QXRegisterServer "
        "and the like) on HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT, which the check redirects: no "
        "native calls on \\REGISTRY paths, no HKEY_USERS, no programs started to write it (if another program "
        "changed the key meanwhile, run the check again)";
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < changes.size() && i < kMostNamed; ++i) {
        const RegistryChange& change = changes[i];
        std::string problem = "while the check ran the module, the machine's own registry changed outside the check's "
                              "scratch registry: " + change.key;
        problem += change.kind == RegistryChange::kRemoved ? " was removed"
                   : change.kind == RegistryChange::kBelow ? " changed below (which key, the check cannot tell)"
                                                           : " was written (created, or a value of it or its subkeys changed)";
        // With 13 changes the loop makes ten findings, and the tenth, at i = 9, ends in "; and 3
        // more keys changed". With exactly ten there is nothing left to count and the clause stays
        // off.
        if (i + 1 == kMostNamed && changes.size() > kMostNamed)
            problem += "; and " + std::to_string(changes.size() - kMostNamed) + " more keys changed";
        findings.push_back(Finding{change.key, problem, remedy, "changed-real-registry", std::string()});
    }
    return findings;
}

ConformanceReport InterpretConformance(const WorkerAnswer& answer) {
    ConformanceReport report;
    // Holds until the first step line is read, so a worker that dies before announcing anything
    // still gets a finding that says where.
    std::string step = "starting the check";
    for (const WorkerLine& line : answer.lines) {
        // A line too short for its kind, or a note that comes before the first step, matches no
        // branch and is dropped.
        if (line[0] == kLineStep && line.size() > 1) {
            step = line[1];
            report.steps.push_back({step, {}});
        } else if (line[0] == kLineNote && line.size() > 1 && !report.steps.empty()) {
            report.steps.back().notes.push_back(line[1]);
        } else if (line[0] == kLineFinding && line.size() == 6) {
            // The line carries the code first, while Finding takes it fourth, after the remedy;
            // hence line[1] behind line[4].
            report.findings.push_back(Finding{line[2], line[3], line[4], line[1], line[5]});
        } else if (line[0] == kLineDone) {
            report.completed = true;
        } else if (line[0] == kAnswerError) {
            report.findings.push_back(Finding{std::string(), "the check failed: " + (line.size() > 1 ? line[1] : std::string()),
                                              "run qxreg check again", "check-failed", std::string()});
        }
    }
    const char* remedy = "find out why in a debugger: the module must not crash or hang in any of these steps";
    // Findings already read from the lines are kept, and the one for the outcome is added after
    // them.
    switch (answer.outcome) {
        case WorkerAnswer::kAnswered: break;
        case WorkerAnswer::kCrashed:
            report.findings.push_back(
                Finding{std::string(), step + " crashed (" + answer.detail + ")", remedy, "check-crashed", std::string()});
            break;
        case WorkerAnswer::kHung:
            report.findings.push_back(
                Finding{std::string(), step + " hung (" + answer.detail + ")", remedy, "check-hung", std::string()});
            break;
        default:
            report.findings.push_back(Finding{std::string(), "the check could not run: " + answer.detail,
                                              "run qxreg check again", "check-failed", std::string()});
    }
    return report;
}

}  // namespace qxreg
