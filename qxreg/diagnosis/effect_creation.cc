#include "qxreg/diagnosis/effect_creation.h"

#include "qxreg/diagnosis/com_registration.h"
#include "qxreg/diagnosis/effect_diagnosis.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/module_location.h"
#include "registry/module_location.h"

namespace qxreg {
namespace {

const char kCreated[] = "created";
const char kNotCreated[] = "not-created";

}  // namespace

std::string EffectModuleFile(const CLSID& classId, const FrameworkRecord& record) {
    if (record.isFrameworkFilter())
        return record.fileReadable() ? LocateModuleFile(record.file.text, ModuleUse::kEffectFilter).path : std::string();
    return ReadComRegistration(classId).serverFile;
}

// Run accepts exactly these four fields, so an empty module must still take its place.
WorkerLine CreateEffectRequest(const CLSID& classId, const std::string& name, const std::string& module) {
    return {kCreateEffectJob, FormatClassId(classId), name, module};
}

// The outcome is judged before the lines: after a crash or hang, whatever the worker had already
// answered is ignored. "effect-not-tried" marks answers that tell nothing about the effect itself.
CreationResult InterpretCreation(const WorkerAnswer& answer) {
    const char* stage = answer.whileLoading ? "loading its module" : "creating it";
    switch (answer.outcome) {
        case WorkerAnswer::kCrashed:
            return {false, std::string(stage) + " crashed (" + answer.detail + ")", "effect-creation-crashed"};
        case WorkerAnswer::kHung:
            return {false, std::string(stage) + " hung (" + answer.detail + ")", "effect-creation-hung"};
        case WorkerAnswer::kAnswered: break;
        default: return {false, answer.detail, "effect-not-tried"};
    }
    if (const WorkerLine* line = answer.Find(kCreated)) return {true, line->size() > 1 ? (*line)[1] : "", ""};
    if (const WorkerLine* line = answer.Find(kNotCreated))
        return {false, line->size() > 1 ? (*line)[1] : "", "effect-not-created"};
    if (const WorkerLine* line = answer.Find(kAnswerError))
        return {false, line->size() > 1 ? (*line)[1] : "", "effect-not-created"};
    return {false, "the worker gave no answer", "effect-not-tried"};
}

EffectCreator::EffectCreator() = default;
EffectCreator::~EffectCreator() = default;

void EffectCreator::Run(const WorkerLine& request, WorkerReply& reply) {
    auto classId = request.size() == 4 ? ParseClassId(request[1]) : std::nullopt;
    if (!classId) {
        reply.Add({kAnswerError, "an effect creation takes a class identifier, a name and a module"});
        return;
    }
    const std::string& module = request[3];
    bool known = module.empty();
    for (const std::string& path : loadedPaths_) known = known || _stricmp(path.c_str(), module.c_str()) == 0;
    if (!known) {
        reply.Loading();
        // A module that does not load is left to the effect manager to report.
        loaded_.emplace_back(qx::LoadModuleFile(module.c_str()));
        loadedPaths_.push_back(module);
        reply.Loaded();
    }
    if (!host_) host_.reset(new effectmanager::EffectHost("qxreg"));
    if (!host_->ready()) {
        reply.Add({kNotCreated, host_->error()});
        return;
    }
    effectmanager::FilterRequest made = host_->CreateFilter({request[2], *classId});
    if (made.filter)
        reply.Add({kCreated, DescribeFilter(*made.filter)});
    else if (made.outOfMemory)
        reply.Add({kNotCreated, "memory ran out (the effect manager reported ERRORTYPE_OUT_OF_MEMORY)"});
    else if (!made.replied)
        reply.Add({kNotCreated, "the effect manager gave no answer"});
    else
        reply.Add({kNotCreated, DiagnoseMissingFilter(*host_, *classId)});
}

}  // namespace qxreg
