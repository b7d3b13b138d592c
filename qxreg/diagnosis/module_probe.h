// doctor's look at one component's module: does its "File" lead to a file,
// does a host find the DLLs it imports, does it load, and does it offer what
// its users look for. What needs no
// loading is found here; the load and what is looked up in the loaded module
// run in the worker process, since loading runs the module's code.
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/diagnosis/import_search.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/worker/worker_client.h"
#include "qxreg/worker/worker_reply.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

struct ModuleCheck {
    // Problems found without loading; the subject is left to the caller.
    std::vector<Finding> findings;
    // The worker's request, empty when nothing is to be loaded.
    WorkerLine request;
    // The module file, as the messages name it; also what checks group by.
    std::string module;
};

// From the component's record as the effect manager and instantiation read it.
ModuleCheck PlanModuleCheck(const CLSID& classId, const FrameworkRecord& record);

// The findings of the worker's answer to the plan's request.
std::vector<Finding> ModuleFindings(const ModuleCheck& plan, const WorkerAnswer& answer);

// The worker's side of the request: loads the module (keeping the last one
// loaded, so the components of one module load it once) and looks up what
// the request names.
class LoadedModuleCheck {
public:
    void Run(const WorkerLine& request, WorkerReply& reply);

private:
    std::string path_;
    bool safeSearch_ = false;
    qx::UniqueModule module_;
    DWORD loadError_ = 0;
    std::vector<WorkerLine> missed_;  // the module's imports a host does not find, as answer lines
    ImportTables tables_;             // of the DLLs the modules share
};

constexpr const char kLoadCheckJob[] = "load-check";
// The load check's last field for a module found by the loader's safe search.
constexpr const char kBySafeSearch[] = "safe-search";

}  // namespace qxreg
