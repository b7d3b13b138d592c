// qxreg effects [--create] [--json]: the installed effects as the effect
// manager lists them, and whether each one's filter can be made.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/effect_creation.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/progress.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/table_stream.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/effect_records.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/worker/child_timeout.h"
#include "qxreg/worker/grouped_run.h"
#include "registry/module_location.h"


namespace qxreg {
namespace {

// Gives the "Made as" cell. A framework filter is described by its class and the bare file name,
// with a placeholder when the "File" value could not be read; anything else is taken to be made
// through COM.
std::string HowMade(const FrameworkRecord& record) {
    if (!record.isFrameworkFilter()) return "DirectShow filter through COM";
    // The file name keeps the table readable; "qxreg show" has the whole path.
    return "framework class " + ShownText(record.className.text) + " from " +
           (record.file.ok() ? ShownText(qx::FileNameOf(record.file.text.c_str())) : std::string("(no \"File\")"));
}

// One effect as listed, and with --create whether it was made.
struct EffectRow {
    // Points into the listing that RunEffects holds, so a row must not outlive that listing.
    const EffectRecord* effect = nullptr;
    // Keeps "not attempted" apart from "attempted and failed": while this is false, `created` and
    // `creation` mean nothing and go out as null in JSON.
    bool tried = false;
    bool created = false;
    std::string creation;  // "yes: ...", "no: ..."
};

// Writes the same fields for each effect and uses null where one does not apply, so a reader can
// rely on the keys being there.
void WriteEffectJson(JsonWriter& json, const EffectRow& row) {
    const FrameworkRecord& record = row.effect->record;
    const bool framework = record.isFrameworkFilter();
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("class_id", FormatClassId(row.effect->classId));
    // The converted texts are kept in named locals because FieldOrNull takes a pointer, with null
    // standing for an absent value. An effect without a name thus gives null and not an empty
    // text.
    const std::string name = Utf8FromAnsi(row.effect->name);
    json.FieldOrNull("friendly_name", row.effect->name.empty() ? nullptr : &name);
    json.Field("made_as", framework ? "framework" : "com");
    const std::string className = Utf8FromAnsi(record.className.text), file = Utf8FromAnsi(record.file.text);
    json.FieldOrNull("class_name", framework ? &className : nullptr);
    // Null has two causes here: the effect is made through COM, or it is a framework filter whose
    // "File" could not be read. "made_as" tells them apart.
    json.FieldOrNull("file", framework && record.file.ok() ? &file : nullptr);
    // Has three states: true, false, and null when no creation was tried.
    json.Key("created");
    if (row.tried)
        json.Bool(row.created);
    else
        json.Null();
    const std::string creation = Utf8FromAnsi(row.creation);
    json.FieldOrNull("creation", row.tried ? &creation : nullptr);
    json.EndObject();
}

// The order of these three cells must match the headers in RunEffects. With --create a fourth cell
// is appended there once the outcome is known.
std::vector<std::string> Cells(const EffectRecord& effect) {
    return {effect.name.empty() ? "(no name)" : ShownText(effect.name), FormatClassId(effect.classId),
            HowMade(effect.record)};
}

int RunEffects(const Arguments& arguments) {
    DWORD timeoutSeconds = 0;
    std::string error;
    if (!ChildTimeout(arguments, timeoutSeconds, error)) return UsageError("effects", error);
    const bool create = arguments.Has("--create");
    const bool asJson = arguments.Has("--json");

    // With --create its start overlaps the reading of the listing.
    WorkerClient worker(timeoutSeconds);
    if (create) worker.Prestart();
    const EffectRecords listed = ReadEffectRecords();
    // No category at all is an empty registry, not a failure; one that
    // exists but denies reading is.
    const std::string category = std::string(qx::kCategoryRoot) + "\\" + qx::kEffectCategory;
    if (listed.result != QXINTRFC_OK && !KeyIsMissing(HKEY_LOCAL_MACHINE, category))
        return Fail("the category CATEGORY_Effect cannot be read");
    const std::vector<EffectRecord>& effects = listed.effects;

    JsonWriter json;
    if (asJson) {
        BeginCommandDocument(json, "effects");
        json.Key("effects").BeginArray();
    } else if (effects.empty()) {
        PrintLine("No effects are installed (the category CATEGORY_Effect is empty or does not exist) " + ViewNote() + ".");
        return kExitOk;
    }

    std::vector<std::string> headers = {"Friendly name", "Class identifier", "Made as"};
    std::size_t failures = 0;
    if (!create) {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(effects.size());
        for (const EffectRecord& effect : effects) {
            if (asJson)
                WriteEffectJson(json, EffectRow{&effect, false, false, std::string()});
            else
                rows.push_back(Cells(effect));
        }
        if (!asJson) {
            PrintTable(headers, rows);
            PrintLine();
            PrintLine(CountOf(effects.size(), "effect", "effects") + " " + ViewNote() + ".");
        }
    } else {
        // Each row as soon as its creation is done; the effects of one module
        // one after another, so that the worker loads each module once.
        std::vector<std::vector<std::string>> known;
        std::vector<WorkItem> items;
        for (const EffectRecord& effect : effects) {
            if (!asJson) known.push_back(Cells(effect));
            const std::string module = EffectModuleFile(effect.classId, effect.record);
            items.push_back({module, CreateEffectRequest(effect.classId, effect.name, module)});
        }
        headers.push_back("Created");
        TableStream table(headers, known);
        if (!asJson) table.Header();
        Progress progress(!asJson);
        std::size_t done = 0;
        RunGrouped(worker, items, [&](std::size_t index, const WorkerAnswer& answer) {
            const CreationResult result = InterpretCreation(answer);
            EffectRow row{&effects[index], true, result.created, (result.created ? "yes: " : "no: ") + result.text};
            if (!row.created) ++failures;
            progress.Clear();
            if (asJson) {
                WriteEffectJson(json, row);
            } else {
                std::vector<std::string> cells = known[index];
                cells.push_back(ShownText(row.creation));
                table.Row(cells);
            }
            progress.Show("effects: made", ++done, items.size());
        });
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
    if (create) {
        PrintLine();
        const std::string total = CountOf(effects.size(), "effect", "effects");
        PrintLine((failures == 0 ? "Created " + std::to_string(effects.size()) + " of " + total
                                 : "Could not create " + std::to_string(failures) + " of " + total) +
                  " " + ViewNote() + ".");
    }
    return failures == 0 ? kExitOk : kExitFailure;
}

}  // namespace

const Command kEffectsCommand = {
    "effects",
    "the installed effects, and with --create whether each can be made",
    "usage: qxreg effects [--create] [--timeout SECONDS] [--json] [--view 32|64]\n"
    "\n"
    "Lists the installed effects as the effect manager lists them (the members\n"
    "of CATEGORY_Effect, each with the friendly name its query gives), each\n"
    "one's class identifier and how it is made: a framework class from its\n"
    "filter module (\"Class Name\" and \"File\"; \"qxreg show CLSID\" gives the\n"
    "file's whole path), or a DirectShow filter through COM.\n"
    "\n"
    "  --create    also asks an effect manager for each effect's filter and\n"
    "              says whether it was made, and if not, why, each row as soon\n"
    "              as it is known. The filters are made in a worker process\n"
    "              that serves one effect after another, the effects of one\n"
    "              module together (so the rows come grouped by module); a\n"
    "              module that crashes or hangs is reported as such, the\n"
    "              worker is replaced and the listing goes on. On a console,\n"
    "              stderr shows how far it has got.\n"
    "  --timeout   seconds each creation may take before it counts as hung\n"
    "              (default 10).\n"
    "  --json      the same as one JSON document (see \"qxreg help json\").\n"
    "\n"
    "No category CATEGORY_Effect is an empty list. Control characters and NULs\n"
    "in names are shown as \\xNN.\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0, or 1 when the category cannot be read or an effect could\n"
    "not be created.\n",
    {0, 0, nullptr, {{"--create", false}, {"--timeout", true}, {"--json", false}, {"--view", true}}},
    RunEffects,
    ViewRule::kChosen,
};

}  // namespace qxreg
