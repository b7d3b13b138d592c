/*
 * Checks a component's module in three steps, on two sides of a process boundary. PlanModuleCheck
 * judges the record and the file without loading, and fills a request once the file exists and is
 * not known to be of the wrong architecture. LoadedModuleCheck::Run takes that request in the
 * worker, loads the module and answers in lines that begin with a fixed word. ModuleFindings turns
 * those lines, or a crash or hang of the worker, into findings. The request's field order and the
 * answer words are shared by both sides and must change together.
 */
#include "qxreg/diagnosis/module_probe.h"

#include "EffectManager.h"
#include "common/architecture.h"
#include "common/registry_layout.h"
#include "qxreg/diagnosis/import_search.h"
#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/result_names.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/module_location.h"
#include "qxreg/registry/module_path.h"
#include "registry/module_location.h"

namespace qxreg {
namespace {

const char kReRegister[] =
    "install the module and register it again (its installer, qxreg regserver or qxreg register)";
const char kReplace[] = "replace the module, or unregister the component";

// What the worker looks up once the module is loaded.
const char kCheckClassPrefix[] = "class:";  // + the framework class name
const char kCheckClassObject[] = "class-object";
// Matches neither lookup in Run, so the load itself is the whole check.
const char kCheckNothing[] = "nothing";

// The worker's answer lines.
const char kLoadFailed[] = "load-failed";
const char kImportMissed[] = "import-missed";  // + problem, remedy
const char kClassUnknown[] = "class-unknown";
const char kNoClassObject[] = "no-class-object";

Finding Problem(const char* code, const std::string& problem, const std::string& remedy) {
    return Finding{std::string(), problem, remedy, code, std::string()};
}

// The remedy names the other view just when view() gives one. A module for machine 0xAA64 has no
// view here, so its remedy goes straight from registering this view's build to removing the
// record.
Finding ArchitectureMismatch(const CLSID& classId, const std::string& module, const ModuleArchitecture& architecture) {
    const std::string own = ViewWords(kOwnView);
    std::string remedy = "register the module's " + own + " build in this view";
    if (const std::optional<RegistryView> view = architecture.view())
        remedy += ", and this module in the " + std::string(ViewWords(*view)) + " view (qxreg regserver \"" + module +
                  "\" runs it as " + ViewWords(*view) + " hosts do)";
    remedy += "; remove this record with qxreg unregister --view " + std::to_string(ViewBits(kOwnView)) +
              " --clsid " + FormatClassId(classId);
    return Problem("architecture-mismatch",
                   "its module \"" + module + "\" is " + architecture.Words() + ", registered in the " + own +
                       " view, which " + own + " hosts read: they cannot load it",
                   remedy);
}

}  // namespace

// The checks run from the record to the file, and each relies on the one before. A problem that
// leaves nothing to load returns at once with `request` empty; a class name too long or a
// redirected file is noted and the check goes on.
ModuleCheck PlanModuleCheck(const CLSID& classId, const FrameworkRecord& record) {
    ModuleCheck plan;
    const bool framework = record.isFrameworkFilter();
    // A class name was read, yet the record does not count as a framework filter. From here on it
    // is handled as a COM component: `framework` is false for the file lookup, and the worker is
    // asked for a class object instead of a framework class.
    if (record.className.ok() && !framework)
        plan.findings.push_back(
            Problem("class-name-too-long",
                    "its \"Class Name\" is longer than " + LongestEffectValue() +
                        " characters: the effect manager cannot read it and makes the effect through COM instead",
                    "shorten \"Class Name\" to the framework class's name"));

    if (!record.file.ok()) {
        plan.findings.push_back(Problem(
            "module-file-unreadable", "its module cannot be resolved: no readable \"File\" value (" + ResultName(record.file.result) + ")",
            kReRegister));
        return plan;
    }
    // The length matters for framework records alone, as the effect manager reads "File" for them;
    // a COM component's long path goes on to the lookup.
    if (framework && !record.fileReadable()) {
        plan.findings.push_back(Problem("module-file-too-long",
                                        "its \"File\" is longer than " + LongestEffectValue() + " characters: the effect manager cannot read it",
                                        "install the module under a shorter path and register it again"));
        return plan;
    }

    const std::string& file = record.file.text;
    const ResolvedFile resolved = LocateModuleFile(file, UseOf(framework));
    // A bare name in the system folder is redirected as the host's own
    // search is; a path written out names another file than it says.
    const bool redirected = !resolved.redirectedFrom.empty() && !qx::IsBareModuleName(file.c_str());
    // The message grows with what is known: an empty path gives just the "File" text and the
    // reason, a path that differs from "File" is named too, and a path that was found to lead
    // nowhere adds that no such file exists.
    if (resolved.path.empty() || !FileExists(resolved.path)) {
        std::string problem = "its module cannot be resolved: \"File\" is \"" + file + "\"";
        if (redirected)
            problem += ", which " + std::string(ViewWords(kOwnView)) + " processes read as \"" + resolved.path + "\"";
        else if (!resolved.path.empty() && resolved.path != file)
            problem += ", which leads to \"" + resolved.path + "\"";
        if (!resolved.path.empty()) problem += ", and no such file exists";
        if (!resolved.how.empty()) problem += " (" + resolved.how + ")";
        plan.findings.push_back(Problem("module-not-found", problem, kReRegister));
        return plan;
    }
    // No return here: the file these processes do load exists, so it is checked further under its
    // resolved path.
    if (redirected)
        plan.findings.push_back(Problem(
            "file-redirected",
            "its \"File\" is \"" + file + "\", which " + ViewWords(kOwnView) + " processes read as \"" + resolved.path +
                "\" (the system redirects the folder for them), so the record names another file than they load",
            std::string("register the module by the path ") + ViewWords(kOwnView) + " hosts load it from, \"" +
                resolved.path + "\": a module registers the path it is loaded by (qxreg regserver \"" + resolved.path +
                "\")"));
    // A host of this view cannot load a module of the other architecture.
    const ModuleArchitecture architecture = ReadModuleArchitecture(resolved.path);
    // A file whose header could not be read passes this test and goes to the worker, where the
    // load gives the reason.
    if (architecture.read && !architecture.OfOwnView()) {
        plan.findings.push_back(ArchitectureMismatch(classId, resolved.path, architecture));
        return plan;
    }

    // Set this late on purpose of order: plans that returned above have neither a module nor a
    // request.
    plan.module = resolved.path;
    // Loaded from where the library loads it. The library's own record
    // registers itself but serves no class.
    const std::string check = framework ? kCheckClassPrefix + record.className.text
                              : IsEqualCLSID(classId, qx::kModuleClassId) ? std::string(kCheckNothing)
                                                                          : std::string(kCheckClassObject);
    // A bare name the effect manager loads by the safe search, whose
    // imports are looked for beside the host too.
    const bool safeSearch = framework && qx::IsBareModuleName(file.c_str());
    // Run expects exactly these four fields, so a module not found by the safe search gets an
    // empty last field rather than none. ModuleFindings reads the third again to name the class.
    plan.request = {kLoadCheckJob, resolved.path, check, safeSearch ? kBySafeSearch : ""};
    return plan;
}

// Needs a plan whose request was filled, since an answered request has its third field read. A
// worker that did not answer gives one finding; an answer gives one for each line recognised, and
// an empty list when there is nothing to report.
std::vector<Finding> ModuleFindings(const ModuleCheck& plan, const WorkerAnswer& answer) {
    const char* stage = answer.whileLoading ? "loading its module" : "checking its module";
    switch (answer.outcome) {
        case WorkerAnswer::kCrashed:
            return {Problem(answer.whileLoading ? "module-crashed" : "module-check-crashed",
                            std::string(stage) + " crashed (" + answer.detail + ")", kReplace)};
        case WorkerAnswer::kHung:
            return {Problem(answer.whileLoading ? "module-hung" : "module-check-hung",
                            std::string(stage) + " hung (" + answer.detail + ")", kReplace)};
        case WorkerAnswer::kAnswered: break;
        default:
            return {Problem("module-check-failed", "its module could not be checked: " + answer.detail,
                            "run qxreg doctor again")};
    }
    std::vector<Finding> findings;
    const std::string& check = plan.request[2];
    for (const WorkerLine& line : answer.lines) {
        // All three fields are needed, as the problem and remedy were already worded in the
        // worker. A line of another length matches no branch and is dropped.
        if (line[0] == kImportMissed && line.size() == 3)
            findings.push_back(Problem("import-not-found", line[1], line[2]));
        else if (line[0] == kLoadFailed)
            findings.push_back(Problem("module-does-not-load",
                                       "its module \"" + plan.module + "\" does not load: " +
                                           (line.size() > 1 ? line[1] : std::string("(no reason given)")),
                                       std::string("check that it is a ") + qx::kArchitectureWords +
                                           " DLL, that the DLLs it imports are present and that its "
                                           "initialisation succeeds"));
        else if (line[0] == kClassUnknown)
            findings.push_back(Problem("framework-class-unknown",
                                       "the framework knows no class \"" + check.substr(sizeof kCheckClassPrefix - 1) +
                                           "\" after loading \"" + plan.module + "\", so the effect cannot be made",
                                       "correct \"Class Name\", or install the version of the module that provides it"));
        else if (line[0] == kNoClassObject)
            findings.push_back(
                Problem("module-lacks-class-object",
                        "its module \"" + plan.module +
                            "\" lacks DllGetClassObject, so QXCreateInstance cannot create the component",
                        "point \"File\" at the module that serves the component, and register it again"));
        else if (line[0] == kAnswerError)
            findings.push_back(Problem("module-check-failed",
                                       "checking its module failed: " + (line.size() > 1 ? line[1] : std::string()),
                                       "run qxreg doctor again"));
    }
    return findings;
}

// The members describe the module asked about last. A request for the same module repeats its
// missed imports and load error from them, so a module that failed to load is not tried again for
// its next component.
void LoadedModuleCheck::Run(const WorkerLine& request, WorkerReply& reply) {
    if (request.size() != 4) {
        reply.Add({kAnswerError, "a load check takes a module, what to look up and how it was found"});
        return;
    }
    const std::string& path = request[1];
    const std::string& check = request[2];
    // Part of what identifies the loaded module: the same file found by the safe search has its
    // imports looked for in the host's folder too, so its missed imports can differ.
    const bool safeSearch = request[3] == kBySafeSearch;
    // Each module once for the components that share it; the one before is
    // freed first, so a class is found only in the module that is asked about.
    if (_stricmp(path.c_str(), path_.c_str()) != 0 || safeSearch != safeSearch_) {
        module_.reset();
        path_ = path;
        safeSearch_ = safeSearch;
        // Read from the files, as a host's loader would find them: the worker
        // runs in the tool's folder with the tool's PATH and current folder,
        // and has the tool's own DLLs loaded.
        missed_.clear();
        // Runs before reply.Loading(), so time or trouble in reading the files is not put down to
        // the module's own code. `tables_` outlives the module, which spares reading shared DLLs
        // again.
        for (const MissedImport& missed : SearchImportsAsHost(path, ElsewherePlaces::OfThisProcess(), &tables_,
                                                                 safeSearch ? HostFolder() : std::string())
                                              .missed)
            missed_.push_back({kImportMissed, MissedImportProblem(missed), MissedImportRemedy(missed)});
        reply.Loading();
        // As the library loads it: never found through the current folder or PATH.
        module_.reset(qx::LoadModuleFile(path.c_str()));
        // Taken before reply.Loaded(), whose own calls could replace the thread's last error.
        loadError_ = module_ ? 0 : GetLastError();
        reply.Loaded();
    }
    // Reported even when the load succeeded, since this process may have found a DLL where a host
    // would not look.
    for (const WorkerLine& line : missed_) reply.Add(line);
    // Another error is reported beside the missed imports: a failed initialisation,
    // ERROR_DLL_INIT_FAILED, still adds its load-failed line.
    if (!module_) {
        // A missing import is the reason the missed imports give already.
        if (loadError_ != ERROR_MOD_NOT_FOUND || missed_.empty()) reply.Add({kLoadFailed, Win32ErrorText(loadError_)});
        return;
    }
    // `sizeof` counts the closing zero, so "class:" gives 7 - 1 = 6: six characters are compared,
    // and the class name starts at index 6. The lookup must follow the load, which is what makes
    // the module's classes known to the framework.
    if (check.compare(0, sizeof kCheckClassPrefix - 1, kCheckClassPrefix) == 0) {
        if (!ambrel::FindObjectFactory(check.substr(sizeof kCheckClassPrefix - 1))) reply.Add({kClassUnknown});
    } else if (check == kCheckClassObject) {
        // Looks for the export without calling it, so no class object is made and a module that
        // would refuse this class still passes.
        if (!GetProcAddress(module_.get(), "DllGetClassObject")) reply.Add({kNoClassObject});
    }
}

}  // namespace qxreg
