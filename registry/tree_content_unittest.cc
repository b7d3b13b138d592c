// Trees of hostile content through the exported tree functions and the two
// callers that walk trees with the same workers (removal of a component, the
// move of a user's settings to the machine's identifier): names the 8-bit
// calls cannot spell, symbolic links out of the tree and back up it, trees
// deeper than the platform nests keys. The content is made with the native
// calls, as anyone who can write the key can make it.
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/fault_seam.h"
#include "testing/native_keys.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ReadString;
using qxtest::SubkeyNames;
using qxtest::WriteRaw;
using qxtest::WriteString;

const HKEY kMachine = HKEY_LOCAL_MACHINE;

// Whether the key itself is there, a link included (a plain open would
// answer for the link's target).
bool ItselfExists(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    return RegOpenKeyExA(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, key.put()) == ERROR_SUCCESS;
}

class TreeContent : public qxtest::RegistrySandbox {
protected:
    // A tree to work on: a value at the top and a plain subtree.
    static void Arrange(HKEY root, const std::string& path) {
        WriteString(root, path, "top", "1");
        WriteString(root, path + "\\Plain\\Deep", "deep", "2");
    }
    // Keys outside every tree the tests hand over, holding data that must survive.
    static void ArrangeOutside(HKEY root) {
        WriteString(root, "Outside", "keep", "kept");
        WriteString(root, "Outside\\Child", "keep", "kept too");
    }
    static void ExpectOutsideIntact(HKEY root, const std::string& what) {
        EXPECT_EQ(ReadString(root, "Outside", "keep"), "kept") << what;
        EXPECT_EQ(ReadString(root, "Outside\\Child", "keep"), "kept too") << what;
        EXPECT_EQ(SubkeyNames(root, "Outside"), std::vector<std::string>{"Child"}) << what << ": nothing written there";
    }
};

// Each name reaches another key when spelt in 8 bits: the empty name the
// parent itself (the walks recursed on it until the stack overflowed), a
// name cut at its NUL a sibling, a full-width backslash a path, a character
// of no 8-bit form a sibling spelt with "?". Each fails the operation.
TEST_F(TreeContent, NamesThe8BitCallsCannotSpellFailTheOperation) {
    const struct {
        const char* what;
        std::wstring name;
    } cases[] = {
        {"a NUL first", std::wstring(L"\0abc", 4)},
        {"a NUL inside", std::wstring(L"Deep\0x", 6)},
        {"a full-width backslash", L"Deep\xFF3C"},
        {"no 8-bit form, beside the key it is spelt as", L"u\x4E00"},
    };
    int round = 0;
    for (const auto& c : cases) {
        qxtest::NativeKeys native;
        const std::string source = "Source" + std::to_string(++round), copy = "Copy" + std::to_string(round);
        Arrange(kMachine, source);
        WriteString(kMachine, source + "\\Plain\\u?", "mine", "u?");
        ASSERT_TRUE(native.Key(kMachine, source + "\\Plain", c.name)) << c.what;

        EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, source.c_str(), copy.c_str()), QXINTRFC_REGISTRY_ERROR)
            << c.what;
        EXPECT_FALSE(KeyExists(kMachine, copy)) << c.what << ": a refused copy writes nothing";
        EXPECT_EQ(QXDeleteRegistryKey(kMachine, source.c_str()), QXINTRFC_REGISTRY_ERROR) << c.what;
        // The whole tree stays, also what the walk meets before the name.
        EXPECT_EQ(ReadString(kMachine, source, "top"), "1") << c.what;
        EXPECT_EQ(ReadString(kMachine, source + "\\Plain\\Deep", "deep"), "2") << c.what;
        EXPECT_EQ(ReadString(kMachine, source + "\\Plain\\u?", "mine"), "u?") << c.what;
    }
}

// A value name cut at its NUL, or spelt with "?", names a sibling value: the
// copy stopped reading the one it enumerated and copied the sibling's data
// under the sibling's name. It fails instead; deleting the tree needs no
// value names and goes on.
TEST_F(TreeContent, ValueNamesThe8BitCallsCannotSpellFailTheCopy) {
    const struct {
        const char* what;
        std::wstring name;
        const char* sibling;
    } cases[] = {
        {"a NUL inside", std::wstring(L"gain\0x", 6), "gain"},
        {"no 8-bit form", L"g\x4E00", "g?"},
    };
    int round = 0;
    for (const auto& c : cases) {
        const std::string source = "Values" + std::to_string(++round), copy = "Copied" + std::to_string(round);
        WriteString(kMachine, source, c.sibling, "sibling's");
        qxtest::NativeKeys native;
        ASSERT_TRUE(native.Value(kMachine, source, c.name, "its own")) << c.what;
        EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, source.c_str(), copy.c_str()), QXINTRFC_REGISTRY_ERROR)
            << c.what;
        EXPECT_EQ(QXDeleteRegistryKey(kMachine, source.c_str()), QXINTRFC_OK) << c.what;
        EXPECT_FALSE(KeyExists(kMachine, source)) << c.what;
    }
}

// Links under the tree, one out to keys that must survive and one back up
// to the tree's own top: the copy leaves both out, the deletion removes the
// links themselves, and nothing outside is read, written or deleted.
TEST_F(TreeContent, LinksInsideTheTreeAreNeverFollowed) {
    qxtest::NativeKeys native;
    ArrangeOutside(kMachine);
    Arrange(kMachine, "Source");
    ASSERT_TRUE(native.Link(kMachine, "Source\\Plain", "out", kMachine, "Outside"));
    ASSERT_TRUE(native.Link(kMachine, "Source\\Plain", "up", kMachine, "Source"));

    ASSERT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Source", "Copy"), QXINTRFC_OK);
    EXPECT_EQ(ReadString(kMachine, "Copy", "top"), "1");
    EXPECT_EQ(ReadString(kMachine, "Copy\\Plain\\Deep", "deep"), "2");
    EXPECT_EQ(SubkeyNames(kMachine, "Copy\\Plain"), std::vector<std::string>{"Deep"}) << "links are left out";
    ExpectOutsideIntact(kMachine, "after the copy");

    ASSERT_EQ(QXDeleteRegistryKey(kMachine, "Source"), QXINTRFC_OK);
    EXPECT_FALSE(ItselfExists(kMachine, "Source"));
    ExpectOutsideIntact(kMachine, "after the deletion");
}

// A link named as the tree itself, or standing where the copy would write.
TEST_F(TreeContent, LinkGivenAsTheTreeIsDeletedItselfAndNeverCopiedThrough) {
    qxtest::NativeKeys native;
    ArrangeOutside(kMachine);
    Arrange(kMachine, "Source");
    WriteString(kMachine, "Merged", "mine", "x");
    ASSERT_TRUE(native.Link(kMachine, "", "Alias", kMachine, "Outside"));
    ASSERT_TRUE(native.Link(kMachine, "Merged", "Plain", kMachine, "Outside"));

    EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Alias", "FromAlias"), QXINTRFC_REGISTRY_ERROR)
        << "a link has no tree of its own to copy";
    EXPECT_FALSE(KeyExists(kMachine, "FromAlias"));
    EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Source", "Alias"), QXINTRFC_REGISTRY_ERROR)
        << "a destination that is a link";
    EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Source", "Merged"), QXINTRFC_REGISTRY_ERROR)
        << "a link where the copy would write a subkey";
    ExpectOutsideIntact(kMachine, "after the copies");

    ASSERT_EQ(QXDeleteRegistryKey(kMachine, "Alias"), QXINTRFC_OK);
    EXPECT_FALSE(ItselfExists(kMachine, "Alias"));
    ExpectOutsideIntact(kMachine, "after deleting the link");
}

// The platform nests keys 512 levels deep at most; a deeper tree (which
// Wine lets the handle-relative calls make) is refused, never walked into
// the stack's end.
TEST_F(TreeContent, DepthIsBoundedByThePlatformsLimit) {
    const struct {
        int depth;
        QXINTRFCRESULT result;
    } cases[] = {{512, QXINTRFC_OK}, {513, QXINTRFC_REGISTRY_ERROR}};
    for (const auto& c : cases) {
        qxtest::NativeKeys native;
        const std::string source = "Chain" + std::to_string(c.depth), copy = "Copy" + std::to_string(c.depth);
        ASSERT_TRUE(native.Chain(kMachine, source, c.depth)) << c.depth;
        EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, source.c_str(), copy.c_str()), c.result) << c.depth;
        EXPECT_EQ(KeyExists(kMachine, copy), c.result == QXINTRFC_OK) << c.depth << ": a refused copy writes nothing";
        EXPECT_EQ(QXDeleteRegistryKey(kMachine, source.c_str()), c.result) << c.depth;
        EXPECT_EQ(KeyExists(kMachine, source), c.result != QXINTRFC_OK) << c.depth;
    }
}

// A destination inside the source is refused before anything is written,
// however it is reached: below keys yet to be made, below an existing one,
// in another case, or through a link into the source.
TEST_F(TreeContent, CopyIntoItselfIsRefusedBeforeWritingAnything) {
    qxtest::NativeKeys native;
    Arrange(kMachine, "Source");
    ASSERT_TRUE(native.Link(kMachine, "", "Into", kMachine, "Source\\Plain"));
    const std::vector<std::string> before = SubkeyNames(kMachine, "Source");
    const char* const destinations[] = {"Source\\New\\Copy", "Source\\Plain\\Copy", "SOURCE\\PLAIN\\Copy",
                                        "Into\\Copy"};
    for (const char* destination : destinations) {
        EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Source", destination), QXINTRFC_REGISTRY_ERROR)
            << destination;
        EXPECT_EQ(SubkeyNames(kMachine, "Source"), before) << destination;
        EXPECT_EQ(SubkeyNames(kMachine, "Source\\Plain"), std::vector<std::string>{"Deep"}) << destination;
    }
}

// Removal deletes the component's tree with the same worker.
TEST_F(TreeContent, RemovalDeletesTheLinksNotTheirTargets) {
    qxtest::NativeKeys native;
    const GUID id = NewGuid();
    const std::string component = qxtest::ComponentKey(GuidText(id));
    ArrangeOutside(kMachine);
    WriteString(kMachine, component, nullptr, "Echo");
    WriteString(kMachine, component + "\\Default Settings", "gain", "1");
    ASSERT_TRUE(native.Link(kMachine, component + "\\Default Settings", "out", kMachine, "Outside"));
    ASSERT_TRUE(native.Link(kMachine, component, "up", kMachine, qxtest::kComponentRoot));

    EXPECT_EQ(QXUnregisterServer(id, nullptr, nullptr, nullptr), QXINTRFC_OK);
    EXPECT_FALSE(ItselfExists(kMachine, component));
    ExpectOutsideIntact(kMachine, "after the removal");
}

// A component key holding a key the 8-bit calls cannot name cannot be
// removed: the removal says so instead of reporting a record that stays as
// removed.
TEST_F(TreeContent, RemovalThatCannotNameAKeyFails) {
    qxtest::NativeKeys native;
    const GUID id = NewGuid();
    const std::string component = qxtest::ComponentKey(GuidText(id));
    WriteString(kMachine, component, nullptr, "Echo");
    WriteString(kMachine, component + "\\Default Settings", "gain", "1");
    WriteString(kMachine, component + "\\Object ID Map", "Preset", "x");
    // Met after "Default Settings" and "Object ID Map", which went first.
    ASSERT_TRUE(native.Key(kMachine, component + "\\Settings", std::wstring(L"gain\0x", 6)));
    EXPECT_EQ(QXUnregisterServer(id, nullptr, nullptr, nullptr), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(ReadString(kMachine, component, nullptr), "Echo") << "the record stays, whole";
    EXPECT_EQ(ReadString(kMachine, component + "\\Default Settings", "gain"), "1");
    EXPECT_EQ(ReadString(kMachine, component + "\\Object ID Map", "Preset"), "x");
}

// A link at any level of a path, not only its last, takes a walk elsewhere:
// the tree functions refuse it before changing anything. Through a root
// given as an opened key, a path without links works as before.
TEST_F(TreeContent, LinkOnTheWayToTheTreeIsRefused) {
    qxtest::NativeKeys native;
    ArrangeOutside(kMachine);
    Arrange(kMachine, "Source");
    ASSERT_TRUE(native.Link(kMachine, "", "Alias", kMachine, "Outside"));

    EXPECT_EQ(QXDeleteRegistryKey(kMachine, "Alias\\Child"), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Alias\\Child", "FromChild"), QXINTRFC_REGISTRY_ERROR);
    EXPECT_FALSE(KeyExists(kMachine, "FromChild"));
    EXPECT_EQ(QXCopyRegistryKey(kMachine, kMachine, "Source", "Alias\\New"), QXINTRFC_REGISTRY_ERROR);
    ExpectOutsideIntact(kMachine, "after the refusals");

    qx::UniqueHKey source;
    ASSERT_EQ(RegOpenKeyExA(kMachine, "Source", 0, KEY_ALL_ACCESS, source.put()), ERROR_SUCCESS);
    EXPECT_EQ(QXCopyRegistryKey(source.get(), kMachine, "Plain", "Copy"), QXINTRFC_OK);
    EXPECT_EQ(ReadString(kMachine, "Copy\\Deep", "deep"), "2");
    EXPECT_EQ(QXDeleteRegistryKey(source.get(), "Plain"), QXINTRFC_OK);
    EXPECT_FALSE(KeyExists(kMachine, "Source\\Plain"));
}

// The library's own writes go to the keys their paths name: a link on the
// way, here the vendor key, refuses a write (the identifier falls back to
// the user's map, as when the machine's refuses it) and nothing reaches the
// link's target.
TEST_F(TreeContent, LibraryWritesThroughALinkAreRefused) {
    qxtest::NativeKeys native;
    ArrangeOutside(kMachine);
    ASSERT_TRUE(native.Link(kMachine, "SOFTWARE", "Lorvane", kMachine, "Outside"));
    const GUID id = NewGuid();
    const DWORD level = 7;
    EXPECT_EQ(QXRegisterServer(GetModuleHandleA(nullptr), id, "Echo", "CATEGORY_Effect", nullptr, nullptr),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXSaveComponentPropertyValue(id, "level", QXVALUETYPE_DWORD, &level, sizeof level),
              QXINTRFC_REGISTRY_ERROR);
    GUID object = GUID_NULL;
    EXPECT_EQ(QXGenerateObjectID(id, "Preset", &object, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(qxtest::ReadRaw(HKEY_CURRENT_USER, qxtest::ComponentKey(GuidText(id)) + "\\Object ID Map", "Preset"));
    ExpectOutsideIntact(kMachine, "after the writes");

    // The user's per-user settings, a link in the user's tree pointing into the machine's.
    ASSERT_TRUE(native.Link(HKEY_CURRENT_USER, qxtest::ComponentKey(GuidText(id)), "Object", kMachine, "Outside"));
    QXCLIENTID client = {};
    EXPECT_EQ(QXSaveObjectPropertyValue(id, object, client, TRUE, "level", QXVALUETYPE_DWORD, &level, sizeof level),
              QXINTRFC_REGISTRY_ERROR);
    ExpectOutsideIntact(kMachine, "after the per-user write");
}

// A key that exists is proven by its name, not by a walk of every level:
// under HKEY_LOCAL_MACHINE redirected to a scratch key (whose real name is
// no "\REGISTRY\MACHINE\..."), with the keys stored in another letter case
// than the library spells them, a write opens the path's first level and
// the rest, and makes, and looks for links at, no level.
TEST_F(TreeContent, ExistingKeysAreFoundByTheirNames) {
    const GUID id = NewGuid();
    WriteString(kMachine, "Software\\LORVANE\\component installed\\" + GuidText(id), nullptr, "Echo");
    const DWORD level = 7;
    qxtest::FaultSeam seam;
    EXPECT_EQ(QXSaveComponentPropertyValue(id, "level", QXVALUETYPE_DWORD, &level, sizeof level), QXINTRFC_OK);
    EXPECT_EQ(seam.Calls("RegOpenKeyExA"), 2);
    EXPECT_EQ(seam.Calls("RegCreateKeyExA"), 0);
    EXPECT_EQ(seam.Calls("RegQueryValueExW"), 0);
    EXPECT_EQ(qxtest::ReadDword(kMachine, qxtest::ComponentKey(GuidText(id)), "level"), level);
}

// Pruning after a removal deletes a key only as itself: a link that stands
// where an empty key would is no empty key, and its target stays. A
// category entry reached through a link refuses the removal whole.
TEST_F(TreeContent, RemovalPrunesNoLinkTargetAndReachesNoEntryThroughALink) {
    const struct {
        const char* what;
        const char* linkParent;
        const char* linkName;
        const char* category;
        QXINTRFCRESULT result;
    } cases[] = {
        {"the Category key a link to an empty key", "SOFTWARE\\Lorvane\\Component Installed", "Category", nullptr,
         QXINTRFC_OK},
        {"the category a link to the key holding the entry", "SOFTWARE\\Lorvane\\Component Installed\\Category",
         "CATEGORY_Link", "CATEGORY_Link", QXINTRFC_REGISTRY_ERROR},
    };
    for (const auto& c : cases) {
        qxtest::NativeKeys native;
        const GUID id = NewGuid();
        const std::string component = qxtest::ComponentKey(GuidText(id));
        WriteString(kMachine, component, nullptr, "Echo");
        {
            qx::UniqueHKey elsewhere;
            ASSERT_EQ(RegCreateKeyExA(kMachine, "Elsewhere", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, elsewhere.put(),
                                      nullptr),
                      ERROR_SUCCESS);
        }
        if (c.category) WriteString(kMachine, "Elsewhere\\" + GuidText(id), nullptr, "Echo");
        ASSERT_TRUE(native.Link(kMachine, c.linkParent, c.linkName, kMachine, "Elsewhere")) << c.what;

        EXPECT_EQ(QXUnregisterServer(id, c.category, nullptr, nullptr), c.result) << c.what;
        EXPECT_TRUE(KeyExists(kMachine, "Elsewhere")) << c.what << ": the link's target stays";
        if (c.result == QXINTRFC_OK) {
            EXPECT_FALSE(KeyExists(kMachine, component)) << c.what;
        } else {
            EXPECT_EQ(ReadString(kMachine, component, nullptr), "Echo") << c.what << ": nothing changed";
            EXPECT_TRUE(KeyExists(kMachine, "Elsewhere\\" + GuidText(id))) << c.what;
        }
        RegDeleteTreeA(machineScratch(), "Elsewhere");
    }
}

// The user's settings under the old identifier move to the machine's; any
// user can put links and odd names there, and must not reach beyond them.
class SettingsMove : public TreeContent {
protected:
    const GUID component_ = NewGuid(), machineId_ = NewGuid(), userId_ = NewGuid();
    std::string MapPath() const { return qxtest::ComponentKey(GuidText(component_)) + "\\Object ID Map"; }
    std::string ObjectPath(const GUID& object) const {
        return qxtest::ComponentKey(GuidText(component_)) + "\\Object\\" + GuidText(object);
    }
    void ArrangeMove() {
        WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset", REG_BINARY, &machineId_, sizeof machineId_);
        WriteRaw(HKEY_CURRENT_USER, MapPath(), "Preset", REG_BINARY, &userId_, sizeof userId_);
        WriteString(HKEY_CURRENT_USER, ObjectPath(userId_) + "\\User Settings\\Mixer", "gain", "user's");
    }
    GUID Generate() {
        GUID id = GUID_NULL;
        EXPECT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK);
        return id;
    }
};

TEST_F(SettingsMove, LinksInTheUsersSettingsAreNotFollowed) {
    qxtest::NativeKeys native;
    ArrangeOutside(HKEY_CURRENT_USER);
    ArrangeMove();
    const std::string settings = ObjectPath(userId_) + "\\User Settings";
    ASSERT_TRUE(native.Link(HKEY_CURRENT_USER, settings, "out", HKEY_CURRENT_USER, "Outside"));
    ASSERT_TRUE(native.Link(HKEY_CURRENT_USER, settings, "up", HKEY_CURRENT_USER,
                            qxtest::ComponentKey(GuidText(component_))));

    EXPECT_TRUE(IsEqualGUID(Generate(), machineId_));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ObjectPath(machineId_) + "\\User Settings\\Mixer", "gain"), "user's");
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER, ObjectPath(machineId_) + "\\User Settings"),
              std::vector<std::string>{"Mixer"});
    EXPECT_FALSE(ItselfExists(HKEY_CURRENT_USER, ObjectPath(userId_)));
    ExpectOutsideIntact(HKEY_CURRENT_USER, "after the move");
}

// The user's "Object" key a link into the machine's tree, where a key by
// the user's identifier holds a class registration: the move reads, writes
// and deletes nothing through it, and the user's entry stays for a later
// call.
TEST_F(SettingsMove, LinkOnThePathOfTheUsersSettingsIsNotFollowed) {
    qxtest::NativeKeys native;
    WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset", REG_BINARY, &machineId_, sizeof machineId_);
    WriteRaw(HKEY_CURRENT_USER, MapPath(), "Preset", REG_BINARY, &userId_, sizeof userId_);
    const std::string target = "Software\\X";
    WriteString(HKEY_LOCAL_MACHINE, target + "\\" + GuidText(userId_) + "\\InprocServer32", nullptr, "server.dll");
    ASSERT_TRUE(native.Link(HKEY_CURRENT_USER, qxtest::ComponentKey(GuidText(component_)), "Object",
                            HKEY_LOCAL_MACHINE, target));

    EXPECT_TRUE(IsEqualGUID(Generate(), machineId_));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, target + "\\" + GuidText(userId_) + "\\InprocServer32", nullptr),
              "server.dll");
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, target), std::vector<std::string>{GuidText(userId_)});
    EXPECT_TRUE(qxtest::ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset")) << "the move did not happen";
}

TEST_F(SettingsMove, UnspellableNameInTheUsersSettingsLosesNothing) {
    qxtest::NativeKeys native;
    ArrangeMove();
    ASSERT_TRUE(native.Key(HKEY_CURRENT_USER, ObjectPath(userId_) + "\\User Settings", std::wstring(L"\0", 1)));
    EXPECT_TRUE(IsEqualGUID(Generate(), machineId_));
    const bool moved =
        ReadString(HKEY_CURRENT_USER, ObjectPath(machineId_) + "\\User Settings\\Mixer", "gain") == "user's";
    const bool stayed =
        ReadString(HKEY_CURRENT_USER, ObjectPath(userId_) + "\\User Settings\\Mixer", "gain") == "user's";
    EXPECT_TRUE(moved || stayed) << "the user's settings are somewhere";
}

}  // namespace
