// qxreg list [CATEGORY] [--json]: the components entered in a category, or
// every component with the categories it is entered in.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/registry/registry_view.h"

#include <map>

namespace qxreg {
namespace {

// One row of a listing: a component and, for the whole listing, the
// categories it is entered in.
struct Listed {
    CLSID classId;
    std::vector<std::string> categories;
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + ShownText(text);
    return out;
}

// Every component key, in the registry's order, then every class a category
// names without a key of its own (as "list CATEGORY" shows those), each with
// its categories in the registry's order. False when a category exists but
// cannot be read.
bool ListEverything(std::vector<Listed>& listed, std::string& error) {
    std::map<CLSID, std::size_t, ClassIdLess> row;
    for (const std::string& name : ListSubkeys(HKEY_LOCAL_MACHINE, qx::kComponentRoot))
        if (IsClassIdKeyName(name)) {
            row.emplace(*ParseClassId(name), listed.size());
            listed.push_back({*ParseClassId(name), {}});
        }
    for (const std::string& category : ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot)) {
        // The library's own listing of the category, as "list CATEGORY" reads it.
        const CategoryMembers members = EnumCategory(category);
        if (members.result != QXINTRFC_OK) {
            error = "category \"" + ShownText(category) + "\": " + ResultName(members.result);
            return false;
        }
        for (const CLSID& member : members.members) {
            auto found = row.emplace(member, listed.size());
            if (found.second) listed.push_back({member, {}});
            listed[found.first->second].categories.push_back(category);
        }
    }
    return true;
}

int RunList(const Arguments& arguments) {
    const bool everything = arguments.positional().empty();
    const std::string category = everything ? std::string() : arguments.positional()[0];
    if (!everything && category.empty()) return UsageError("list", "the category name is empty");

    std::vector<Listed> listed;
    if (everything) {
        std::string error;
        if (!ListEverything(listed, error)) return Fail(error);
    } else {
        CategoryMembers found = EnumCategory(category);
        // A category that does not exist has no members, as for "effects".
        const bool missing =
            found.result != QXINTRFC_OK &&
            KeyIsMissing(HKEY_LOCAL_MACHINE, std::string(qx::kCategoryRoot) + "\\" + category);
        if (found.result != QXINTRFC_OK && !missing)
            return Fail("category \"" + ShownText(category) + "\": " + ResultName(found.result) + ": it cannot be read");
        for (const CLSID& member : found.members) listed.push_back({member, {}});
        if (missing && !arguments.Has("--json")) {
            PrintLine("Category \"" + ShownText(category) + "\" has no components (no such category) " + ViewNote() + ".");
            return kExitOk;
        }
    }

    if (arguments.Has("--json")) {
        JsonWriter json;
        BeginCommandDocument(json, "list");
        const std::string categoryText = Utf8FromAnsi(category);
        json.FieldOrNull("category", everything ? nullptr : &categoryText);
        json.Key("components").BeginArray();
        for (const Listed& member : listed) {
            TextRead name = ReadFriendlyNameUtf8(member.classId);
            const std::string& text = name.text;
            const std::string error = ResultName(name.result);
            json.BeginObject(JsonWriter::kOneLine);
            json.Field("class_id", FormatClassId(member.classId));
            json.FieldOrNull("friendly_name", name.ok() ? &text : nullptr);
            json.FieldOrNull("error", name.ok() ? nullptr : &error);
            if (everything) {
                json.Key("categories").BeginArray(JsonWriter::kOneLine);
                for (const std::string& entered : member.categories) json.String(Utf8FromAnsi(entered));
                json.EndArray();
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        json.Finish();
        return kExitOk;
    }
    if (listed.empty()) {
        PrintLine((everything ? std::string("No components are registered")
                              : "Category \"" + ShownText(category) + "\" has no components") +
                  " " + ViewNote() + ".");
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    rows.reserve(listed.size());
    for (const Listed& member : listed) {
        TextRead name = ReadFriendlyNameUtf8(member.classId);
        std::vector<std::string> row = {FormatClassId(member.classId),
                                        name.ok() ? ShownUtf8(name.text)
                                                  : "(no friendly name: " + ResultName(name.result) + ")"};
        if (everything) row.push_back(member.categories.empty() ? "(none)" : Utf8FromAnsi(Joined(member.categories)));
        rows.push_back(std::move(row));
    }
    if (everything)
        PrintUtf8Table({"Class identifier", "Friendly name", "Categories"}, rows);
    else
        PrintUtf8Table({"Class identifier", "Friendly name"}, rows);
    PrintLine();
    PrintLine(CountOf(listed.size(), "component", "components") + " " + ViewNote() + ".");
    return kExitOk;
}

}  // namespace

const Command kListCommand = {
    "list",
    "every component with its categories, or the components of one category",
    "usage: qxreg list [CATEGORY] [--json] [--view 32|64]\n"
    "\n"
    "Without CATEGORY, lists every component: each component key, then each\n"
    "class a category names without a component key of its own, with its\n"
    "friendly name and the categories it is entered in. With CATEGORY (for\n"
    "instance CATEGORY_Effect), lists the components entered in it, in the\n"
    "order the registry gives them; a category that does not exist has none.\n"
    "Entries whose names are not class identifiers are left out, as the\n"
    "library leaves them out; \"qxreg doctor\" reports them. Names are read as\n"
    "the registry stores them, so characters outside the code page show as\n"
    "they are; control characters and NULs in them are shown as \\xNN (C1\n"
    "controls as \\uNNNN).\n"
    "\n"
    "  --json   the same as one JSON document (see \"qxreg help json\").\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0, or 1 when a category exists but cannot be read.\n",
    {0, 1, "CATEGORY", {{"--json", false}, {"--view", true}}},
    RunList,
    ViewRule::kChosen,
};

}  // namespace qxreg
