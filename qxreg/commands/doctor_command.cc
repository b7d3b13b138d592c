// qxreg doctor: checks the whole component registry and says, for each
// problem, which component, what is wrong and what to do.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/doctor_run.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/worker/child_timeout.h"

namespace qxreg {
namespace {

// Each part is one line of UTF-8, whatever the registry put into it; the
// subject's line ends in the finding's code, as check prints it.
void PrintFinding(const Finding& finding) {
    PrintUtf8(ShownUtf8(finding.subject) + " [" + finding.code + "]\n");
    PrintUtf8("  problem:    " + ShownUtf8(finding.problem) + "\n");
    PrintUtf8("  what to do: " + ShownUtf8(finding.remedy) + "\n");
}

int RunDoctor(const Arguments& arguments) {
    DoctorOptions options;
    std::string error;
    if (!ChildTimeout(arguments, options.timeoutSeconds, error)) return UsageError("doctor", error);
    options.create = arguments.Has("--create");
    const bool asJson = arguments.Has("--json");
    // Findings are written as they are found, in either form.
    Progress progress(!asJson);

    if (asJson) {
        JsonWriter json;
        BeginCommandDocument(json, "doctor");
        json.Key("findings").BeginArray();
        const DoctorSummary summary =
            RunDoctorChecks(options, progress, [&](const Finding& finding) { WriteUtf8FindingJson(json, finding); });
        json.EndArray();
        json.Key("summary").BeginObject(JsonWriter::kOneLine);
        json.FieldUnsigned("components", summary.components);
        json.FieldUnsigned("categories", summary.categories);
        json.FieldUnsigned("problems", summary.findings);
        if (options.create) {
            json.FieldUnsigned("effects_tried", summary.effectsTried);
            json.FieldUnsigned("effects_made", summary.effectsMade);
        }
        json.EndObject();
        json.EndObject();
        json.Finish();
        return summary.findings == 0 ? kExitOk : kExitFailure;
    }

    const DoctorSummary summary = RunDoctorChecks(options, progress, PrintFinding);
    if (!summary.registryExists) {
        PrintLine("No component registry (HKEY_LOCAL_MACHINE\\" + std::string(qx::kComponentRoot) +
                  " does not exist): nothing to check " + ViewNote() + ".");
        return kExitOk;
    }
    std::string checked = CountOf(summary.components, "component", "components") + " and " +
                          CountOf(summary.categories, "category", "categories") + " checked";
    if (options.create)
        checked += ", " + std::to_string(summary.effectsMade) + " of " +
                   CountOf(summary.effectsTried, "effect", "effects") + " made";
    checked += " " + ViewNote();
    if (summary.findings == 0) {
        PrintLine("No problems found: " + checked + ".");
        return kExitOk;
    }
    PrintLine();
    PrintLine(CountOf(summary.findings, "problem", "problems") + " found: " + checked + ".");
    return kExitFailure;
}

}  // namespace

const Command kDoctorCommand = {
    "doctor",
    "check the whole component registry and say what to fix",
    "usage: qxreg doctor [--create] [--timeout SECONDS] [--json] [--view 32|64]\n"
    "\n"
    "Checks every category entry and every component, and prints each problem\n"
    "with the component and its code (as in \"{...} \\\"Echo\\\" [module-not-found]\"),\n"
    "what is wrong and what to do, as soon as it is found, one finding per\n"
    "cause:\n"
    "  - category entries that are not class identifier texts, or whose\n"
    "    component has no component key;\n"
    "  - components whose module cannot be resolved, does not load, or lacks\n"
    "    DllGetClassObject (framework filters need none; the library's own\n"
    "    record serves no class);\n"
    "  - effects whose \"Class Name\" the framework does not know once their\n"
    "    module is loaded;\n"
    "  - effects made through COM (no \"Class Name\") that COM cannot make:\n"
    "    no HKEY_CLASSES_ROOT\\CLSID\\{...}\\InprocServer32, a server file that\n"
    "    does not exist, a ThreadingModel COM does not know;\n"
    "  - registration counts (\"RefCount\") that are 0 or not a REG_DWORD;\n"
    "  - object map entries that are no object identifiers, and user object\n"
    "    maps whose identifiers the machine's map contradicts.\n"
    "\n"
    "  --create    also makes every effect's filter, as \"qxreg effects --create\"\n"
    "              does, and reports each one that cannot be made and why\n"
    "              (unless a problem above already says why).\n"
    "  --timeout   seconds one module load or one creation may take before it\n"
    "              counts as hung (default 10).\n"
    "  --json      the findings as one JSON document (see \"qxreg help json\"),\n"
    "              each with a stable \"code\" and the \"component\" it is about.\n"
    "\n"
    "Modules are loaded, and filters made, in a worker process that serves one\n"
    "component after another, the components of one module together, so each\n"
    "module loads once. A module that crashes or hangs there is reported as\n"
    "such; the worker is replaced and the check goes on with the next one.\n"
    "On a console, a long check shows how far it has got on stderr.\n"
    "Friendly names are read as the registry stores them, so characters\n"
    "outside the code page show as they are; modules are located from the\n"
    "8-bit texts the library reads.\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0 when nothing was found, 1 when there were problems.\n",
    {0, 0, nullptr, {{"--create", false}, {"--timeout", true}, {"--json", false}, {"--view", true}}},
    RunDoctor,
    ViewRule::kChosen,
};

}  // namespace qxreg
