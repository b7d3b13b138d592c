// qxreg doctor: checks the whole component registry and says, for each
// problem, which component, what is wrong and what to do.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/doctor_checks.h"
#include "qxreg/output/console.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/worker/child_timeout.h"

namespace qxreg {
namespace {

void Append(std::vector<Finding>& to, std::vector<Finding> more) {
    for (Finding& finding : more) to.push_back(std::move(finding));
}

int RunDoctor(const Arguments& arguments) {
    DWORD timeoutSeconds = 0;
    std::string error;
    if (!ChildTimeout(arguments, timeoutSeconds, error)) return UsageError("doctor", error);

    const bool machineRoot = KeyExists(HKEY_LOCAL_MACHINE, qx::kComponentRoot);
    const ComponentKeys components = ListComponentKeys();
    if (!machineRoot && components.userOnly.empty()) {
        PrintLine("No component registry (HKEY_LOCAL_MACHINE\\" + std::string(qx::kComponentRoot) +
                  " does not exist): nothing to check.");
        return kExitOk;
    }

    std::vector<Finding> findings = CheckCategoryEntries();
    for (const CLSID& classId : components.machine) {
        Append(findings, CheckModule(classId, timeoutSeconds));
        Append(findings, CheckRegistrationCount(classId));
        Append(findings, CheckObjectMaps(classId));
    }
    for (const CLSID& classId : components.userOnly) Append(findings, CheckObjectMaps(classId));

    const std::string checked =
        CountOf(components.machine.size(), "component", "components") + " and " +
        CountOf(ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot).size(), "category", "categories") + " checked";
    if (findings.empty()) {
        PrintLine("No problems found: " + checked + ".");
        return kExitOk;
    }
    for (const Finding& finding : findings) {
        PrintLine(finding.subject);
        PrintLine("  problem:    " + finding.problem);
        PrintLine("  what to do: " + finding.remedy);
    }
    PrintLine();
    PrintLine(CountOf(findings.size(), "problem", "problems") + " found: " + checked + ".");
    return kExitFailure;
}

}  // namespace

const Command kDoctorCommand = {
    "doctor",
    "check the whole component registry and say what to fix",
    "usage: qxreg doctor [--timeout SECONDS]\n"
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
    "Exit status: 0 when nothing was found, 1 when there were problems.\n",
    {0, 0, nullptr, {{"--timeout", true}}},
    RunDoctor,
};

}  // namespace qxreg
