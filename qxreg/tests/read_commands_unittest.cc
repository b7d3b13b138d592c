// list, show and export over registries arranged by hand.
#include "common/unique_handle.h"
#include "qxreg/output/json_document.h"
#include "qxreg/tests/tool_fixture.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

// The rest of the line that starts (after indentation) with `label`; the
// lines of a field continue, indented, below it.
std::string FieldOf(const std::string& out, const std::string& label) {
    // The space after the label keeps "File" from matching a longer word, but not "File exists".
    // The first match wins, so asking for "File" relies on its line coming before that one.
    std::size_t at = out.find("\n  " + label + " ");
    // A missing field comes back as text that no test expects, so the failed comparison itself
    // says which label was absent.
    if (at == std::string::npos) return "(no field " + label + ")";
    // Steps over the line break, the two spaces and the label: for "File" that is 3 + 4 = 7
    // characters, which leaves the position on the padding before the value.
    at += 3 + label.size();
    std::size_t end = out.find('\n', at);
    // On a last line without a line break, end is npos and the count is huge, which substr cuts to
    // the rest of the text.
    std::string value = out.substr(at, end - at);
    return value.substr(value.find_first_not_of(' '));
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class QxregReading : public QxregTool {};

TEST_F(QxregReading, ListShowsMembersWithNamesOrWhyNot) {
    const std::string named = GuidText(NewGuid()), unnamed = GuidText(NewGuid());
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", named), nullptr, "ignored");
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", unnamed), nullptr, "ignored");
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", "not-a-class-id"), nullptr, "x");
    WriteString(machine(), ComponentKey(named), nullptr, "Alpha Effect");
    WriteString(machine(), kCategoryRoot + "\\CATEGORY_Empty", "v", "no members");

    ToolRun run = Run({"list", "CATEGORY_Effect"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out.rfind("Class identifier", 0), 0u) << run;
    EXPECT_NE(run.out.find(named + "  Alpha Effect\n"), std::string::npos) << run;
    EXPECT_NE(run.out.find(unnamed + "  (no friendly name: QXINTRFC_NOT_FOUND (5))\n"), std::string::npos) << run;
    EXPECT_EQ(run.out.find("not-a-class-id"), std::string::npos) << run;

    run = Run({"list", "CATEGORY_Empty"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "Category \"CATEGORY_Empty\" has no components" + kViewNote + ".\n");

    // A category that does not exist is an empty one, as for effects.
    run = Run({"list", "CATEGORY_Missing"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "Category \"CATEGORY_Missing\" has no components (no such category)" + kViewNote + ".\n") << run;
    EXPECT_TRUE(run.err.empty()) << run;
    run = Run({"list", "CATEGORY_Missing", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("\"category\": \"CATEGORY_Missing\",\n  \"components\": []"), std::string::npos) << run;
}

// The line of a table that starts with `id`, or "" when there is none.
std::string LineOf(const std::string& out, const std::string& id) {
    const std::size_t at = ("\n" + out).find("\n" + id);
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// Without a category: every component key, then every class a category names
// without one, each with the categories it is entered in.
TEST_F(QxregReading, ListWithoutCategoryGivesEveryComponentWithItsCategories) {
    ToolRun run = Run({"list"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "No components are registered" + kViewNote + ".\n") << run;

    const std::string both = AddComponent("In both", "", "CATEGORY_Effect");
    WriteString(machine(), CategoryEntry("CATEGORY_Other", both), nullptr, "x");
    const std::string none = AddComponent("In none", "");
    const std::string orphan = GuidText(NewGuid());
    WriteString(machine(), CategoryEntry("CATEGORY_Other", orphan), nullptr, "x");
    WriteString(machine(), CategoryEntry("CATEGORY_Other", "not-a-class-id"), nullptr, "x");

    run = Run({"list"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out.rfind("Class identifier", 0), 0u) << run;
    EXPECT_NE(run.out.substr(0, run.out.find('\n')).find("Categories"), std::string::npos) << run;
    const struct {
        std::string id, name, categories;
    } rows[] = {{both, "In both", "CATEGORY_Effect, CATEGORY_Other"},
                {none, "In none", "(none)"},
                {orphan, "(no friendly name: QXINTRFC_NOT_FOUND (5))", "CATEGORY_Other"}};
    for (const auto& row : rows) {
        const std::string line = LineOf(run.out, row.id);
        EXPECT_NE(line.find("  " + row.name + "  "), std::string::npos) << row.id << "\n" << run;
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), row.categories.size())), row.categories) << run;
    }
    EXPECT_GT(run.out.find(orphan), std::max(run.out.find(both), run.out.find(none))) << "component keys first\n" << run;
    EXPECT_EQ(run.out.find("not-a-class-id"), std::string::npos) << run;

    ToolRun json = Run({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0u) << json;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(json.out, root, error)) << error << "\n" << json;
    EXPECT_EQ(root.Member("category")->kind, qxreg::JsonNode::kNull) << json;
    std::map<std::string, std::string> categories;
    for (const qxreg::JsonNode& component : root.Member("components")->items) {
        std::string joined;
        for (const qxreg::JsonNode& category : component.Member("categories")->items)
            joined += (joined.empty() ? "" : ", ") + category.text;
        categories[component.Member("class_id")->text] = joined;
    }
    EXPECT_EQ(categories, (std::map<std::string, std::string>{
                              {both, "CATEGORY_Effect, CATEGORY_Other"}, {none, ""}, {orphan, "CATEGORY_Other"}}))
        << json;
}

// A category that exists but denies reading is a failure, not an empty one,
// for every listing that reads it.
TEST_F(QxregReading, ListingsFailOnACategoryThatCannotBeRead) {
    AddComponent("Echo", "", "CATEGORY_Effect");
    const std::string category = kCategoryRoot + "\\CATEGORY_Effect";
    SetKeyAccess(machine(), category, "D:(A;;WDSD;;;WD)");
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"list"}, "category \"CATEGORY_Effect\": QXINTRFC_NOT_FOUND (5)"},
        {{"list", "CATEGORY_Effect"}, "category \"CATEGORY_Effect\": QXINTRFC_NOT_FOUND (5): it cannot be read"},
        {{"effects"}, "the category CATEGORY_Effect cannot be read"},
    };
    for (const auto& c : cases) {
        ToolRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 1u) << c.arguments.size() << "\n" << run;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run;
    }
    SetKeyAccess(machine(), category, "D:(A;;KA;;;WD)");
}

// Names written through the wide functions, one outside every 8-bit code
// page and one inside it, come out whole in text and in JSON.
TEST_F(QxregReading, ListKeepsNamesOutsideTheCodePage) {
    // Each name is paired with the UTF-8 bytes expected for it. A hex escape runs on through every
    // hex digit, so the space before "Echo" is needed: without it the E would join the escape.
    const struct {
        const wchar_t* stored;
        const char* utf8;
    } names[] = {{L"\x52b9\x679c Echo", "\xe5\x8a\xb9\xe6\x9e\x9c Echo"}, {L"Caf\x00e9 Reverb", "Caf\xc3\xa9 Reverb"}};
    std::vector<std::string> ids;
    for (const auto& name : names) {
        ids.push_back(GuidText(NewGuid()));
        WriteString(machine(), CategoryEntry("CATEGORY_Wide", ids.back()), nullptr, "ignored");
        qx::UniqueHKey key;
        // The key's path is plain ASCII, so the 8-bit call will do here; only the name itself has
        // to go through the wide one.
        ASSERT_EQ(RegCreateKeyExA(machine(), ComponentKey(ids.back()).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminator: the first name has 7 characters, so (7
        // + 1) * 2 = 16 bytes.
        ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.stored),
                                 static_cast<DWORD>((std::wcslen(name.stored) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ToolRun text = Run({"list", "CATEGORY_Wide"});
    ToolRun json = Run({"list", "CATEGORY_Wide", "--json"});
    ASSERT_EQ(text.exitCode, 0u) << text;
    ASSERT_EQ(json.exitCode, 0u) << json;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The identifier and the name are sought as one row, so a name shown against the wrong
        // component fails. The order of the rows does not matter.
        EXPECT_NE(text.out.find(ids[i] + "  " + names[i].utf8 + "\n"), std::string::npos) << text;
        EXPECT_NE(json.out.find("\"friendly_name\": \"" + std::string(names[i].utf8) + "\""), std::string::npos)
            << json;
    }
}

// The record's texts written through the wide functions, one outside every
// 8-bit code page, come out whole in text and in JSON.
TEST_F(QxregReading, ShowKeepsTextsOutsideTheCodePage) {
    const std::string id = GuidText(NewGuid());
    // One table drives the writing and both checks: the value's name and wide text, then the label
    // in the text output, the key in the JSON and the UTF-8 expected in both. The null name stands
    // for the key's default value, which holds the friendly name.
    const struct {
        const wchar_t* name;
        const wchar_t* stored;
        const char* label;
        const char* jsonKey;
        const char* utf8;
    } texts[] = {
        {nullptr, L"\x52b9\x679c Echo", "Friendly name", "friendly_name", "\xe5\x8a\xb9\xe6\x9e\x9c Echo"},
        {L"File", L"R\x00e9verb.dll", "File", "file", "R\xc3\xa9verb.dll"},
        {L"Class Name", L"CR\x00e9verbFilter", "Class Name", "class_name", "CR\xc3\xa9verbFilter"},
    };
    qx::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExA(machine(), ComponentKey(id).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    // All three values must be in place before either run, since both runs read the same record.
    for (const auto& text : texts)
        ASSERT_EQ(RegSetValueExW(key.get(), text.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.stored),
                                 static_cast<DWORD>((std::wcslen(text.stored) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    ToolRun shown = Run({"show", id});
    ToolRun json = Run({"show", id, "--json"});
    ASSERT_EQ(shown.exitCode, 0u) << shown;
    ASSERT_EQ(json.exitCode, 0u) << json;
    for (const auto& text : texts) {
        // The whole field is compared, so a replaced character or anything added after the text
        // fails, not just a missing name.
        EXPECT_EQ(FieldOf(shown.out, text.label), text.utf8) << shown;
        EXPECT_NE(json.out.find("\"" + std::string(text.jsonKey) + "\": \"" + text.utf8 + "\""), std::string::npos)
            << json;
    }
}

// Doctor names the component of a finding by its friendly name, read whole
// however it is stored; here a "RefCount" of 0 is the finding.
TEST_F(QxregReading, DoctorKeepsNamesOutsideTheCodePage) {
    const std::string id = GuidText(NewGuid());
    const wchar_t name[] = L"\x52b9\x679c Echo";
    const DWORD zero = 0;
    qx::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExA(machine(), ComponentKey(id).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.get(), "RefCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero),
              ERROR_SUCCESS);
    const std::string subject = id + " \"\xe5\x8a\xb9\xe6\x9e\x9c Echo\"";
    ToolRun text = Run({"doctor"});
    ToolRun json = Run({"doctor", "--json"});
    EXPECT_NE(("\n" + text.out).find("\n" + subject + " [ref-count-zero]\n  problem:    its \"RefCount\" is 0"),
              std::string::npos)
        << text;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(json.out, root, error)) << error << "\n" << json;
    int named = 0;
    for (const qxreg::JsonNode& finding : root.Member("findings")->items)
        if (finding.Member("code")->text == "ref-count-zero" && finding.Member("component")->text == id) {
            EXPECT_EQ(finding.Member("subject")->text, subject) << json;
            ++named;
        }
    EXPECT_EQ(named, 1) << json;
}

// One component is given every part that show prints: the record's own values, properties of
// several types, two categories and an object map under both the machine and the user root.
TEST_F(QxregReading, ShowGivesTheWholeRecord) {
    const std::string id = GuidText(NewGuid());
    const std::string key = ComponentKey(id);
    const std::string module = BinFile("qxreg_component.dll");
    WriteString(machine(), key, nullptr, "Gain Effect");
    WriteString(machine(), key, "File", module);
    WriteString(machine(), key, "Class Name", "CGainFilter");
    WriteDword(machine(), key, "RefCount", 3);
    // From here to "Folder" the values are not part of the record proper, so show must list them
    // as properties with their types.
    WriteDword(machine(), key, "Gain", 42);
    WriteString(machine(), key, "Label", "warm");
    const BYTE curve[] = {1, 2, 0xab};
    WriteRaw(machine(), key, "Curve", REG_BINARY, curve, sizeof curve);
    // The 7 is the six characters of "%TEMP%" and the terminator. The text must be shown as
    // stored, not expanded.
    WriteRaw(machine(), key, "Folder", REG_EXPAND_SZ, "%TEMP%", 7);
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", id), nullptr, "");
    WriteString(machine(), CategoryEntry("CATEGORY_Other", id), nullptr, "");
    // Gives the category a second member, so the component has to be found by its identifier among
    // others.
    WriteString(machine(), CategoryEntry("CATEGORY_Other", GuidText(NewGuid())), nullptr, "");
    // Both maps use the name "Preset A" with different identifiers, so showing one map's entry in
    // place of the other's is noticed.
    const GUID machineObject = NewGuid(), userObject = NewGuid();
    WriteRaw(machine(), key + "\\Object ID Map", "Preset A", REG_BINARY, &machineObject, sizeof machineObject);
    WriteRaw(user(), key + "\\Object ID Map", "Preset A", REG_BINARY, &userObject, sizeof userObject);
    // Text where an identifier's 16 bytes are expected: the entry must be shown with a remark, not
    // dropped.
    WriteString(user(), key + "\\Object ID Map", "Broken", "not an identifier");

    ToolRun run = Run({"show", id});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out.rfind(id + "\n", 0), 0u) << run;
    EXPECT_EQ(FieldOf(run.out, "Friendly name"), "Gain Effect") << run;
    EXPECT_EQ(FieldOf(run.out, "File"), module) << run;
    // Compared without regard to case, since Windows paths that differ only in case name the same
    // file.
    EXPECT_EQ(_stricmp(FieldOf(run.out, "Resolves to").c_str(), module.c_str()), 0) << run;
    EXPECT_EQ(FieldOf(run.out, "File exists"), "yes") << run;
    EXPECT_EQ(FieldOf(run.out, "Class Name"), "CGainFilter") << run;
    EXPECT_EQ(FieldOf(run.out, "RefCount"), "3 (0x00000003)") << run;
    // FieldOf returns the label's own line alone, so this sees the first category; the second is
    // on the indented line checked next.
    EXPECT_EQ(FieldOf(run.out, "Categories"), "CATEGORY_Effect") << run;
    EXPECT_NE(run.out.find("\n                        CATEGORY_Other\n"), std::string::npos) << run;
    // Properties in whatever order the registry lists them.
    for (const char* property :
         {"\"Gain\" = QXVALUETYPE_DWORD 42 (0x0000002A)", "\"Label\" = QXVALUETYPE_STRING \"warm\"",
          "\"Curve\" = QXVALUETYPE_BINARY 01 02 ab", "\"Folder\" = QXVALUETYPE_OTHER (REG_EXPAND_SZ) \"%TEMP%\""})
        EXPECT_NE(run.out.find(std::string(property) + "\n"), std::string::npos) << property << "\n" << run;
    // "File" was already shown as a field, so it must not turn up again among the properties.
    EXPECT_EQ(run.out.find("\"File\" ="), std::string::npos) << "record values are not properties\n" << run;
    EXPECT_EQ(FieldOf(run.out, "Object map, machine"), "\"Preset A\" = " + GuidText(machineObject)) << run;
    // The user's map, in whatever order the registry lists it.
    const std::string userMap = run.out.substr(run.out.find("\n  Object map, user"));
    // Searched in the text from the user map's heading on, so nothing printed above that heading
    // can satisfy it.
    EXPECT_NE(userMap.find("\"Preset A\" = " + GuidText(userObject) + "\n"), std::string::npos) << run;
    EXPECT_NE(userMap.find("\"Broken\" = REG_SZ \"not an identifier\"  (not an object identifier)\n"),
              std::string::npos)
        << run;
}

// Three records: a bare file name, a path that does not exist, and values stored under the wrong
// types. All are shown with exit code 0, because show describes a record and does not judge it.
TEST_F(QxregReading, ShowResolvesFilesAndFlagsOddValues) {
    const std::string bare = GuidText(NewGuid()), missing = GuidText(NewGuid()), odd = GuidText(NewGuid());
    WriteString(machine(), ComponentKey(bare), "File", "qxreg_component.dll");
    WriteString(machine(), ComponentKey(missing), "File", "Z:\\no\\such\\module.dll");
    // The type alone makes this odd: the data is well-formed text, five characters and the
    // terminator.
    WriteRaw(machine(), ComponentKey(odd), "File", REG_EXPAND_SZ, "x.dll", 6);
    WriteString(machine(), ComponentKey(odd), "RefCount", "1");

    ToolRun run = Run({"show", bare});
    ASSERT_EQ(run.exitCode, 0u) << run;
    // Instantiation looks for a bare name beside the host, here the tool.
    EXPECT_EQ(_stricmp(FieldOf(run.out, "Resolves to").c_str(), BinFile("qxreg_component.dll").c_str()), 0) << run;
    EXPECT_EQ(FieldOf(run.out, "File exists"), "yes") << run;
    // This record holds nothing but "File", so each of the other fields must say that it is absent
    // instead of being left out.
    EXPECT_EQ(FieldOf(run.out, "Friendly name"), "(none)") << run;
    EXPECT_EQ(FieldOf(run.out, "RefCount"), "(none: a plain registration)") << run;
    EXPECT_EQ(FieldOf(run.out, "Categories"), "(none)") << run;

    run = Run({"show", missing});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(FieldOf(run.out, "File exists"), "no") << run;

    run = Run({"show", odd});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(FieldOf(run.out, "File").find("(unreadable as text: REG_EXPAND_SZ"), std::string::npos) << run;
    // The text "1" is not converted to a number; it is shown with its real type and a remark.
    EXPECT_EQ(FieldOf(run.out, "RefCount"), "REG_SZ \"1\"  (not a REG_DWORD)") << run;
}

// Asks twice about the same identifier, first with no trace of it in the registry, then with a
// category entry but no component key. Both fail, and the second message must also name the
// category that still refers to it.
TEST_F(QxregReading, ShowOfAnUnregisteredComponent) {
    const std::string id = GuidText(NewGuid());
    ToolRun run = Run({"show", id});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find(id + " is not registered: it has no component key\n"), std::string::npos) << run;

    WriteString(machine(), CategoryEntry("CATEGORY_Effect", id), nullptr, "");
    run = Run({"show", id});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find("though category CATEGORY_Effect names it"), std::string::npos) << run;
}

TEST_F(QxregReading, ExportKeepsTypesAndValues) {
    const std::string key = "SOFTWARE\\Lorvane\\Component Installed\\{K}";
    WriteString(machine(), key, nullptr, "Name \"quoted\"");
    // The byte after the three is not zero: RegSetValueExA would take a zero there in.
    WriteRaw(machine(), key, "Unterminated", REG_SZ, "abcd", 3);
    WriteRaw(machine(), key, "Expand", REG_EXPAND_SZ, "%X%", 4);
    WriteRaw(machine(), key, "Multi", REG_MULTI_SZ, "a\0bc\0", 6);
    WriteDword(machine(), key, "Count", 7);
    WriteRaw(machine(), key, "Short", REG_DWORD, "\x01\x02", 2);
    const unsigned long long big = 0x100000000ull;
    WriteRaw(machine(), key, "Big", REG_QWORD, &big, sizeof big);
    WriteRaw(machine(), key, "Blob", REG_BINARY, "\x00\xff", 2);
    WriteRaw(machine(), key, "Nothing", REG_NONE, nullptr, 0);
    WriteString(machine(), key + "\\Sub Key", "Tab", "a\tb");

    ToolRun text = Run({"export"});
    ASSERT_EQ(text.exitCode, 0u) << text;
    const std::string lines[] = {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane" + kViewNote + "\n  Component Installed\n    {K}\n",
        "\n      @ = REG_SZ \"Name \\\"quoted\\\"\"\n",
        // Stored bytes as the registry keeps text, in UTF-16.
        "\n      \"Unterminated\" = REG_SZ \"abc\"  (stored bytes: 61 00 62 00 63 00)\n",
        "\n      \"Expand\" = REG_EXPAND_SZ \"%X%\"\n",
        "\n      \"Multi\" = REG_MULTI_SZ [\"a\", \"bc\"]\n",
        "\n      \"Count\" = REG_DWORD 7 (0x00000007)\n",
        "\n      \"Short\" = REG_DWORD 01 02  (2 bytes, not a REG_DWORD)\n",
        "\n      \"Big\" = REG_QWORD 4294967296 (0x0000000100000000)\n",
        "\n      \"Blob\" = REG_BINARY 00 ff\n",
        "\n      \"Nothing\" = REG_NONE (no data)\n",
        "\n      Sub Key\n        \"Tab\" = REG_SZ \"a\\x09b\"\n",
    };
    for (const std::string& line : lines) EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text;

    ToolRun json = Run({"export", "--json"});
    ASSERT_EQ(json.exitCode, 0u) << json;
    const char* const items[] = {
        "\"name\": \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Lorvane\"",
        "{\"name\": \"\", \"type\": \"REG_SZ\", \"data\": \"Name \\\"quoted\\\"\"}",
        "{\"name\": \"Unterminated\", \"type\": \"REG_SZ\", \"data\": \"abc\", \"hex\": \"610062006300\"}",
        "{\"name\": \"Expand\", \"type\": \"REG_EXPAND_SZ\", \"data\": \"%X%\"}",
        "{\"name\": \"Multi\", \"type\": \"REG_MULTI_SZ\", \"data\": [\"a\", \"bc\"]}",
        "{\"name\": \"Count\", \"type\": \"REG_DWORD\", \"data\": 7}",
        "{\"name\": \"Short\", \"type\": \"REG_DWORD\", \"hex\": \"0102\"}",
        "{\"name\": \"Big\", \"type\": \"REG_QWORD\", \"data\": 4294967296}",
        "{\"name\": \"Blob\", \"type\": \"REG_BINARY\", \"hex\": \"00ff\"}",
        "{\"name\": \"Nothing\", \"type\": \"REG_NONE\", \"hex\": \"\"}",
        "\"name\": \"Sub Key\"",
        "{\"name\": \"Tab\", \"type\": \"REG_SZ\", \"data\": \"a\\tb\"}",
    };
    for (const char* item : items) EXPECT_NE(json.out.find(item), std::string::npos) << item << "\n" << json;
}

TEST_F(QxregReading, ExportWithoutTheVendorKeyIsAnEmptyTree) {
    ToolRun run = Run({"export", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out,
              "{\n  \"version\": 1,\n  \"command\": \"export\",\n  \"view\": " + kViewBits + ",\n  \"tree\": {\n    \"name\": "
              "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Lorvane\",\n    \"values\": [],\n    \"subkeys\": []\n  }\n}\n")
        << run;
    run = Run({"export"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane" + kViewNote + "\n  (does not exist: nothing is registered)\n") << run;
}

// --view names the view read; a view out of reach is refused with exit 6
// and what to do, a module's own view contradicted with exit 2.
TEST_F(QxregReading, TheViewIsNamedAndOneOutOfReachIsRefused) {
    ToolRun run = Run({"list", "--view", kViewBits});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "No components are registered" + kViewNote + ".\n") << run;

    run = Run({"list", "--view", "16"});
    EXPECT_EQ(run.exitCode, 2u) << run;
    EXPECT_NE(run.err.find("--view takes 32 or 64, not \"16\""), std::string::npos) << run;

    const std::string other = kViewBits == "32" ? "64" : "32";
    run = Run({"list", "--view", other});
    EXPECT_EQ(run.exitCode, 6u) << run;
    EXPECT_TRUE(run.out.empty()) << run;
    // The 32-bit tree runs in a 32-bit prefix, the x64 tree in a 64-bit one.
    EXPECT_NE(run.err.find(other == "64" ? "there is no 64-bit registry view here: this is 32-bit Windows"
                                         : "set QXREG32 to the path of the 32-bit qxreg.exe"),
              std::string::npos)
        << run;

    run = Run({"regserver", BinFile("EffectManager.dll"), "--view", other});
    EXPECT_EQ(run.exitCode, 2u) << run;
    EXPECT_NE(run.err.find("is a " + kViewBits + "-bit DLL: its own code registers it in the " + kViewBits +
                           "-bit view, whatever --view says"),
              std::string::npos)
        << run;
    EXPECT_FALSE(qxtest::KeyExists(machine(), kVendorKey)) << "nothing registered";
}

}  // namespace
}  // namespace qxregtest
