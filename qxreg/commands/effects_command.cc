// qxreg effects [--create]: the installed effects as the effect manager
// reports them, and whether each one's filter can be made.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/worker/child_protocol.h"
#include "qxreg/worker/child_timeout.h"
#include "qxreg/worker/effect_host.h"

#include <shlwapi.h>

namespace qxreg {
namespace {

std::string HowMade(const CLSID& classId) {
    FrameworkRecord record = ReadFrameworkRecord(classId);
    if (!record.isFrameworkFilter()) return "DirectShow filter through COM";
    // The file name keeps the table readable; "qxreg show" has the whole path.
    return "framework class " + record.className.text + " from " +
           (record.file.ok() ? std::string(PathFindFileNameA(record.file.text.c_str())) : std::string("(no \"File\")"));
}

// Each creation in a process of its own: a module that crashes or hangs
// costs that one effect, not the listing.
bool TryCreate(const CLSID& classId, DWORD timeoutSeconds, std::string& shown) {
    ChildReport report = RunChild("create-effect", {FormatClassId(classId)}, timeoutSeconds);
    switch (report.outcome) {
        case ChildReport::kCrashed: shown = "no: creating it crashed (" + report.detail + ")"; return false;
        case ChildReport::kHung: shown = "no: creating it hung (" + report.detail + ")"; return false;
        case ChildReport::kReported: break;
        default: shown = "no: " + report.detail; return false;
    }
    for (const auto& line : report.lines) {
        if (line.first == "created") {
            shown = "yes: " + line.second;
            return true;
        }
        if (line.first == "not-created" || line.first == "error") {
            shown = "no: " + line.second;
            return false;
        }
    }
    shown = "no: the creating process gave no answer";
    return false;
}

int RunEffects(const Arguments& arguments) {
    DWORD timeoutSeconds = 0;
    std::string error;
    if (!ChildTimeout(arguments, timeoutSeconds, error)) return UsageError("effects", error);
    const bool create = arguments.Has("--create");

    std::vector<InstalledEffect> effects;
    {
        EffectHost host;
        if (!host.error().empty()) return Fail("cannot ask the effect manager: " + host.error());
        if (!host.QueryEffects(effects))
            return Fail(
                "the effect manager gave no answer: the category CATEGORY_Effect does not exist or cannot "
                "be read");
    }
    if (effects.empty()) {
        PrintLine("No effects are installed (the category CATEGORY_Effect is empty).");
        return kExitOk;
    }

    std::vector<std::string> headers = {"Friendly name", "Class identifier", "Made as"};
    if (create) headers.push_back("Created");
    std::vector<std::vector<std::string>> rows;
    int failures = 0;
    for (const InstalledEffect& effect : effects) {
        std::vector<std::string> row = {effect.name.empty() ? "(no name)" : effect.name, FormatClassId(effect.classId),
                                        HowMade(effect.classId)};
        if (create) {
            std::string shown;
            if (!TryCreate(effect.classId, timeoutSeconds, shown)) ++failures;
            row.push_back(shown);
        }
        rows.push_back(std::move(row));
    }
    PrintTable(headers, rows);
    if (create) {
        PrintLine();
        const std::string total = CountOf(effects.size(), "effect", "effects");
        PrintLine(failures == 0 ? "Created " + std::to_string(effects.size()) + " of " + total + "."
                                : "Could not create " + std::to_string(failures) + " of " + total + ".");
    }
    return failures == 0 ? kExitOk : kExitFailure;
}

}  // namespace

const Command kEffectsCommand = {
    "effects",
    "the installed effects, and with --create whether each can be made",
    "usage: qxreg effects [--create] [--timeout SECONDS]\n"
    "\n"
    "Asks an effect manager, made through the framework, for the installed\n"
    "effects and lists each one's friendly name, class identifier and how it\n"
    "is made: a framework class from its filter module (\"Class Name\" and\n"
    "\"File\"; \"qxreg show CLSID\" gives the file's whole path), or a\n"
    "DirectShow filter through COM.\n"
    "\n"
    "  --create    also asks for each effect's filter and says whether it was\n"
    "              made, and if not, why. Each creation runs in a process of\n"
    "              its own, so a module that crashes or hangs is reported as\n"
    "              such and the listing goes on.\n"
    "  --timeout   seconds each creation may take before it counts as hung\n"
    "              (default 10).\n"
    "\n"
    "Exit status: 0, or 1 when the effect manager gave no list or an effect\n"
    "could not be created.\n",
    {0, 0, nullptr, {{"--create", false}, {"--timeout", true}}},
    RunEffects,
};

}  // namespace qxreg
