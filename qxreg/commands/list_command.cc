// qxreg list CATEGORY [--json]: the components entered in a category.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"

namespace qxreg {
namespace {

// The category is enumerated once, before the form of output is chosen. A failure therefore
// returns before any JSON is begun, and both forms list the same members in the same order.
int RunList(const Arguments& arguments) {
    const std::string& category = arguments.positional()[0];
    // Refused before the registry is asked, so an empty name is reported as a mistake in the
    // command line and not as a missing category.
    if (category.empty()) return UsageError("list", "the category name is empty");

    CategoryMembers found = EnumCategory(category);
    // The added hint goes with QXINTRFC_NOT_FOUND alone, because that result does not tell a
    // missing category from an unreadable one.
    if (found.result != QXINTRFC_OK)
        return Fail("category \"" + ShownText(category) + "\": " + ResultName(found.result) +
                    (found.result == QXINTRFC_NOT_FOUND ? ": no such category, or it cannot be read" : ""));

    if (arguments.Has("--json")) {
        JsonWriter json;
        BeginCommandDocument(json, "list");
        json.Field("category", Utf8FromAnsi(category));
        json.Key("components").BeginArray();
        for (const CLSID& member : found.members) {
            // name lives until the end of this pass, so the pointers to its text handed to
            // FieldOrNull stay valid while they are used.
            TextRead name = ReadFriendlyNameUtf8(member);
            const std::string& text = name.text;
            const std::string error = ResultName(name.result);
            json.BeginObject(JsonWriter::kOneLine);
            json.Field("class_id", FormatClassId(member));
            // The two fields exclude each other: a name that was read leaves error null, and a
            // failed read leaves friendly_name null and puts the result's name in error.
            json.FieldOrNull("friendly_name", name.ok() ? &text : nullptr);
            json.FieldOrNull("error", name.ok() ? nullptr : &error);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        json.Finish();
        return kExitOk;
    }
    // An existing category without components is a success. The JSON form has already returned
    // with an empty array; here a sentence takes the place of a table with headings only.
    if (found.members.empty()) {
        PrintLine("Category \"" + ShownText(category) + "\" has no components.");
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    for (const CLSID& member : found.members) {
        TextRead name = ReadFriendlyNameUtf8(member);
        // One unreadable name does not end the listing: its row keeps the class identifier and
        // shows the result where the name would stand.
        rows.push_back({FormatClassId(member), name.ok() ? ShownUtf8(name.text)
                                                         : "(no friendly name: " + ResultName(name.result) + ")"});
    }
    PrintUtf8Table({"Class identifier", "Friendly name"}, rows);
    return kExitOk;
}

}  // namespace

// RunList takes positional()[0] without a test, so the argument limits here must go on demanding
// exactly one CATEGORY.
const Command kListCommand = {
    "list",
    "the components entered in a category, with friendly names",
    "usage: qxreg list CATEGORY [--json]\n"
    "\n"
    "Lists the components entered in CATEGORY (for instance CATEGORY_Effect),\n"
    "in the order the registry gives them, each with its class identifier and\n"
    "friendly name. Entries whose names are not class identifiers are left out,\n"
    "as the library leaves them out; \"qxreg doctor\" reports them. Names are\n"
    "read as the registry stores them, so characters outside the code page\n"
    "show as they are; control characters and NULs in them are shown as \\xNN\n"
    "(C1 controls as \\uNNNN).\n"
    "\n"
    "  --json   the same as one JSON document (see \"qxreg help json\").\n"
    "\n"
    "Exit status: 0, or 1 when the category does not exist or cannot be read.\n",
    {1, 1, "CATEGORY", {{"--json", false}}},
    RunList,
};

}  // namespace qxreg
