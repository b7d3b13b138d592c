// qxreg show CLSID: everything the registry holds for one component.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/module_location.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/object_maps.h"
#include "qxreg/registry/registry_tree.h"

#include <cstring>

namespace qxreg {
namespace {

constexpr std::size_t kLabelWidth = 24;

void Field(const std::string& label, const std::vector<std::string>& lines) {
    std::string head = "  " + label;
    head.resize(kLabelWidth, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i)
        PrintLine((i == 0 ? head : std::string(kLabelWidth, ' ')) + lines[i]);
}
void Field(const std::string& label, const std::string& line) { Field(label, std::vector<std::string>{line}); }

const char* ValueTypeName(QXVALUETYPE type) {
    switch (type) {
        case QXVALUETYPE_BINARY: return "QXVALUETYPE_BINARY";
        case QXVALUETYPE_DWORD: return "QXVALUETYPE_DWORD";
        case QXVALUETYPE_STRING: return "QXVALUETYPE_STRING";
        default: return "QXVALUETYPE_OTHER";
    }
}

// Values of the component key that the layout gives a meaning of their own.
bool IsRecordValue(const std::string& name) {
    return name.empty() || _stricmp(name.c_str(), qx::kFileValue) == 0 || _stricmp(name.c_str(), qx::kClassNameValue) == 0 ||
           _stricmp(name.c_str(), qx::kCountValue) == 0;
}

const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const char* name) {
    for (const RegistryValue& value : values)
        if (_stricmp(value.name.c_str(), name) == 0) return &value;
    return nullptr;
}

std::string TextField(const TextRead& read, const RegistryValue* raw, const char* absent) {
    if (read.ok()) return read.text;
    if (!raw) return absent;
    return "(unreadable as text: " + RegistryTypeName(raw->type) + " " + FormatValueData(*raw) + ", " +
           ResultName(read.result) + ")";
}

std::vector<std::string> Categories(const CLSID& classId) {
    std::vector<std::string> naming;
    for (const std::string& category : ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot)) {
        CategoryMembers members = EnumCategory(category);
        for (const CLSID& member : members.members)
            if (IsEqualCLSID(member, classId)) naming.push_back(category);
    }
    return naming;
}

std::vector<std::string> ObjectMapLines(HKEY root, const std::string& keyPath) {
    ObjectMap map = ReadObjectMap(root, keyPath);
    if (!map.exists) return {"(none)"};
    std::vector<std::string> lines;
    if (map.error != ERROR_SUCCESS) lines.push_back("(not readable: " + Win32ErrorText(map.error) + ")");
    for (const ObjectMapEntry& entry : map.entries) {
        const std::string name = FormatValueName(entry.value.name);
        lines.push_back(entry.isIdentifier ? name + " = " + FormatClassId(entry.identifier)
                                           : name + " = " + RegistryTypeName(entry.value.type) + " " +
                                                 FormatValueData(entry.value) + "  (not an object identifier)");
    }
    if (lines.empty()) lines.push_back("(empty)");
    return lines;
}

int RunShow(const Arguments& arguments) {
    const std::string& text = arguments.positional()[0];
    auto parsed = ParseClassId(text);
    if (!parsed) return UsageError("show", BadClassIdMessage(text));
    const CLSID classId = *parsed;
    const std::string id = FormatClassId(classId);
    const std::string keyPath = QueryComponentKeyPath(classId);
    const std::vector<std::string> categories = Categories(classId);

    LONG error = ERROR_SUCCESS;
    std::vector<RegistryValue> values = ListValues(HKEY_LOCAL_MACHINE, keyPath, &error);
    if (error == ERROR_FILE_NOT_FOUND) {
        std::string message = id + " is not registered: it has no component key";
        if (!categories.empty()) message += ", though category " + categories[0] + " names it (see qxreg doctor)";
        return Fail(message);
    }
    if (error != ERROR_SUCCESS) return Fail("the component key of " + id + " cannot be read: " + Win32ErrorText(error));

    PrintLine(id);
    Field("Friendly name", TextField(ReadFriendlyName(classId), FindValue(values, ""), "(none)"));

    const TextRead className = ReadComponentText(classId, qx::kClassNameValue);
    const TextRead file = ReadComponentText(classId, qx::kFileValue);
    Field(qx::kFileValue, TextField(file, FindValue(values, qx::kFileValue), "(none)"));
    if (file.ok()) {
        ResolvedFile resolved = LocateModuleFile(file.text, className.ok());
        Field("Resolves to", resolved.path.empty() ? std::string("(nothing)") : resolved.path);
        if (*resolved.how) Field("", std::string("(") + resolved.how + ")");
        Field("File exists", !resolved.path.empty() && FileExists(resolved.path) ? "yes" : "no");
    }
    Field(qx::kClassNameValue, TextField(className, FindValue(values, qx::kClassNameValue),
                                  "(none: not a framework filter; an effect is made through COM)"));

    PropertyRead count = ReadComponentProperty(classId, qx::kCountValue);
    const RegistryValue* rawCount = FindValue(values, qx::kCountValue);
    if (!rawCount)
        Field(qx::kCountValue, "(none: a plain registration)");
    else if (count.ok() && count.type == QXVALUETYPE_DWORD && count.data.size() == sizeof(DWORD))
        Field(qx::kCountValue, FormatValueData(*rawCount));
    else
        Field(qx::kCountValue, RegistryTypeName(rawCount->type) + " " + FormatValueData(*rawCount) + "  (not a REG_DWORD)");

    std::vector<std::string> categoryLines = categories;
    if (categoryLines.empty()) categoryLines.push_back("(none)");
    Field("Categories", categoryLines);

    std::vector<std::string> properties;
    for (const RegistryValue& value : values) {
        if (IsRecordValue(value.name)) continue;
        PropertyRead read = ReadComponentProperty(classId, value.name.c_str());
        if (!read.ok()) {
            properties.push_back(FormatValueName(value.name) + " (not readable: " + ResultName(read.result) + ")");
            continue;
        }
        RegistryValue shown{value.name, value.type, read.data};
        std::string type = ValueTypeName(read.type);
        if (read.type == QXVALUETYPE_OTHER) type += " (" + RegistryTypeName(value.type) + ")";
        properties.push_back(FormatValueName(value.name) + " = " + type + " " + FormatValueData(shown));
    }
    if (properties.empty()) properties.push_back("(none)");
    Field("Properties", properties);

    Field("Object map, machine", ObjectMapLines(HKEY_LOCAL_MACHINE, keyPath));
    Field("Object map, user", ObjectMapLines(HKEY_CURRENT_USER, keyPath));
    return kExitOk;
}

}  // namespace

const Command kShowCommand = {
    "show",
    "everything the registry holds for one component",
    "usage: qxreg show CLSID\n"
    "\n"
    "Shows the component's friendly name; its \"File\", the path that leads to\n"
    "and whether that file exists (a framework filter's file goes to the loader\n"
    "unchanged; any other bare file name is looked for beside the host\n"
    "executable, here qxreg.exe's folder); its \"Class Name\" and \"RefCount\";\n"
    "the categories that name it; its other values, the typed property values;\n"
    "and its object maps for the machine and the current user.\n"
    "\n"
    "Exit status: 0, or 1 when the component has no component key.\n",
    {1, 1, "CLSID", {}},
    RunShow,
};

}  // namespace qxreg
