// qxreg check: a conformance check for module authors. The module's whole
// life runs in a worker process of its own, started where a host would be,
// against a scratch registry, so a module that crashes or hangs costs the
// check, never the tool; the machine's own hives are watched meanwhile, for
// what the module changes past the scratch registry.
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/worker/child_timeout.h"
#include "qxreg/worker/host_like_worker.h"
#include "common/unique_handle.h"

#include <windows.h>

namespace qxreg {
namespace {

// The whole check is one request; it loads and registers the module twice.
constexpr DWORD kDefaultCheckSeconds = 60;

void WriteJson(const std::string& module, const ConformanceReport& report) {
    JsonWriter json;
    BeginCommandDocument(json, "check");
    json.Field("module", Utf8FromAnsi(module));
    json.Key("findings").BeginArray();
    for (const Finding& finding : report.findings) WriteFindingJson(json, finding);
    json.EndArray();
    json.Key("steps").BeginArray();
    for (const ConformanceStep& step : report.steps) {
        json.BeginObject(JsonWriter::kOneLine);
        json.Field("step", Utf8FromAnsi(step.step));
        json.Key("notes").BeginArray();
        for (const std::string& note : step.notes) json.String(Utf8FromAnsi(note));
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.Key("summary").BeginObject(JsonWriter::kOneLine);
    json.FieldUnsigned("problems", report.findings.size());
    json.FieldBool("completed", report.completed);
    json.Key("watched").BeginArray();
    for (const std::string& hive : report.watched) json.String(hive);
    json.EndArray();
    json.EndObject();
    json.EndObject();
    json.Finish();
}

// "HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// What was checked of the machine's own registry, and what was not.
std::string WatchSummary(const ConformanceReport& report) {
    std::size_t changes = 0;
    for (const Finding& finding : report.findings) changes += finding.code == "changed-real-registry";
    std::string text;
    if (!report.watched.empty())
        text = "Watched " + Listed(report.watched) + " while the module ran: " +
               (changes ? CountOf(changes, "key changed", "keys changed") + ", found above." : std::string("no change."));
    if (!report.watchWalkedAll)
        text += " They hold more keys than the check looks at one by one: past those, a key made by a native call "
                "is not seen.";
    if (!report.notWatched.empty())
        text += std::string(text.empty() ? "" : " ") + "Not watched, so not checked: " + Listed(report.notWatched) + ".";
    return text;
}

void PrintReport(const std::string& module, const ConformanceReport& report) {
    // Run by the qxreg of the module's architecture (view_routing.h).
    PrintLine("Checking " + ShownText(module) + " as " + ViewWords(kOwnView) + " hosts load it");
    for (const ConformanceStep& step : report.steps) {
        PrintLine("  " + ShownText(step.step));
        for (const std::string& note : step.notes) PrintLine("    " + ShownText(note));
    }
    for (const Finding& finding : report.findings) {
        PrintLine();
        PrintLine(ShownText(finding.subject) + " [" + finding.code + "]");
        PrintLine("  problem:    " + ShownText(finding.problem));
        PrintLine("  what to do: " + ShownText(finding.remedy));
    }
    PrintLine();
    PrintLine(WatchSummary(report));
    if (report.findings.empty())
        PrintLine("No problems found: the module passes.");
    else
        PrintLine(CountOf(report.findings.size(), "problem", "problems") + " found.");
}

int RunCheck(const Arguments& arguments) {
    DWORD seconds = kDefaultCheckSeconds;
    std::string error;
    if (arguments.Has("--timeout") && !ChildTimeout(arguments, seconds, error)) return UsageError("check", error);
    const std::string& given = arguments.positional()[0];
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(given.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return Fail("cannot make a full path of \"" + given + "\"");
    const std::string module(full);
    if (!FileExists(module)) return Fail("no module \"" + module + "\"");

    const std::string scratch = NewCheckScratchName();
    qx::UniqueHKey scratchRoot;
    if (!MakeCheckScratch(scratch, scratchRoot, error)) return Fail(error);
    ConformanceReport report;
    HostLikeWorkerPlace place;
    if (!place.error().empty()) {
        RemoveCheckScratch(scratch);
        return Fail("cannot start the check's worker where a host would load the module: " + place.error());
    }
    {
        // Armed before the worker starts and looked at once it has ended.
        RealRegistryWatch watch({scratchRoot.get()});
        {
            // A worker of its own: it redirects its registry for good.
            WorkerClient worker(seconds, place.launch());
            report = InterpretConformance(worker.Ask(ConformanceRequest(module, scratch, ElsewherePlaces::OfThisProcess())));
        }
        for (Finding& finding : RealRegistryFindings(watch.Changes())) report.findings.push_back(std::move(finding));
        report.watched = watch.watched();
        report.notWatched = watch.notWatched();
        report.watchWalkedAll = watch.walkedAll();
    }
    scratchRoot.reset();
    // Gone already unless the worker crashed or hung.
    RemoveCheckScratch(scratch);
    for (Finding& finding : report.findings)
        if (finding.subject.empty()) finding.subject = module;

    if (arguments.Has("--json"))
        WriteJson(module, report);
    else
        PrintReport(module, report);
    return report.findings.empty() ? kExitOk : kExitFailure;
}

}  // namespace

const Command kCheckCommand = {
    "check",
    "prove that an effect module installs, works and uninstalls cleanly",
    "usage: qxreg check MODULE [--timeout SECONDS] [--json] [--view 32|64]\n"
    "\n"
    "A conformance check for module authors. In a registry of its own (the\n"
    "registry functions of the module are redirected to it, so it neither\n"
    "reads nor changes the machine's records through them) and in a worker\n"
    "process of its own, started where a host would be (in a folder of its\n"
    "own, without PATH), it takes MODULE through its life on a machine:\n"
    "  1. finds each DLL it imports where a host's loader looks: beside MODULE\n"
    "     and in the system folder (one that only qxreg's folder, PATH or the\n"
    "     current folder holds is named); loads it as a host does and looks up\n"
    "     DllRegisterServer and DllUnregisterServer by their plain names (a\n"
    "     module exporting only DllRegisterServer@0 is told how to link it);\n"
    "  2. runs DllRegisterServer and checks what it wrote: each component key\n"
    "     with a friendly name and a \"File\" that leads to MODULE, \"Class Name\"\n"
    "     of a framework filter naming a class the module makes known, the\n"
    "     category entries (at least one effect in CATEGORY_Effect), a\n"
    "     registration count of 1, and nothing else changed;\n"
    "  3. makes every effect it registered and releases it: a framework filter\n"
    "     through the effect manager, as a host asks for it; an effect made\n"
    "     through COM (no \"Class Name\") through the module's own\n"
    "     DllGetClassObject, after checking that its InprocServer32 names\n"
    "     MODULE (COM itself would read the machine's class registrations);\n"
    "  4. asks DllCanUnloadNow, when it is exported, for S_OK; frees the\n"
    "     module and checks that it is unloaded;\n"
    "  5. loads it and runs DllRegisterServer again: nothing may change, but\n"
    "     for a counted registration (QXRegisterServerEx), whose counts each\n"
    "     go up by one;\n"
    "  6. runs DllUnregisterServer (twice after a counted registration, the\n"
    "     first of which must only lower the counts) and checks that all it\n"
    "     registered is gone and nothing else changed.\n"
    "While the module runs, the machine's own HKEY_LOCAL_MACHINE,\n"
    "HKEY_CURRENT_USER and HKEY_USERS are watched, and every key is looked at\n"
    "afterwards: what changed there (through native calls, HKEY_USERS or a\n"
    "program the module started) is a problem, named by its key; another\n"
    "program's change meanwhile shows too. The summary says what was watched.\n"
    "Each problem is printed with a stable code, what is wrong and what to do.\n"
    "A crash or hang is reported with the step it happened in.\n"
    QXREG_MODULE_VIEW_NOTE
    "\n"
    "  --timeout   seconds the whole check may take before it counts as hung\n"
    "              (default 60).\n"
    "  --json      the findings as one JSON document (see \"qxreg help json\").\n"
    "\n"
    "Exit status: 0 when the module passes, 1 when anything was found (or the\n"
    "module does not exist), 2 when the command line was not understood.\n",
    {1, 1, "MODULE", {{"--timeout", true}, {"--json", false}, {"--view", true}}},
    RunCheck,
    ViewRule::kModule,
};

}  // namespace qxreg
