#include "qxreg/diagnosis/doctor_run.h"

#include "common/registry_layout.h"
#include "qxreg/diagnosis/com_registration.h"
#include "qxreg/diagnosis/doctor_checks.h"
#include "qxreg/diagnosis/effect_creation.h"
#include "qxreg/diagnosis/module_probe.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/component_record.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/worker/grouped_run.h"

#include <EffectHost.h>

#include <cstring>
#include <set>

namespace qxreg {
namespace {

struct ClassIdLess {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

class FindingSink {
public:
    FindingSink(Progress& progress, const std::function<void(const Finding&)>& report, DoctorSummary& summary)
        : progress_(progress), report_(report), summary_(summary) {}

    // The checks word their findings in 8-bit text; a component's subject
    // is UTF-8 already.
    void Emit(Finding finding, const std::string& subject, const CLSID& classId) {
        finding.subject = subject;
        finding.component = FormatClassId(classId);
        Report(std::move(finding));
    }
    void Emit(Finding finding) {
        finding.subject = Utf8FromAnsi(finding.subject);
        Report(std::move(finding));
    }
    void EmitAll(const std::vector<Finding>& findings, const std::string& subject, const CLSID& classId) {
        for (const Finding& finding : findings) Emit(finding, subject, classId);
    }

private:
    void Report(Finding finding) {
        finding.problem = Utf8FromAnsi(finding.problem);
        finding.remedy = Utf8FromAnsi(finding.remedy);
        ++summary_.findings;
        progress_.Clear();
        report_(finding);
    }

    Progress& progress_;
    const std::function<void(const Finding&)>& report_;
    DoctorSummary& summary_;
};

// Each component's registry checks at once, its module check planned for
// the worker.
struct ComponentPlan {
    CLSID classId;
    std::string subject;
    ModuleCheck module;
};

std::vector<ComponentPlan> CheckRecords(const std::vector<CLSID>& components, Progress& progress, FindingSink& sink) {
    const CategoryMembers effects = EnumCategory(qx::kEffectCategory);
    const std::set<CLSID, ClassIdLess> isEffect(effects.members.begin(), effects.members.end());
    std::vector<ComponentPlan> plans;
    plans.reserve(components.size());
    for (const CLSID& classId : components) {
        progress.Show("doctor: reading components", plans.size(), components.size());
        // One open of its key for the values; the object maps are keys of their own.
        const ComponentRecord values = ReadComponentRecord(classId);
        const FrameworkRecord& record = values.framework;
        const std::string subject = ComponentSubject(classId, values.friendlyName);
        ModuleCheck module = PlanModuleCheck(classId, record);
        sink.EmitAll(module.findings, subject, classId);
        sink.EmitAll(CheckRegistrationCount(classId, subject, values.count), subject, classId);
        sink.EmitAll(CheckObjectMaps(classId, subject), subject, classId);
        // The effect manager makes an effect without a readable "Class Name" through COM.
        if (isEffect.count(classId) && !record.isFrameworkFilter())
            sink.EmitAll(CheckComRegistration(classId, ReadComRegistration(classId)), subject, classId);
        plans.push_back({classId, subject, std::move(module)});
    }
    return plans;
}

void CheckModules(const std::vector<ComponentPlan>& plans, WorkerClient& worker, Progress& progress,
                  FindingSink& sink) {
    std::vector<WorkItem> items;
    items.reserve(plans.size());
    for (const ComponentPlan& plan : plans) items.push_back({plan.module.module, plan.module.request});
    std::size_t done = 0;
    RunGrouped(worker, items, [&](std::size_t index, const WorkerAnswer& answer) {
        progress.Show("doctor: loading modules", ++done, items.size());
        const ComponentPlan& plan = plans[index];
        if (!plan.module.request.empty())
            sink.EmitAll(ModuleFindings(plan.module, answer), plan.subject, plan.classId);
    });
}

// Every effect the effect manager lists, made as "effects --create" makes it.
void CreateEffects(DWORD timeoutSeconds, Progress& progress, FindingSink& sink, DoctorSummary& summary) {
    std::vector<effectmanager::Effect> effects;
    {
        effectmanager::EffectHost host("qxreg");
        if (!host.ready()) {
            sink.Emit({"effects", "cannot be listed to make them: " + host.error(), "run qxreg doctor again",
                       "effects-not-listed", std::string()});
            return;
        }
        // No effect category: nothing to make, and nothing wrong.
        if (host.QueryEffects(effects) != effectmanager::QueryStatus::Listed) return;
    }
    std::vector<WorkItem> items;
    items.reserve(effects.size());
    for (const effectmanager::Effect& effect : effects) {
        const std::string module = EffectModuleFile(effect.classId, ReadFrameworkRecord(effect.classId));
        items.push_back({module, CreateEffectRequest(effect.classId, effect.name, module)});
    }
    // A worker of its own: classes of the modules loaded for the checks
    // above must not stand in for those of another module.
    WorkerClient worker(timeoutSeconds);
    RunGrouped(worker, items, [&](std::size_t index, const WorkerAnswer& answer) {
        progress.Show("doctor: making effects", ++summary.effectsTried, items.size());
        const CreationResult result = InterpretCreation(answer);
        if (result.created) {
            ++summary.effectsMade;
            return;
        }
        const effectmanager::Effect& effect = effects[index];
        const std::string subject =
            FormatClassId(effect.classId) + (effect.name.empty() ? std::string() : " \"" + effect.name + "\"");
        sink.Emit({subject, "its filter cannot be made: " + result.text,
                   "fix what the reason names, or remove the effect: qxreg unregister --clsid " +
                       FormatClassId(effect.classId) + " --category " + qx::kEffectCategory,
                   result.code, FormatClassId(effect.classId)});
    });
}

}  // namespace

DoctorSummary RunDoctorChecks(const DoctorOptions& options, Progress& progress,
                              const std::function<void(const Finding&)>& report) {
    DoctorSummary summary;
    const bool machineRoot = KeyExists(HKEY_LOCAL_MACHINE, qx::kComponentRoot);
    const ComponentKeys components = ListComponentKeys();
    if (!machineRoot && components.userOnly.empty()) return summary;
    summary.registryExists = true;
    summary.components = components.machine.size();
    FindingSink sink(progress, report, summary);
    // Its start overlaps the registry checks.
    WorkerClient worker(options.timeoutSeconds);
    if (!components.machine.empty()) worker.Prestart();

    for (const Finding& finding : CheckCategoryEntries()) sink.Emit(finding);
    const std::vector<ComponentPlan> plans = CheckRecords(components.machine, progress, sink);
    CheckModules(plans, worker, progress, sink);
    for (const CLSID& classId : components.userOnly) {
        const std::string subject = ComponentSubject(classId);
        sink.EmitAll(CheckObjectMaps(classId, subject), subject, classId);
    }
    if (options.create) CreateEffects(options.timeoutSeconds, progress, sink, summary);
    summary.categories = ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot).size();
    progress.Clear();
    return summary;
}

}  // namespace qxreg
