// Making one effect's filter the way a host does (a CreateEffectFilterMessage
// to an effect manager), in the worker process: the request the tool sends,
// the worker's side, and what the answer means.
#pragma once

#include "qxreg/registry/framework_record.h"
#include "qxreg/worker/worker_client.h"
#include "qxreg/worker/worker_reply.h"

#include "common/unique_handle.h"

#include <EffectHost.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qxreg {

constexpr const char kCreateEffectJob[] = "create-effect";

// The effect as the effect manager lists it, and the module its filter comes
// from (the framework filter's "File", or COM's InprocServer32 file), which
// the worker loads first so that a crash or hang in loading is told apart
// from one in making the filter. An empty module: none known.
// The module an effect's filter comes from, as above; empty when none is known.
std::string EffectModuleFile(const CLSID& classId, const FrameworkRecord& record);

WorkerLine CreateEffectRequest(const CLSID& classId, const std::string& name, const std::string& module);

struct CreationResult {
    bool created = false;
    std::string text;  // "framework filter CTestFilterA", or why it was not made
    const char* code;  // for doctor: "effect-not-created", "effect-creation-crashed", ...
};
CreationResult InterpretCreation(const WorkerAnswer& answer);

// The worker's side: one effect manager for all requests, and the modules
// loaded first kept loaded (the effect manager keeps its own anyway). COM is
// started only by the first effect made through COM.
class EffectCreator {
public:
    EffectCreator();
    ~EffectCreator();
    void Run(const WorkerLine& request, WorkerReply& reply);

private:
    std::unique_ptr<effectmanager::EffectHost> host_;
    std::vector<std::string> loadedPaths_;
    std::vector<qx::UniqueModule> loaded_;
};

}  // namespace qxreg
