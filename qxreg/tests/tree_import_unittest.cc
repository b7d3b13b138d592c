// The tool's own writes and deletions reach only the keys they name. The
// import writes what it compared with the registry moments before: a key
// that another process turns into a link in between is met when the import
// opens or makes it, and the import stops there, writing nothing through it
// (the other process is stood in for by the report of each change, which
// comes just before the change is made). A check's scratch registry holds
// whatever the checked module wrote, links and odd names included, and its
// removal deletes that and nothing else.
#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/registry/tree_import.h"
#include "testing/native_keys.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qxtest::ComponentKey;
using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::ReadString;
using qxtest::SubkeyNames;
using qxtest::ValueCount;
using qxtest::WriteString;

qxreg::ExactValue Text(const std::string& name, const std::string& text) {
    qxreg::ExactValue value;
    value.name = name;
    value.type = REG_SZ;
    const std::wstring wide(text.begin(), text.end());
    const BYTE* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
    value.data.assign(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
    return value;
}

qxreg::ExactKey Key(const std::string& name, std::vector<qxreg::ExactValue> values,
                    std::vector<qxreg::ExactKey> subkeys = {}) {
    qxreg::ExactKey key;
    key.name = name;
    key.values = std::move(values);
    key.subkeys = std::move(subkeys);
    return key;
}

class TreeImport : public qxtest::RegistrySandbox {};

TEST_F(TreeImport, ALinkPlantedDuringTheImportIsRefusedWhereItIsMet) {
    const std::string a = GuidText(NewGuid()), b = GuidText(NewGuid());
    // {A} exists with another value; {B} is new. The root's own value changes
    // first, before either component is opened.
    const qxreg::ExactKey tree =
        Key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane", {},
            {Key("Component Installed", {Text("v", "new")},
                 {Key(a, {Text("", "Alpha")}, {Key("Object ID Map", {Text("Preset", "x")})}),
                  Key(b, {Text("", "Beta")}, {Key("Object ID Map", {Text("Preset", "y")})})})});
    const struct {
        const char* what;
        std::string planted;  // the component key made a link
        bool existed;
    } cases[] = {{"a key that exists", a, true}, {"a key the import makes", b, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::NativeKeys native;
        WriteString(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot, "v", "old");
        WriteString(HKEY_LOCAL_MACHINE, ComponentKey(a), nullptr, "Old");
        WriteString(HKEY_LOCAL_MACHINE, "Outside", "keep", "kept");
        const std::string full = "HKEY_LOCAL_MACHINE\\" + ComponentKey(c.planted);
        bool planted = false;
        auto plant = [&](const qxreg::ImportChange& change) {
            // Before the import reaches the key: at the root's change for one
            // that exists, at the report of its making for a new one.
            const bool now = c.existed ? change.kind == qxreg::ImportChange::kChangeValue
                                       : change.kind == qxreg::ImportChange::kCreateKey && change.keyName == full;
            if (!now || planted) return;
            planted = true;
            RegDeleteTreeA(machineScratch(), ComponentKey(c.planted).c_str());
            ASSERT_TRUE(native.Link(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot, c.planted, HKEY_LOCAL_MACHINE,
                                    "Outside"));
        };
        qxreg::ImportCounts counts;
        std::string error;
        EXPECT_FALSE(qxreg::ImportTree(qxreg::kMachineHive, tree, false, plant, counts, error));
        EXPECT_TRUE(planted);
        EXPECT_NE(error.find(full + " is a link"), std::string::npos) << error;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot, "v"), "new") << "written before it stays";
        EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, "Outside"), 1) << "nothing written through the link";
        EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE, "Outside").empty()) << "nothing made through the link";
        // What the import did is what it counts: the root's value, and {A}
        // with its map when the link stood at {B}.
        EXPECT_EQ(counts.valuesSet, c.existed ? 1u : 3u);
        EXPECT_EQ(counts.keysCreated, c.existed ? 0u : 1u);
    }
}

TEST_F(TreeImport, ScratchRemovalDeletesWhatAModuleLeftAndNothingElse) {
    const struct {
        const char* what;
        bool link;
        std::wstring name;  // of a key left below the scratch's HKCU, if any
    } cases[] = {
        {"a link out of the scratch", true, L""},
        {"a name holding a NUL", false, std::wstring(L"odd\0name", 8)},
        {"a name of no 8-bit form", false, L"u\x4E00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::NativeKeys native;
        const std::string name = "check " + GuidText(NewGuid());
        const std::string scratch = std::string(qxreg::kCheckScratchRoot) + "\\" + name;
        WriteString(HKEY_CURRENT_USER, "Outside\\Child", "keep", "kept");
        WriteString(HKEY_CURRENT_USER, scratch + "\\HKLM\\SOFTWARE\\Vendor", "v", "1");
        if (c.link)
            ASSERT_TRUE(native.Link(HKEY_CURRENT_USER, scratch + "\\HKLM\\SOFTWARE", "Out", HKEY_CURRENT_USER,
                                    "Outside"));
        else
            ASSERT_TRUE(native.Key(HKEY_CURRENT_USER, scratch + "\\HKCU", c.name));

        qxreg::RemoveCheckScratch(name);
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Outside\\Child", "keep"), "kept");
        EXPECT_FALSE(qxtest::KeyExists(HKEY_CURRENT_USER, scratch));
    }
    EXPECT_FALSE(qxtest::KeyExists(HKEY_CURRENT_USER, qxreg::kCheckScratchRoot)) << "the root, left empty, goes too";
}

}  // namespace
