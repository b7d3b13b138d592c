// qxreg doctor: checks the whole component registry and says, for each
// problem, which component, what is wrong and what to do.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/doctor_checks.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/worker/child_timeout.h"

namespace qxreg {
namespace {

void Append(std::vector<Finding>& to, std::vector<Finding> more) {
    for (Finding& finding : more) to.push_back(std::move(finding));
}

void WriteFindingJson(JsonWriter& json, const Finding& finding) {
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("code", finding.code);
    json.FieldOrNull("component", finding.component.empty() ? nullptr : &finding.component);
    json.Field("subject", Utf8FromAnsi(finding.subject));
    json.Field("problem", Utf8FromAnsi(finding.problem));
    json.Field("remedy", Utf8FromAnsi(finding.remedy));
    json.EndObject();
}

// Each part is one line of text, whatever the registry put into it.
void PrintFinding(const Finding& finding) {
    PrintLine(ShownText(finding.subject));
    PrintLine("  problem:    " + ShownText(finding.problem));
    PrintLine("  what to do: " + ShownText(finding.remedy));
}

int RunDoctor(const Arguments& arguments) {
    DWORD timeoutSeconds = 0;
    std::string error;
    if (!ChildTimeout(arguments, timeoutSeconds, error)) return UsageError("doctor", error);
    const bool asJson = arguments.Has("--json");

    const bool machineRoot = KeyExists(HKEY_LOCAL_MACHINE, qx::kComponentRoot);
    const ComponentKeys components = ListComponentKeys();
    std::vector<Finding> findings;
    std::size_t categories = 0;
    if (machineRoot || !components.userOnly.empty()) {
        findings = CheckCategoryEntries();
        for (const CLSID& classId : components.machine) {
            Append(findings, CheckModule(classId, timeoutSeconds));
            Append(findings, CheckRegistrationCount(classId));
            Append(findings, CheckObjectMaps(classId));
        }
        for (const CLSID& classId : components.userOnly) Append(findings, CheckObjectMaps(classId));
        categories = ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot).size();
    }

    if (asJson) {
        JsonWriter json;
        json.BeginObject();
        json.FieldUnsigned("version", 1);
        json.Field("command", "doctor");
        json.Key("findings").BeginArray();
        for (const Finding& finding : findings) WriteFindingJson(json, finding);
        json.EndArray();
        json.Key("summary").BeginObject(JsonWriter::kOneLine);
        json.FieldUnsigned("components", components.machine.size());
        json.FieldUnsigned("categories", categories);
        json.FieldUnsigned("problems", findings.size());
        json.EndObject();
        json.EndObject();
        json.Finish();
        return findings.empty() ? kExitOk : kExitFailure;
    }
    if (!machineRoot && components.userOnly.empty()) {
        PrintLine("No component registry (HKEY_LOCAL_MACHINE\\" + std::string(qx::kComponentRoot) +
                  " does not exist): nothing to check.");
        return kExitOk;
    }
    const std::string checked = CountOf(components.machine.size(), "component", "components") + " and " +
                                CountOf(categories, "category", "categories") + " checked";
    if (findings.empty()) {
        PrintLine("No problems found: " + checked + ".");
        return kExitOk;
    }
    for (const Finding& finding : findings) PrintFinding(finding);
    PrintLine();
    PrintLine(CountOf(findings.size(), "problem", "problems") + " found: " + checked + ".");
    return kExitFailure;
}

}  // namespace

const Command kDoctorCommand = {
    "doctor",
    "check the whole component registry and say what to fix",
    "usage: qxreg doctor [--timeout SECONDS] [--json]\n"
    "\n"
    "Checks every category entry and every component, and prints each problem\n"
    "with the component, what is wrong and what to do:\n"
    "  - category entries that are not class identifier texts, or whose\n"
    "    component has no component key;\n"
    "  - components whose module cannot be resolved, does not load, or lacks\n"
    "    DllGetClassObject (framework filters need none; the library's own\n"
    "    record serves no class);\n"
    "  - effects whose \"Class Name\" the framework does not know once their\n"
    "    module is loaded;\n"
    "  - registration counts (\"RefCount\") that are 0 or not a REG_DWORD;\n"
    "  - object map entries that are no object identifiers, and user object\n"
    "    maps whose identifiers the machine's map contradicts.\n"
    "Modules are loaded in a process of their own, so one that crashes or\n"
    "hangs (longer than --timeout seconds, default 10) is reported as such.\n"
    "\n"
    "  --json   the findings as one JSON document (see \"qxreg help json\"),\n"
    "           each with a stable \"code\" and the \"component\" it is about.\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when there were problems.\n",
    {0, 0, nullptr, {{"--timeout", true}, {"--json", false}}},
    RunDoctor,
};

}  // namespace qxreg
