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
#include "qxreg/diagnosis/real_registry_watch.h"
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
// Makes it, so it is there before the machine's hives are watched; `root`
// receives kCheckScratchRoot, which holds every check's scratch registry
// and is left out of the watch.
bool MakeCheckScratch(const std::string& name, qx::UniqueHKey& root, std::string& error);
// Removes it, and the root when it is left empty: after the watch, and for a
// worker that did not get to clean up after itself.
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
    // The machine's hives watched while the module ran, and those that could
    // not be, with why.
    std::vector<std::string> watched, notWatched;
    bool watchWalkedAll = true;  // every key of the watched hives was looked at
};
ConformanceReport InterpretConformance(const WorkerAnswer& answer);

// What changed in the machine's hives while the module ran, as findings;
// the first few keys each, the rest counted in the last.
std::vector<Finding> RealRegistryFindings(const std::vector<RegistryChange>& changes);

// The worker's side.
void RunConformanceCheck(const WorkerLine& request, WorkerReply& reply);

}  // namespace qxreg
