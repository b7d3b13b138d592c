/*
 * Drives QXGenerateObjectID and QXGetObjectKey from outside: the tests put raw entries into the
 * machine's or the user's map, make a call and read the registry back, so that what is stored is
 * checked as well as what is returned. The fixture spells out the registry paths and brings a
 * component of its own, so a test begins with no maps. Platform failures come from a fault seam,
 * which is set up after the entries it must not disturb.
 */
#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::WriteRaw;
using qxtest::WriteString;

// No size in these tests comes to this, so a size variable that still holds it was not written.
const DWORD kUntouched = 0xdeadbeef;

// gtest builds a new fixture object for each test, and with it a new component, so no test sees
// the maps of another.
class ObjectIdentifiers : public qxtest::RegistrySandbox {
protected:
    const GUID component_ = NewGuid();

    // The map's name is written out rather than taken from ObjectMapPath, so that a changed layout
    // in the library fails here instead of passing on both sides.
    std::string MapPath() const {
        return qxtest::ComponentKey(GuidText(component_)) + "\\Object ID Map";
    }
    // Settings stand under the identifier and not under the name, which is why a changed
    // identifier has to take them along or leave them behind.
    std::string ObjectPath(const GUID& object) const {
        return qxtest::ComponentKey(GuidText(component_)) + "\\Object\\" + GuidText(object);
    }
    void WriteEntry(HKEY root, const char* name, const GUID& id) {
        WriteRaw(root, MapPath(), name, REG_BINARY, &id, sizeof id);
    }
    // The identifier a map holds for a name, GUID_NULL when it holds none.
    GUID EntryOf(HKEY root, const char* name) const {
        auto raw = ReadRaw(root, MapPath(), name);
        GUID id = GUID_NULL;
        // The size is checked before the copy, so a short value is not read past its end; a
        // matching GUID from here therefore also proves type and size.
        if (raw && raw->type == REG_BINARY && raw->bytes.size() == sizeof id) memcpy(&id, raw->bytes.data(), sizeof id);
        return id;
    }
};

// With neither map holding the name, both reads give ERROR_FILE_NOT_FOUND and a new GUID goes to
// the machine's map; the user's map is only the fallback for a failed write.
TEST_F(ObjectIdentifiers, FirstCallCreatesIdentifierInMachineMapOnly) {
    GUID first = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset 1", &first, FALSE), QXINTRFC_OK);
    EXPECT_FALSE(IsEqualGUID(first, GUID_NULL));
    auto raw = ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset 1");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw->bytes.size(), 16u);
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset 1"), first));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, MapPath()));

    GUID again = GUID_NULL;
    // The second call finds the machine's entry and no user one, so it returns before the lock.
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset 1", &again, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(again, first));
    GUID other = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset 2", &other, FALSE), QXINTRFC_OK);
    EXPECT_FALSE(IsEqualGUID(other, first));
}

// The user's entry is deleted only after the machine's map has taken the identifier, so at least
// one map holds it throughout.
TEST_F(ObjectIdentifiers, UserOnlyIdentifierIsPromotedToMachineMap) {
    const GUID userId = NewGuid();
    WriteEntry(HKEY_CURRENT_USER, "Preset", userId);
    GUID id = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(id, userId));
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), userId));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset"));
}

// The two maps disagree, so the call goes past the early return although the machine's entry is
// readable, and under the lock it merges the settings of userId into those of machineId.
TEST_F(ObjectIdentifiers, MachineIdentifierWinsAndUserSettingsMoveToIt) {
    const GUID machineId = NewGuid(), userId = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Preset", machineId);
    WriteEntry(HKEY_CURRENT_USER, "Preset", userId);
    WriteString(HKEY_CURRENT_USER, MapPath(), "Unrelated", "stays");
    // Gain stands under both identifiers, pan and the deeper key only under the user's, mute only
    // under the machine's, so the merge meets a clash, additions and a value it must leave.
    WriteString(HKEY_CURRENT_USER, ObjectPath(userId) + "\\User Settings\\Mixer", "gain", "from B");
    WriteString(HKEY_CURRENT_USER, ObjectPath(userId) + "\\User Settings\\Mixer", "pan", "from B");
    WriteString(HKEY_CURRENT_USER, ObjectPath(userId) + "\\User Settings\\Deck\\Deep", "x", "from B");
    WriteString(HKEY_CURRENT_USER, ObjectPath(machineId) + "\\User Settings\\Mixer", "gain", "from A");
    WriteString(HKEY_CURRENT_USER, ObjectPath(machineId) + "\\User Settings\\Mixer", "mute", "from A");

    GUID id = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(id, machineId));

    // Merged under A: B's values replace same-named ones, A's others stay.
    const std::string mixer = ObjectPath(machineId) + "\\User Settings\\Mixer";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mixer, "gain"), "from B");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mixer, "pan"), "from B");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, mixer, "mute"), "from A");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ObjectPath(machineId) + "\\User Settings\\Deck\\Deep", "x"), "from B");
    // B's entry and subtree are gone; the rest of the user's map is not.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ObjectPath(userId)));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset"));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, MapPath(), "Unrelated"), "stays");
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), machineId));
}

// A user's entry without settings has nothing to move: the move is done at
// once and the user's entry goes, without leaving an empty key behind.
TEST_F(ObjectIdentifiers, UserEntryWithoutSettingsIsReconciled) {
    // No key is written for userId, so the move stops at its first open with ERROR_FILE_NOT_FOUND
    // and only deletes the user's entry.
    const GUID machineId = NewGuid(), userId = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Preset", machineId);
    WriteEntry(HKEY_CURRENT_USER, "Preset", userId);
    // Makes the parent of the object keys exist, so that the open fails on the object's own key
    // and not on a missing parent.
    WriteString(HKEY_CURRENT_USER, ObjectPath(NewGuid()), "v", "another object's");

    // The first call reconciles the maps; the second finds the machine's entry alone and returns
    // early. Neither may create a key.
    for (int call = 0; call < 2; ++call) {
        GUID id = GUID_NULL;
        ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK) << "call " << call;
        EXPECT_TRUE(IsEqualGUID(id, machineId)) << "call " << call;
        EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset")) << "call " << call;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ObjectPath(machineId))) << "call " << call;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ObjectPath(userId))) << "call " << call;
    }
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), machineId));
}

// Equal identifiers must not count as a move: source and destination would be one tree, and the
// tidying after the copy would delete the settings just copied.
TEST_F(ObjectIdentifiers, SameIdentifierInBothMapsIsLeftAlone) {
    const GUID sharedId = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Preset", sharedId);
    WriteEntry(HKEY_CURRENT_USER, "Preset", sharedId);
    WriteString(HKEY_CURRENT_USER, ObjectPath(sharedId), "v", "kept");
    GUID id = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(id, sharedId));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ObjectPath(sharedId), "v"), "kept");
}

TEST_F(ObjectIdentifiers, NewIdentifierReplacesMappingAndKeepsOldSettings) {
    GUID first = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &first, FALSE), QXINTRFC_OK);
    WriteString(HKEY_LOCAL_MACHINE, ObjectPath(first), "v", "old");

    GUID fresh = GUID_NULL;
    // A request for a new identifier passes the early return; with no user entry there is nothing
    // to move, and the new GUID overwrites the machine's entry.
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &fresh, TRUE), QXINTRFC_OK);
    EXPECT_FALSE(IsEqualGUID(fresh, first));
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), fresh));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ObjectPath(first), "v"), "old") << "neither moved nor deleted";

    GUID again = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &again, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(again, fresh));
}

// An entry that is not a 16-byte binary value is not an identifier: it is
// replaced by a new one rather than handed out in part.
TEST_F(ObjectIdentifiers, DamagedMachineEntryIsReplaced) {
    const DWORD shortValue = 7;
    const GUID userId = NewGuid();
    // Sizes other than 16: the DWORD has 4 bytes, and the text has 14 characters and its
    // terminator, 15 in all. Both give ERROR_INVALID_DATA, which MayWriteEntry lets a new
    // identifier replace.
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"dword", REG_DWORD, &shortValue, sizeof shortValue},
        {"text of fifteen", REG_SZ, "0123456789abcd", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), c.name, c.type, c.data, c.size);
        GUID id = GUID_NULL;
        ASSERT_EQ(QXGenerateObjectID(component_, c.name, &id, FALSE), QXINTRFC_OK);
        EXPECT_FALSE(IsEqualGUID(id, GUID_NULL));
        EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, c.name), id));
    }
    // With a valid user entry beside a damaged machine one, the user's is promoted.
    WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "mixed", REG_DWORD, &shortValue, sizeof shortValue);
    WriteEntry(HKEY_CURRENT_USER, "mixed", userId);
    GUID id = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "mixed", &id, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(id, userId));
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "mixed"), userId));
}

// Sixteen bytes of another type than binary are the identifier: a peer may
// have stored it so, and the settings kept under it must not be orphaned. The
// reverse search finds the name by the same bytes.
TEST_F(ObjectIdentifiers, SixteenBytesOfAnotherTypeAreTheIdentifier) {
    const GUID stored = NewGuid();
    struct Case {
        const char* name;
        DWORD type;
    } cases[] = {{"as text", REG_SZ}, {"as none", REG_NONE}, {"as expandable text", REG_EXPAND_SZ}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows store the same GUID, and in one shared map the reverse search would give the
        // first name for each of them; a component for each row keeps them apart.
        const GUID component = NewGuid();
        const std::string map = qxtest::ComponentKey(GuidText(component)) + "\\Object ID Map";
        // The 8-bit write counts a terminator the caller "forgot" when the
        // byte after the data is zero (as NT does), so the byte after is not.
        unsigned char bytes[sizeof stored + 1];
        memcpy(bytes, &stored, sizeof stored);
        bytes[sizeof stored] = '!';
        WriteRaw(HKEY_LOCAL_MACHINE, map, c.name, c.type, bytes, sizeof stored);
        GUID id = GUID_NULL;
        // ReadMapEntry looks at the size and not at the type, so the early return hands the bytes
        // out and nothing is written.
        ASSERT_EQ(QXGenerateObjectID(component, c.name, &id, FALSE), QXINTRFC_OK);
        EXPECT_TRUE(IsEqualGUID(id, stored));
        auto raw = ReadRaw(HKEY_LOCAL_MACHINE, map, c.name);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, c.type) << "left as the peer stored it";

        char name[32] = {};
        // No binary entry exists in either map, so the name is the one remembered from the
        // machine's search, delivered after the user's map was asked too.
        ASSERT_EQ(QXGetObjectKey(component, stored, name, sizeof name, nullptr), QXINTRFC_OK);
        EXPECT_STREQ(name, c.name);
    }
}

// A failed call leaves the caller's GUID as it was, whichever step failed.
TEST_F(ObjectIdentifiers, FailedGenerationLeavesTheCallersIdentifierAlone) {
    const GUID existing = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Existing", existing);
    // Each row fails every call of one function, so a fallback fails as well: with RegSetValueExA
    // refused, the machine's write and then the user's both give ERROR_ACCESS_DENIED, and that is
    // the result.
    struct Case {
        const char* what;
        const char* name;
        BOOL fresh;
        const char* function;
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"no class text", "New", FALSE, "RtlStringFromGUID", static_cast<DWORD>(E_OUTOFMEMORY),
         QXINTRFC_CLSID_TO_TEXT_FAILED},
        {"no new GUID", "New", FALSE, "CoCreateGuid", static_cast<DWORD>(E_FAIL), QXINTRFC_REGISTRY_ERROR},
        {"no new GUID for a name that has one", "Existing", TRUE, "CoCreateGuid", static_cast<DWORD>(E_FAIL),
         QXINTRFC_REGISTRY_ERROR},
        // ole32 is bound on first use: a binding that fails is a GUID not made.
        {"ole32 not loaded", "New", FALSE, "LoadLibraryExW", ERROR_MOD_NOT_FOUND, QXINTRFC_REGISTRY_ERROR},
        {"ole32 not pinned", "New", FALSE, "GetModuleHandleExW", ERROR_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR},
        {"no CoCreateGuid in ole32", "New", FALSE, "GetProcAddress", ERROR_PROC_NOT_FOUND, QXINTRFC_REGISTRY_ERROR},
        {"neither map written", "New", FALSE, "RegSetValueExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"neither map written, fresh", "Existing", TRUE, "RegSetValueExA", ERROR_OUTOFMEMORY,
         QXINTRFC_REGISTRY_ERROR},
    };
    // A random GUID rather than GUID_NULL, so that clearing the output on failure would show too.
    const GUID untouched = NewGuid();
    for (const Case& c : cases) {
        qxtest::FaultSeam seam;
        seam.FailAlways(c.function, c.error);
        GUID id = untouched;
        EXPECT_EQ(QXGenerateObjectID(component_, c.name, &id, c.fresh), c.expected) << c.what;
        EXPECT_TRUE(IsEqualGUID(id, untouched)) << c.what;
        EXPECT_EQ(seam.LoadedModules(), 0) << c.what;
    }
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "New"));
    // The new GUID is made before the entry is written, so a failed CoCreateGuid leaves the old
    // mapping in force.
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Existing"), existing));
}

TEST_F(ObjectIdentifiers, GenerateRefusesMissingOutParameter) {
    // The null pointer is refused after the class text is made and before the maps are read;
    // ERROR_INVALID_PARAMETER comes out as the registry error here.
    EXPECT_EQ(QXGenerateObjectID(component_, "Preset", nullptr, FALSE), QXINTRFC_REGISTRY_ERROR);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, MapPath()));
}

class ObjectKeys : public ObjectIdentifiers {};

TEST_F(ObjectKeys, FindsNameInEitherMap) {
    const GUID machineId = NewGuid(), userId = NewGuid(), nowhere = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "On machine", machineId);
    WriteEntry(HKEY_CURRENT_USER, "For user", userId);
    char buffer[64];
    DWORD needed = kUntouched;
    ASSERT_EQ(QXGetObjectKey(component_, machineId, buffer, sizeof buffer, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "On machine");
    // The machine's map exists but holds another GUID: its search ends with ERROR_BADDB, which
    // sends the call on to the user's map.
    ASSERT_EQ(QXGetObjectKey(component_, userId, buffer, sizeof buffer, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "For user");
    EXPECT_EQ(needed, kUntouched);
    EXPECT_EQ(QXGetObjectKey(component_, nowhere, buffer, sizeof buffer, &needed), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXGetObjectKey(NewGuid(), machineId, buffer, sizeof buffer, &needed), QXINTRFC_REGISTRY_ERROR)
        << "a component without maps";
    EXPECT_EQ(needed, kUntouched);
}

TEST_F(ObjectKeys, SizeProtocol) {
    const GUID id = NewGuid();
    WriteEntry(HKEY_CURRENT_USER, "Preset", id);  // 6 characters
    DWORD needed = kUntouched;
    // Null asks for the size alone and counts as success: 6 characters and the terminator make 7.
    ASSERT_EQ(QXGetObjectKey(component_, id, nullptr, 0, &needed), QXINTRFC_OK);
    EXPECT_EQ(needed, 7u);

    char buffer[16];
    memset(buffer, 0xbd, sizeof buffer);
    needed = kUntouched;
    // Six bytes would hold the letters but not the terminator; the call must write nothing rather
    // than a cut name.
    ASSERT_EQ(QXGetObjectKey(component_, id, buffer, 6, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 7u);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xbd);

    needed = kUntouched;
    ASSERT_EQ(QXGetObjectKey(component_, id, buffer, 7, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "Preset");
    EXPECT_EQ(needed, kUntouched);
    EXPECT_EQ(static_cast<unsigned char>(buffer[7]), 0xbd);
}

// The user's name would fit with 2 bytes, but the machine's name, which needs 12 characters and
// the terminator, is the answer even when it does not fit. Asking on would hand out a name from
// the map that ranks second.
TEST_F(ObjectKeys, TooSmallForMachineNameDoesNotAskUserMap) {
    const GUID id = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Machine name", id);
    WriteEntry(HKEY_CURRENT_USER, "U", id);
    char buffer[4];
    DWORD needed = kUntouched;
    EXPECT_EQ(QXGetObjectKey(component_, id, buffer, sizeof buffer, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 13u);
}

// The same sixteen bytes as REG_SZ (a peer's way, enumerated first here) and
// as REG_BINARY: the binary entry is the match, in either map; text is taken
// only where no map holds a binary one.
TEST_F(ObjectKeys, BinaryEntryIsTheMatchAheadOfSixteenBytesOfText) {
    struct Case {
        const char* what;
        HKEY textRoot;
        HKEY binaryRoot;  // null: none
        const char* expected;
    } cases[] = {
        {"both in the machine's map", HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "b binary"},
        {"text on the machine, binary for the user", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "b binary"},
        {"text for the user only", HKEY_CURRENT_USER, nullptr, "a text"},
    };
    const GUID id = NewGuid();
    // The 8-bit write counts a terminator the caller "forgot" when the byte
    // after the data is zero, so the byte after is not.
    unsigned char bytes[sizeof id + 1];
    memcpy(bytes, &id, sizeof id);
    bytes[sizeof id] = '!';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id is shared by the rows, so each needs maps of its own, or a binary entry of an
        // earlier row would answer.
        const GUID component = NewGuid();
        const std::string map = qxtest::ComponentKey(GuidText(component)) + "\\Object ID Map";
        WriteRaw(c.textRoot, map, "a text", REG_SZ, bytes, sizeof id);
        if (c.binaryRoot) WriteRaw(c.binaryRoot, map, "b binary", REG_BINARY, &id, sizeof id);
        // Only with both entries in one map does the order of enumeration matter. It is checked
        // rather than assumed: with the binary entry first, a search that took the first match of
        // whatever type would pass unnoticed.
        if (c.binaryRoot == c.textRoot) {
            qx::UniqueHKey key;
            ASSERT_EQ(RegOpenKeyExA(c.textRoot, map.c_str(), 0, KEY_READ, key.put()), ERROR_SUCCESS);
            char first[16] = {};
            DWORD length = sizeof first;
            ASSERT_EQ(RegEnumValueA(key.get(), 0, first, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
            ASSERT_STREQ(first, "a text") << "the text entry comes first in the enumeration";
        }
        char name[32] = {};
        ASSERT_EQ(QXGetObjectKey(component, id, name, sizeof name, nullptr), QXINTRFC_OK);
        EXPECT_STREQ(name, c.expected);
    }
}

// Values that are not the identifier (other sizes, other bytes, a longer
// value starting with its bytes) come first and are passed over; the search
// goes on to the map's end.
TEST_F(ObjectKeys, SearchesMapOfMixedValuesToItsEnd) {
    const GUID id = NewGuid();
    // Sixteen bytes of the identifier and four zeros: a comparison that ignored the size would
    // take it for a match.
    BYTE longer[20];
    memcpy(longer, &id, sizeof id);
    memset(longer + sizeof id, 0, sizeof longer - sizeof id);
    // The 300-character name and its 301 bytes of data set the buffer sizes for the whole walk.
    // The enumeration overwrites both sizes, so keeping those of a short value would make a longer
    // one after it fail and end the search early.
    const std::string longText(300, 'n');
    WriteString(HKEY_LOCAL_MACHINE, MapPath(), "a note", "x");
    WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "c longer", REG_BINARY, longer, sizeof longer);
    WriteString(HKEY_LOCAL_MACHINE, MapPath(), longText.c_str(), longText);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "d other " + std::to_string(i);
        WriteEntry(HKEY_LOCAL_MACHINE, name.c_str(), NewGuid());
    }
    // Last by name and by time of writing, so the search has to pass the others first.
    WriteEntry(HKEY_LOCAL_MACHINE, "z wanted", id);

    char buffer[64];
    ASSERT_EQ(QXGetObjectKey(component_, id, buffer, sizeof buffer, nullptr), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "z wanted");
}

}  // namespace
