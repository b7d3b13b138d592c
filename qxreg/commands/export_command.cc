// qxreg export [--json]: the vendor key's whole tree, for scripts and bug reports.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/registry_tree.h"

namespace qxreg {
namespace {

const std::string kRootName = std::string("HKEY_LOCAL_MACHINE\\") + qx::kVendorKey;

// Keys that cannot be read are shown as such and the walk goes on.
void WriteText(const std::string& path, const std::string& name, int depth) {
    const std::string indent(depth * 2, ' ');
    PrintLine(indent + name);
    LONG error = ERROR_SUCCESS;
    std::vector<RegistryValue> values = ListValues(HKEY_LOCAL_MACHINE, path, &error);
    if (error != ERROR_SUCCESS) PrintLine(indent + "  (values not readable: " + Win32ErrorText(error) + ")");
    for (const RegistryValue& value : values)
        PrintLine(indent + "  " + FormatValueName(value.name) + " = " + RegistryTypeName(value.type) + " " +
                  FormatValueData(value));
    std::vector<std::string> subkeys = ListSubkeys(HKEY_LOCAL_MACHINE, path, &error);
    if (error != ERROR_SUCCESS) PrintLine(indent + "  (subkeys not readable: " + Win32ErrorText(error) + ")");
    for (const std::string& subkey : subkeys) WriteText(path + "\\" + subkey, subkey, depth + 1);
}

// Pretty-printed: the caller has put out `indent` before the opening brace.
void WriteJson(const std::string& path, const std::string& name, const std::string& indent) {
    const std::string inner = indent + "  ", item = indent + "    ";
    Print("{\n" + inner + "\"name\": " + JsonString(name) + ",\n");
    LONG error = ERROR_SUCCESS;
    std::vector<std::string> errors;
    std::vector<RegistryValue> values = ListValues(HKEY_LOCAL_MACHINE, path, &error);
    if (error != ERROR_SUCCESS) errors.push_back("values: " + Win32ErrorText(error));
    Print(inner + "\"values\": [");
    for (std::size_t i = 0; i < values.size(); ++i)
        Print(std::string(i ? "," : "") + "\n" + item + JsonValue(values[i]));
    Print(values.empty() ? "],\n" : "\n" + inner + "],\n");

    std::vector<std::string> subkeys = ListSubkeys(HKEY_LOCAL_MACHINE, path, &error);
    if (error != ERROR_SUCCESS) errors.push_back("subkeys: " + Win32ErrorText(error));
    Print(inner + "\"subkeys\": [");
    for (std::size_t i = 0; i < subkeys.size(); ++i) {
        Print(std::string(i ? "," : "") + "\n" + item);
        WriteJson(path + "\\" + subkeys[i], subkeys[i], item);
    }
    Print(subkeys.empty() ? "]" : "\n" + inner + "]");
    if (!errors.empty()) {
        Print(",\n" + inner + "\"errors\": [");
        for (std::size_t i = 0; i < errors.size(); ++i) Print(std::string(i ? ", " : "") + JsonString(errors[i]));
        Print("]");
    }
    Print("\n" + indent + "}");
}

int RunExport(const Arguments& arguments) {
    if (!KeyExists(HKEY_LOCAL_MACHINE, qx::kVendorKey))
        return Fail(std::string(kRootName) + " does not exist: nothing is registered");
    if (arguments.Has("--json")) {
        WriteJson(qx::kVendorKey, kRootName, "");
        PrintLine();
    } else {
        WriteText(qx::kVendorKey, kRootName, 0);
    }
    return kExitOk;
}

}  // namespace

const Command kExportCommand = {
    "export",
    "the vendor key's tree as text or JSON",
    "usage: qxreg export [--json]\n"
    "\n"
    "Writes the tree under HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane: each key\n"
    "indented under its parent, its values first (@ is the default value),\n"
    "each with its registry type and data.\n"
    "\n"
    "  --json   one JSON object per key: {\"name\", \"values\", \"subkeys\"};\n"
    "           each value {\"name\", \"type\", \"data\"}: text for REG_SZ and\n"
    "           REG_EXPAND_SZ, a number for REG_DWORD and REG_QWORD, a list for\n"
    "           REG_MULTI_SZ, and \"hex\" with the exact bytes wherever the data\n"
    "           alone would not keep them (binary and other types, text with\n"
    "           no terminator or with bytes after it). Texts are UTF-8.\n"
    "\n"
    "Exit status: 0, or 1 when the vendor key does not exist.\n",
    {0, 0, nullptr, {{"--json", false}}},
    RunExport,
};

}  // namespace qxreg
