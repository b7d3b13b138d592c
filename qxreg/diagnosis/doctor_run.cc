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

#include <map>

namespace qxreg {
namespace {

class FindingSink {
public:
    FindingSink(Progress& progress, const std::function<void(const Finding&)>& report, DoctorSummary& summary)
        : progress_(progress), report_(report), summary_(summary) {}

    // A finding about a component, whose subject (its identifier and
    // friendly name) is read for its first finding, so a sound component
    // costs no read of its name. The checks word their findings in 8-bit
    // text.
    void Emit(Finding finding, const CLSID& classId) {
        finding.subject = SubjectOf(classId);
        finding.component = FormatClassId(classId);
        Report(std::move(finding));
    }
    void Emit(Finding finding) {
        finding.subject = Utf8FromAnsi(finding.subject);
        Report(std::move(finding));
    }
    void EmitAll(const std::vector<Finding>& findings, const CLSID& classId) {
        for (const Finding& finding : findings) Emit(finding, classId);
    }

private:
    const std::string& SubjectOf(const CLSID& classId) {
        auto known = subjects_.find(classId);
        if (known == subjects_.end()) known = subjects_.emplace(classId, ComponentSubject(classId)).first;
        return known->second;
    }

    void Report(Finding finding) {
        finding.problem = Utf8FromAnsi(finding.problem);
        finding.remedy = Utf8FromAnsi(finding.remedy);
        ++summary_.findings;
        // Clears the progress display before the callback runs, so that output from the callback
        // does not land in the middle of it.
        progress_.Clear();
        report_(finding);
    }

    Progress& progress_;
    const std::function<void(const Finding&)>& report_;
    DoctorSummary& summary_;
    std::map<CLSID, std::string, ClassIdLess> subjects_;
};

// Each component's registry checks at once, its module check planned for
// the worker and sent to it at once.
struct ComponentPlan {
    CLSID classId;
    ModuleCheck module;
    // A framework effect: a finding about its module already says why its
    // filter cannot be made.
    bool frameworkEffect = false;
};

// COM's findings that keep COM from making the class at all (a threading
// model it does not know only confines the object to the main apartment).
bool KeepsComFromMaking(const std::vector<Finding>& findings) {
    for (const Finding& finding : findings)
        if (finding.code != std::string("com-threading-model")) return true;
    return false;
}

// What the checks learn of the effects, for making them afterwards.
struct CheckedEffects {
    // Those whose findings already give the reason their filter cannot be
    // made, so that making them does not report it again.
    ClassIdSet unmakeable;
    // The module each one's filter comes from (EffectModuleFile), from the
    // values read for the checks.
    std::map<CLSID, std::string, ClassIdLess> modules;
};

// The registry checks of every component, and its module check handed to
// `modules` as soon as it is planned, so the worker loads modules while the
// registry is still being read.
void CheckRecords(const RegistryOutline& outline, const ClassIdSet& effects, Progress& progress, FindingSink& sink,
                  CheckedEffects& checked, std::vector<ComponentPlan>& plans, GroupedStream& modules) {
    plans.reserve(outline.machine.size());
    for (const CLSID& classId : outline.machine) {
        progress.Show("doctor: reading components", plans.size(), outline.machine.size());
        // One open of its key for its values and its map below it; the
        // user's map only where the user's hive has the component.
        const ComponentRecord values = ReadComponentRecord(classId);
        const FrameworkRecord& record = values.framework;
        const bool effect = effects.count(classId) != 0;
        ModuleCheck module = PlanModuleCheck(classId, record);
        const bool frameworkEffect = effect && record.isFrameworkFilter();
        if (frameworkEffect && !module.findings.empty()) checked.unmakeable.insert(classId);
        if (frameworkEffect) checked.modules.emplace(classId, EffectModuleFile(classId, record));
        sink.EmitAll(module.findings, classId);
        sink.EmitAll(CheckRegistrationCount(classId, values.count), classId);
        const ObjectMap user = outline.inUser.count(classId)
                                   ? ReadObjectMap(HKEY_CURRENT_USER, QueryComponentKeyPath(classId))
                                   : ObjectMap();
        sink.EmitAll(CheckObjectMaps(classId, values.machineMap, user), classId);
        // The effect manager makes an effect without a readable "Class Name" through COM.
        if (effect && !record.isFrameworkFilter()) {
            const ComRegistration registration = ReadComRegistration(classId);
            const std::vector<Finding> com = CheckComRegistration(classId, registration);
            if (KeepsComFromMaking(com)) checked.unmakeable.insert(classId);
            checked.modules.emplace(classId, registration.serverFile);
            sink.EmitAll(com, classId);
        }
        plans.push_back({classId, std::move(module), frameworkEffect});
        modules.Add(plans.size() - 1, {plans.back().module.module, plans.back().module.request});
    }
}

// Every component, its module check's findings as its answer comes.
void CheckComponents(const RegistryOutline& outline, const ClassIdSet& effects, WorkerClient& worker,
                     Progress& progress, FindingSink& sink, CheckedEffects& checked) {
    std::vector<ComponentPlan> plans;
    std::size_t answered = 0;
    bool reading = true;
    GroupedStream modules(worker, [&](std::size_t index, const WorkerAnswer& answer) {
        ++answered;
        if (!reading) progress.Show("doctor: loading modules", answered, plans.size());
        const ComponentPlan& plan = plans[index];
        if (plan.module.request.empty()) return;
        const std::vector<Finding> findings = ModuleFindings(plan.module, answer);
        if (plan.frameworkEffect && !findings.empty()) checked.unmakeable.insert(plan.classId);
        sink.EmitAll(findings, plan.classId);
    });
    CheckRecords(outline, effects, progress, sink, checked, plans, modules);
    reading = false;
    modules.Finish();
}

// Every effect the effect manager lists, made as "effects --create" makes it.
// One that cannot be made for a reason already reported counts as not made
// without a second finding.
void CreateEffects(DWORD timeoutSeconds, const CheckedEffects& checked, Progress& progress, FindingSink& sink,
                   DoctorSummary& summary) {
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
        // Known from the checks, unless the effect has no component key of its own.
        auto known = checked.modules.find(effect.classId);
        const std::string module = known != checked.modules.end()
                                       ? known->second
                                       : EffectModuleFile(effect.classId, ReadFrameworkRecord(effect.classId));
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
        const CLSID& classId = effects[index].classId;
        if (checked.unmakeable.count(classId)) return;
        sink.Emit({std::string(), "its filter cannot be made: " + result.text,
                   "fix what the reason names, or remove the effect: qxreg unregister --clsid " +
                       FormatClassId(classId) + " --category " + qx::kEffectCategory,
                   result.code, std::string()},
                  classId);
    });
}

}  // namespace

DoctorSummary RunDoctorChecks(const DoctorOptions& options, Progress& progress,
                              const std::function<void(const Finding&)>& report) {
    DoctorSummary summary;
    const RegistryOutline outline = ReadRegistryOutline();
    if (!outline.machineRoot && outline.userOnly.empty()) return summary;
    summary.registryExists = true;
    summary.components = outline.machine.size();
    summary.categories = CountCategories(outline);
    FindingSink sink(progress, report, summary);
    // Its start overlaps the registry checks.
    WorkerClient worker(options.timeoutSeconds);
    if (!outline.machine.empty()) worker.Prestart();

    const ClassIdSet effects = CategoryMembers(outline, qx::kEffectCategory);
    // An effect listed without a component key: its entry's finding says why it cannot be made.
    CheckedEffects checked;
    for (const CLSID& classId : effects)
        if (!outline.inMachine.count(classId)) checked.unmakeable.insert(classId);
    for (const Finding& finding : CheckCategoryEntries(outline)) sink.Emit(finding);
    CheckComponents(outline, effects, worker, progress, sink, checked);
    for (const CLSID& classId : outline.userOnly)
        sink.EmitAll(CheckObjectMaps(classId, ObjectMap(), ReadObjectMap(HKEY_CURRENT_USER, QueryComponentKeyPath(classId))),
                     classId);
    if (options.create) CreateEffects(options.timeoutSeconds, checked, progress, sink, summary);
    progress.Clear();
    return summary;
}

}  // namespace qxreg
