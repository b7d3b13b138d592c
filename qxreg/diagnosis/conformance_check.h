// qxreg check: a module's whole life as an installer and a host see it,
// tried in a registry of its own. The worker process (a fresh one, for this
// one check) redirects HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT to a scratch key, loads the module as a host does (its
// imports from its own folder and the system folder only), registers it, makes
// each effect it registered, unloads it, registers it again and removes it,
// comparing the whole scratch tree between the steps. Each step is
// announced before it runs, so a crash or hang is told by the step it
// happened in.
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/diagnosis/import_search.h"
#include "qxreg/worker/worker_client.h"
#include "qxreg/worker/worker_reply.h"

#include <string>
#include <vector>

namespace qxreg {

constexpr const char kConformanceJob[] = "conformance";

// Where the scratch registries of the checks live, under HKEY_CURRENT_USER.
constexpr const char kCheckScratchRoot[] = "SOFTWARE\\qxreg check";

// A name for this run's scratch key below kCheckScratchRoot.
std::string NewCheckScratchName();
// Removes it, and the root when it is left empty; for a worker that did not
// get to clean up after itself.
void RemoveCheckScratch(const std::string& name);

// `elsewhere`: the tool's own places, which the worker (started where a host
// would be) does not have, for telling where a DLL a host misses lies.
WorkerLine ConformanceRequest(const std::string& module, const std::string& scratchName,
                              const ElsewherePlaces& elsewhere);

struct ConformanceStep {
    std::string step;                // what was done
    std::vector<std::string> notes;  // what was seen
};
struct ConformanceReport {
    std::vector<Finding> findings;
    std::vector<ConformanceStep> steps;
    bool completed = false;          // every step ran (the findings may still say it failed)
};
ConformanceReport InterpretConformance(const WorkerAnswer& answer);

// The worker's side.
void RunConformanceCheck(const WorkerLine& request, WorkerReply& reply);

}  // namespace qxreg
