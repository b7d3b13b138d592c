// qxreg export [--json] [--user]: the vendor key's whole tree, for scripts,
// backups (qxreg import reads the JSON back) and bug reports.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/exact_value_format.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/exact_tree.h"
#include "qxreg/registry/registry_view.h"

namespace qxreg {
namespace {

// Keys that could not be read are shown as such; the rest is all there.
void WriteText(const ExactKey& key, int depth, const std::string& note = std::string()) {
    const std::string indent(depth * 2, ' ');
    PrintUtf8(indent + ExactKeyName(key.name) + note + "\n");
    for (const std::string& error : key.errors) PrintUtf8(indent + "  (not readable: " + error + ")\n");
    for (const ExactValue& value : key.values)
        PrintUtf8(indent + "  " + ExactValueName(value.name) + " = " + ExactValueData(value) + "\n");
    for (const ExactKey& subkey : key.subkeys) WriteText(subkey, depth + 1);
}

// Nests each subkey as a complete object inside its parent's "subkeys" array, so the document has
// the shape of the registry tree. "values" and "subkeys" are written even when empty.
void WriteJson(JsonWriter& json, const ExactKey& key) {
    json.BeginObject();
    // The name goes out as stored in the tree, without the ExactKeyName formatting of the text
    // form, since this document is meant to be read back.
    json.Field("name", key.name);
    json.Key("values").BeginArray();
    for (const ExactValue& value : key.values) WriteExactValue(json, value);
    json.EndArray();
    json.Key("subkeys").BeginArray();
    for (const ExactKey& subkey : key.subkeys) WriteJson(json, subkey);
    json.EndArray();
    // The "errors" array appears only on a key that has some, so its absence means no error was
    // recorded for that key.
    if (!key.errors.empty()) {
        json.Key("errors").BeginArray(JsonWriter::kOneLine);
        for (const std::string& error : key.errors) json.String(error);
        json.EndArray();
    }
    json.EndObject();
}

int RunExport(const Arguments& arguments) {
    const bool user = arguments.Has("--user");
    const HKEY hive = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    ExactKey tree;
    LONG error = ERROR_SUCCESS;
    // A missing vendor key is an empty registry: exported as a key with nothing in it.
    if (!ReadExactTree(hive, qx::kVendorKey, tree, error) && error != ERROR_FILE_NOT_FOUND)
        return Fail("cannot read the vendor key: " + Win32ErrorText(error));
    tree.name = std::string(user ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\") + qx::kVendorKey;

    if (arguments.Has("--json")) {
        JsonWriter json;
        BeginCommandDocument(json, "export");
        json.Key("tree");
        WriteJson(json, tree);
        json.EndObject();
        json.Finish();
    } else {
        // The user's tree is the same in both views.
        WriteText(tree, 0, user ? std::string() : " " + ViewNote());
        if (error == ERROR_FILE_NOT_FOUND) PrintLine("  (does not exist: nothing is registered)");
    }
    return kExitOk;
}

}  // namespace

const Command kExportCommand = {
    "export",
    "the vendor key's tree as text or JSON (a backup for import)",
    "usage: qxreg export [--json] [--user] [--view 32|64]\n"
    "\n"
    "Writes the tree under HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane (with --user,\n"
    "HKEY_CURRENT_USER\\SOFTWARE\\Lorvane, where the per-user object maps and\n"
    "settings live): each key indented under its parent, its values first (@ is\n"
    "the default value), each with its registry type and data. Names and texts\n"
    "are read as the registry holds them (in UTF-16) and written in UTF-8;\n"
    "control characters and NULs in them are shown as \\xNN. Links are not\n"
    "followed. A vendor key that does not exist is an empty tree.\n"
    "\n"
    "  --json   the document that \"qxreg import\" reads back (see\n"
    "           \"qxreg --help\" for the schema): {\"version\": 1, \"command\":\n"
    "           \"export\", \"tree\": KEY}; each KEY {\"name\", \"values\",\n"
    "           \"subkeys\"} and \"errors\" where part of it could not be read;\n"
    "           each value {\"name\", \"type\", \"data\", \"hex\"}: \"data\" is a text\n"
    "           for REG_SZ and REG_EXPAND_SZ, a number for REG_DWORD and\n"
    "           REG_QWORD, a list of texts for REG_MULTI_SZ; \"hex\" holds the\n"
    "           stored bytes (text in UTF-16) wherever the data alone would not\n"
    "           give them back: other types, text without its terminator or\n"
    "           with bytes after it.\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0, or 1 when the tree cannot be read or the output cannot be\n"
    "written.\n",
    {0, 0, nullptr, {{"--json", false}, {"--user", false}, {"--view", true}}},
    RunExport,
    ViewRule::kChosen,
};

}  // namespace qxreg
