// qxreg effects [--create] [--json]: the installed effects as the effect manager
// reports them, and whether each one's filter can be made.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/worker/child_protocol.h"
#include "qxreg/worker/child_timeout.h"
#include "qxreg/worker/effect_host.h"

#include <shlwapi.h>

namespace qxreg {
namespace {

std::string HowMade(const FrameworkRecord& record) {
    if (!record.isFrameworkFilter()) return "DirectShow filter through COM";
    // The file name keeps the table readable; "qxreg show" has the whole path.
    return "framework class " + ShownText(record.className.text) + " from " +
           (record.file.ok() ? ShownText(PathFindFileNameA(record.file.text.c_str())) : std::string("(no \"File\")"));
}

// One effect as listed: what the effect manager reported, how it is made
// and, with --create, whether it was.
struct EffectRow {
    const InstalledEffect* effect = nullptr;
    FrameworkRecord record;
    bool tried = false;
    bool created = false;
    std::string creation;  // "yes: ...", "no: ..."
};

void WriteEffectJson(JsonWriter& json, const EffectRow& row) {
    const bool framework = row.record.isFrameworkFilter();
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("class_id", FormatClassId(row.effect->classId));
    const std::string name = Utf8FromAnsi(row.effect->name);
    json.FieldOrNull("friendly_name", row.effect->name.empty() ? nullptr : &name);
    json.Field("made_as", framework ? "framework" : "com");
    const std::string className = Utf8FromAnsi(row.record.className.text), file = Utf8FromAnsi(row.record.file.text);
    json.FieldOrNull("class_name", framework ? &className : nullptr);
    json.FieldOrNull("file", framework && row.record.file.ok() ? &file : nullptr);
    json.Key("created");
    if (row.tried)
        json.Bool(row.created);
    else
        json.Null();
    const std::string creation = Utf8FromAnsi(row.creation);
    json.FieldOrNull("creation", row.tried ? &creation : nullptr);
    json.EndObject();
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

    const bool asJson = arguments.Has("--json");

    std::vector<InstalledEffect> effects;
    {
        EffectHost host;
        if (!host.error().empty()) return Fail("cannot ask the effect manager: " + host.error());
        // No category at all is an empty registry, not a failure.
        const std::string category = std::string(qx::kCategoryRoot) + "\\" + qx::kEffectCategory;
        if (!host.QueryEffects(effects) && KeyExists(HKEY_LOCAL_MACHINE, category))
            return Fail("the effect manager gave no answer: the category CATEGORY_Effect cannot be read");
    }

    JsonWriter json;
    if (asJson) {
        json.BeginObject();
        json.FieldUnsigned("version", 1);
        json.Field("command", "effects");
        json.Key("effects").BeginArray();
    } else if (effects.empty()) {
        PrintLine("No effects are installed (the category CATEGORY_Effect is empty or does not exist).");
        return kExitOk;
    }

    std::vector<std::string> headers = {"Friendly name", "Class identifier", "Made as"};
    if (create) headers.push_back("Created");
    std::vector<std::vector<std::string>> rows;
    std::size_t failures = 0;
    for (const InstalledEffect& effect : effects) {
        EffectRow row;
        row.effect = &effect;
        row.record = ReadFrameworkRecord(effect.classId);
        if (create) {
            row.tried = true;
            row.created = TryCreate(effect.classId, timeoutSeconds, row.creation);
            if (!row.created) ++failures;
        }
        if (asJson) {
            WriteEffectJson(json, row);
            continue;
        }
        std::vector<std::string> cells = {effect.name.empty() ? "(no name)" : ShownText(effect.name),
                                          FormatClassId(effect.classId), HowMade(row.record)};
        if (create) cells.push_back(ShownText(row.creation));
        rows.push_back(std::move(cells));
    }
    if (asJson) {
        json.EndArray();
        json.Key("summary").BeginObject(JsonWriter::kOneLine);
        json.FieldUnsigned("effects", effects.size());
        json.Key("created");
        if (create)
            json.Unsigned(effects.size() - failures);
        else
            json.Null();
        json.Key("failed");
        if (create)
            json.Unsigned(failures);
        else
            json.Null();
        json.EndObject();
        json.EndObject();
        json.Finish();
        return failures == 0 ? kExitOk : kExitFailure;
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
    "usage: qxreg effects [--create] [--timeout SECONDS] [--json]\n"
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
    "  --json      the same as one JSON document (see \"qxreg help json\").\n"
    "\n"
    "No category CATEGORY_Effect is an empty list. Control characters and NULs\n"
    "in names are shown as \\xNN.\n"
    "\n"
    "Exit status: 0, or 1 when the category cannot be read or an effect could\n"
    "not be created.\n",
    {0, 0, nullptr, {{"--create", false}, {"--timeout", true}, {"--json", false}}},
    RunEffects,
};

}  // namespace qxreg
