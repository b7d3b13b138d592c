// qxreg show CLSID [--json]: everything the registry holds for one component.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/exact_value_format.h"
#include "qxreg/output/json_shapes.h"
#include "qxreg/output/json_writer.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/exact_tree.h"
#include "qxreg/registry/module_location.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/object_maps.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/registry/stored_text.h"

#include <cstring>

namespace qxreg {
namespace {

// Column at which values start. The label is indented by two, which leaves it 22 characters:
// "Object map, machine" takes 19 and keeps a gap of three.
constexpr std::size_t kLabelWidth = 24;

// Lines of UTF-8 under an ASCII label.
void Field(const std::string& label, const std::vector<std::string>& lines) {
    std::string head = "  " + label;
    // Pads a short label and cuts a long one. The padding counts bytes, which is why the label has
    // to be ASCII. An empty label gives a line that continues the field above.
    head.resize(kLabelWidth, ' ');
    // An empty list prints nothing, not even the label, so callers put in a line such as "(none)"
    // first.
    for (std::size_t i = 0; i < lines.size(); ++i)
        PrintUtf8((i == 0 ? head : std::string(kLabelWidth, ' ')) + lines[i] + "\n");
}
// Lines of 8-bit text.
std::vector<std::string> FromAnsi(std::vector<std::string> lines) {
    for (std::string& line : lines) line = Utf8FromAnsi(line);
    return lines;
}
void Field(const std::string& label, const std::string& line) { Field(label, std::vector<std::string>{line}); }

// Types without a case of their own come out as QXVALUETYPE_OTHER; PropertyLines then adds the
// registry's name for the type.
const char* ValueTypeName(QXVALUETYPE type) {
    switch (type) {
        case QXVALUETYPE_BINARY: return "QXVALUETYPE_BINARY";
        case QXVALUETYPE_DWORD: return "QXVALUETYPE_DWORD";
        case QXVALUETYPE_STRING: return "QXVALUETYPE_STRING";
        default: return "QXVALUETYPE_OTHER";
    }
}

// The whole name, case ignored: "File\0x" is not "File", "\0" is not the default.
bool IsNamed(const std::string& name, const char* wanted) {
    // _stricmp stops at the first NUL and would find "File\0x" equal to "File"; the lengths, 6 and
    // 4, tell them apart.
    return name.size() == std::strlen(wanted) && _stricmp(name.c_str(), wanted) == 0;
}

// Values of the component key that the layout gives a meaning of their own.
bool IsRecordValue(const std::string& name) {
    // The empty name is the key's default value, shown as the friendly name. Both output forms use
    // this test to keep values that have a field of their own out of the properties.
    return name.empty() || IsNamed(name, qx::kFileValue) || IsNamed(name, qx::kClassNameValue) ||
           IsNamed(name, qx::kCountValue);
}

// The pointer returned leads into the caller's vector and holds only while that vector is neither
// changed nor destroyed. Null means no value has that name.
const RegistryValue* FindValue(const std::vector<RegistryValue>& values, const char* name) {
    for (const RegistryValue& value : values)
        if (IsNamed(value.name, name)) return &value;
    return nullptr;
}

// Keeps three cases apart: text that was read, a value that does not exist (the caller's words for
// absent), and a value that exists but is not readable as text, which is shown with its type, data
// and result. read.text is already UTF-8; the last case is built as 8-bit text and converted as a
// whole.
std::string TextField(const TextRead& read, const RegistryValue* raw, const char* absent) {
    if (read.ok()) return ShownUtf8(read.text);
    if (!raw) return absent;
    return Utf8FromAnsi("(unreadable as text: " + RegistryTypeName(raw->type) + " " + FormatValueData(*raw) + ", " +
                        ResultName(read.result) + ")");
}

// Works from the category side, comparing the members of each category with the class, and so does
// not need the component key. RunShow relies on that to name a category even when the component
// itself is not registered.
std::vector<std::string> Categories(const CLSID& classId) {
    std::vector<std::string> naming;
    for (const std::string& category : ListSubkeys(HKEY_LOCAL_MACHINE, qx::kCategoryRoot)) {
        CategoryMembers members = EnumCategory(category);
        for (const CLSID& member : members.members)
            if (IsEqualCLSID(member, classId)) naming.push_back(category);
    }
    return naming;
}

// What show reads of one component, for either form of output.
struct ComponentRecord {
    std::string id, keyPath;
    std::vector<RegistryValue> values;
    // Texts in UTF-8.
    TextRead friendlyName, className, file;
    // Stays empty unless "File" was read as text; an empty path then means that the text leads to
    // no module.
    ResolvedFile resolved{};
    bool fileExists = false;
    // Points into values above, or is null when there is no such value. Once it is set, values
    // must not change, and a copy of the record would still point into the original; hence the
    // printers take the record by reference.
    const RegistryValue* rawCount = nullptr;
    // True only when rawCount is not null, so the printers may dereference rawCount after testing
    // this alone.
    bool countIsNumber = false;
    std::vector<std::string> categories;
    ObjectMap machineMap, userMap;
};

// Only makes sense for an entry whose isIdentifier is false.
std::string ObjectMapProblem(const ObjectMapEntry& entry) {
    return RegistryTypeName(entry.value.type) + " " + FormatValueData(entry.value) + "  (not an object identifier)";
}

// "(none)" means that the map does not exist, "(empty)" that it exists without entries. After a
// read error the error line comes first, followed by whatever entries were obtained, and it also
// keeps "(empty)" from being shown.
std::vector<std::string> ObjectMapLines(const ObjectMap& map) {
    if (!map.exists) return {"(none)"};
    std::vector<std::string> lines;
    if (map.error != ERROR_SUCCESS) lines.push_back("(not readable: " + Win32ErrorText(map.error) + ")");
    for (const ObjectMapEntry& entry : map.entries) {
        const std::string name = FormatValueName(entry.value.name);
        lines.push_back(name + " = " +
                        (entry.isIdentifier ? FormatClassId(entry.identifier) : ObjectMapProblem(entry)));
    }
    if (lines.empty()) lines.push_back("(empty)");
    return lines;
}

// Takes the names from the registry listing but reads each value through the library, so the text
// output shows what a caller of the library would get, including its refusal. The lines are 8-bit
// text, which the caller converts.
std::vector<std::string> PropertyLines(const CLSID& classId, const std::vector<RegistryValue>& values) {
    std::vector<std::string> properties;
    for (const RegistryValue& value : values) {
        if (IsRecordValue(value.name)) continue;
        const std::string name = FormatValueName(value.name);
        // The library call below takes name.c_str(), which ends at the first NUL, so a name such
        // as "Gain\0x" would be asked for as "Gain".
        if (value.name.find('\0') != std::string::npos) {
            // Asked for by name, the library would read another value.
            properties.push_back(name + " = " + RegistryTypeName(value.type) + " " + FormatValueData(value) +
                                 "  (its name holds a NUL: not a property the library can read)");
            continue;
        }
        PropertyRead read = ReadComponentProperty(classId, value.name.c_str());
        if (!read.ok()) {
            properties.push_back(name + " (not readable: " + ResultName(read.result) + ")");
            continue;
        }
        // Joins the data the library returned to the type the registry stores, because
        // FormatValueData works on a RegistryValue.
        RegistryValue shown{value.name, value.type, read.data};
        std::string type = ValueTypeName(read.type);
        if (read.type == QXVALUETYPE_OTHER) type += " (" + RegistryTypeName(value.type) + ")";
        properties.push_back(name + " = " + type + " " + FormatValueData(shown));
    }
    if (properties.empty()) properties.push_back("(none)");
    return properties;
}

void PrintText(const CLSID& classId, const ComponentRecord& record) {
    PrintUtf8(record.id + "\n");
    // The view is this process's own: RouteToView has already handed a command for the other view
    // to the other qxreg.
    Field("Registry view", ViewWords(kOwnView));
    Field("Friendly name", TextField(record.friendlyName, FindValue(record.values, ""), "(none)"));
    Field(qx::kFileValue, TextField(record.file, FindValue(record.values, qx::kFileValue), "(none)"));
    // Without a readable "File" there is nothing to resolve, so both lines are left out; the JSON
    // form writes null for them instead.
    if (record.file.ok()) {
        Field("Resolves to", record.resolved.path.empty() ? std::string("(nothing)")
                                                         : Utf8FromAnsi(ShownText(record.resolved.path)));
        if (!record.resolved.redirectedFrom.empty())
            Field("", Utf8FromAnsi("(the system redirects \"" + ShownText(record.resolved.redirectedFrom) +
                                   "\" there for " + ViewWords(kOwnView) + " processes)"));
        if (!record.resolved.how.empty()) Field("", Utf8FromAnsi("(" + record.resolved.how + ")"));
        Field("File exists", record.fileExists ? "yes" : "no");
    }
    Field(qx::kClassNameValue, TextField(record.className, FindValue(record.values, qx::kClassNameValue),
                                         "(none: not a framework filter; an effect is made through COM)"));
    // Three cases: no value, a proper number, and a value that is there but did not read as a
    // four-byte DWORD, which is shown with its stored type so that the reader can see what is in
    // its place.
    if (!record.rawCount)
        Field(qx::kCountValue, "(none: a plain registration)");
    else if (record.countIsNumber)
        Field(qx::kCountValue, FormatValueData(*record.rawCount));
    else
        Field(qx::kCountValue, Utf8FromAnsi(RegistryTypeName(record.rawCount->type) + " " +
                                            FormatValueData(*record.rawCount) + "  (not a REG_DWORD)"));

    std::vector<std::string> categoryLines;
    for (const std::string& category : record.categories) categoryLines.push_back(Utf8FromAnsi(ShownText(category)));
    if (categoryLines.empty()) categoryLines.push_back("(none)");
    Field("Categories", categoryLines);
    // PropertyLines and ObjectMapLines return 8-bit text, while Field expects UTF-8. The
    // conversion belongs here, once; a second one would garble characters outside ASCII.
    Field("Properties", FromAnsi(PropertyLines(classId, record.values)));
    Field("Object map, machine", FromAnsi(ObjectMapLines(record.machineMap)));
    Field("Object map, user", FromAnsi(ObjectMapLines(record.userMap)));
}

// Absent and unreadable texts both become null here; the text output is the one that tells them
// apart.
void FieldOfRead(JsonWriter& json, const char* key, const TextRead& read) {
    json.FieldOrNull(key, read.ok() ? &read.text : nullptr);
}

// Null stands for a map that does not exist, an empty array for one without entries.
void WriteObjectMap(JsonWriter& json, const char* key, const ObjectMap& map) {
    json.Key(key);
    if (!map.exists) {
        json.Null();
        return;
    }
    json.BeginArray();
    for (const ObjectMapEntry& entry : map.entries) {
        json.BeginObject(JsonWriter::kOneLine);
        json.Field("name", Utf8FromAnsi(entry.value.name));
        // Both strings are built before the calls because FieldOrNull takes pointers. For each
        // entry exactly one of object_id and problem is not null, depending on isIdentifier.
        const std::string identifier = FormatClassId(entry.identifier);
        const std::string problem = Utf8FromAnsi(ObjectMapProblem(entry));
        json.FieldOrNull("object_id", entry.isIdentifier ? &identifier : nullptr);
        json.FieldOrNull("problem", entry.isIdentifier ? nullptr : &problem);
        json.EndObject();
    }
    json.EndArray();
}

// Writes in document order: each Key must be followed by exactly one value, so the branches below
// write null where there is nothing to give. BeginCommandDocument opens the outer object, which
// the last EndObject closes before Finish.
void PrintJson(const ComponentRecord& record) {
    JsonWriter json;
    BeginCommandDocument(json, "show");
    json.Field("class_id", record.id);
    FieldOfRead(json, "friendly_name", record.friendlyName);
    FieldOfRead(json, "file", record.file);
    const std::string resolved = Utf8FromAnsi(record.resolved.path);
    // Null both when "File" could not be read and when its text leads to no module; file_exists
    // tells the two apart, being null in the first case and false in the second.
    json.FieldOrNull("file_resolves_to", record.file.ok() && !resolved.empty() ? &resolved : nullptr);
    json.Key("file_exists");
    if (record.file.ok())
        json.Bool(record.fileExists);
    else
        json.Null();
    FieldOfRead(json, "class_name", record.className);
    json.Key("ref_count");
    unsigned long long count = 0;
    // The order matters: countIsNumber guarantees that rawCount is not null before it is
    // dereferenced. A missing count, or one of another type, is written as null.
    if (record.countIsNumber && NumberOfStored(record.rawCount->type, record.rawCount->data, count))
        json.Unsigned(count);
    else
        json.Null();
    json.Key("categories").BeginArray(JsonWriter::kOneLine);
    for (const std::string& category : record.categories) json.String(Utf8FromAnsi(category));
    json.EndArray();

    // The other values exactly, as export gives them.
    json.Key("properties").BeginArray();
    // The key is read again in its exact form instead of using record.values or PropertyLines. The
    // two outputs may therefore differ for one value: the text shows what the library returns, the
    // JSON what is stored.
    ExactKey key;
    LONG error = ERROR_SUCCESS;
    if (ReadExactTree(HKEY_LOCAL_MACHINE, record.keyPath, key, error))
        for (const ExactValue& value : key.values)
            if (!IsRecordValue(value.name)) WriteExactValue(json, value);
    json.EndArray();
    json.Key("object_maps").BeginObject();
    WriteObjectMap(json, "machine", record.machineMap);
    WriteObjectMap(json, "user", record.userMap);
    json.EndObject();
    json.EndObject();
    json.Finish();
}

// Gathers everything into one record first and prints afterwards, so both forms of output rest on
// the same reads except for the JSON properties. A bad CLSID or a component key that cannot be
// listed ends the command before anything is printed as a result.
int RunShow(const Arguments& arguments) {
    const std::string& text = arguments.positional()[0];
    auto parsed = ParseClassId(text);
    if (!parsed) return UsageError("show", BadClassIdMessage(text));
    const CLSID classId = *parsed;
    ComponentRecord record;
    // The id is formatted again from the parsed value, so output and messages show one spelling
    // whatever the user typed.
    record.id = FormatClassId(classId);
    record.keyPath = QueryComponentKeyPath(classId);
    // Done before the component key is looked at, because the message for a missing key mentions a
    // category that still names the class.
    record.categories = Categories(classId);

    LONG error = ERROR_SUCCESS;
    record.values = ListValues(HKEY_LOCAL_MACHINE, record.keyPath, &error);
    // Only this error means that the component is not registered. Any other, such as access
    // denied, is reported as a key that cannot be read, so that it is not mistaken for absence.
    if (error == ERROR_FILE_NOT_FOUND) {
        std::string message = record.id + " is not registered: it has no component key";
        if (!record.categories.empty())
            message += ", though category " + ShownText(record.categories[0]) + " names it (see qxreg doctor)";
        return Fail(message);
    }
    if (error != ERROR_SUCCESS)
        return Fail("the component key of " + record.id + " cannot be read: " + Win32ErrorText(error));

    record.friendlyName = ReadFriendlyNameUtf8(classId);
    record.className = ReadComponentTextUtf8(classId, qx::kClassNameValue);
    record.file = ReadComponentTextUtf8(classId, qx::kFileValue);
    if (record.file.ok()) {
        // Resolved from the text the library itself reads, through the 8-bit calls.
        // The effect manager reads "File" of a framework filter, instantiation any other.
        const bool framework = record.className.ok() && AnsiFromUtf8(record.className.text).size() < qx::kEffectValueCapacity;
        record.resolved = LocateModuleFile(AnsiFromUtf8(record.file.text), UseOf(framework));
        record.fileExists = !record.resolved.path.empty() && FileExists(record.resolved.path);
    }
    // The count is looked at twice: through the library for its type and size, and in the listing
    // for the raw value to show. Both must be present, and the data must be exactly four bytes,
    // for it to count as a number.
    PropertyRead count = ReadComponentProperty(classId, qx::kCountValue);
    record.rawCount = FindValue(record.values, qx::kCountValue);
    record.countIsNumber =
        record.rawCount && count.ok() && count.type == QXVALUETYPE_DWORD && count.data.size() == sizeof(DWORD);
    record.machineMap = ReadObjectMap(HKEY_LOCAL_MACHINE, record.keyPath);
    // The user's map is looked for under the same key path as the machine's, only below
    // HKEY_CURRENT_USER.
    record.userMap = ReadObjectMap(HKEY_CURRENT_USER, record.keyPath);

    if (arguments.Has("--json"))
        PrintJson(record);
    else
        PrintText(classId, record);
    return kExitOk;
}

}  // namespace

// With ViewRule::kChosen, RouteToView goes by --view alone, or by this process's own view when the
// option is not given.
const Command kShowCommand = {
    "show",
    "everything the registry holds for one component",
    "usage: qxreg show CLSID [--json] [--view 32|64]\n"
    "\n"
    "Shows the component's friendly name; its \"File\", the path that leads to\n"
    "and whether that file exists (as the library loads it: a path that is not\n"
    "a full one lies under the host executable's folder, here qxreg.exe's,\n"
    "never in the current folder or on PATH); its \"Class Name\" and \"RefCount\";\n"
    "the categories that name it; its other values, the typed property values;\n"
    "and its object maps for the machine and the current user. The friendly\n"
    "name, \"File\" and \"Class Name\" are read as the registry stores them, so\n"
    "characters outside the code page show as they are. Control characters\n"
    "and NULs in names and texts are shown as \\xNN (C1 controls in those\n"
    "three as \\uNNNN).\n"
    "\n"
    "  --json   the same as one JSON document (see \"qxreg help json\").\n"
    QXREG_VIEW_OPTION
    "\n"
    "Exit status: 0, or 1 when the component has no component key.\n",
    {1, 1, "CLSID", {{"--json", false}, {"--view", true}}},
    RunShow,
    ViewRule::kChosen,
};

}  // namespace qxreg
