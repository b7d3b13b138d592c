// Settings under injected platform failures. Wine's access checks differ from
// Windows' (it does not refuse every write that Windows would), so denied
// access is injected through the fault seam rather than set up with ACLs.
#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/ini_test_folder.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qxtest::FaultSeam;
using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::WriteRaw;
using qxtest::WriteString;

const DWORD kComOutOfMemory = static_cast<DWORD>(E_OUTOFMEMORY);

// The structure is zeroed first and the copy stops one byte short of the field, so the name is
// terminated even when it was cut.
QXCLIENTID Client(const char* name) {
    QXCLIENTID client = {};
    strncpy(client.clientName, name, sizeof client.clientName - 1);
    return client;
}

// gtest builds the fixture anew for each test, so component and object are new GUIDs and no test
// finds registry entries of another under these paths.
class SettingsFaults : public qxtest::IniTestFolder {
protected:
    const GUID component_ = NewGuid();
    const GUID object_ = NewGuid();

    std::string ComponentPath() const { return qxtest::ComponentKey(GuidText(component_)); }
    std::string MapPath() const { return ComponentPath() + "\\Object ID Map"; }
    std::string ObjectPath(const GUID& object) const { return ComponentPath() + "\\Object\\" + GuidText(object); }
    void WriteEntry(HKEY root, const char* name, const GUID& id) {
        WriteRaw(root, MapPath(), name, REG_BINARY, &id, sizeof id);
    }
    // GUID_NULL stands for an entry that is absent, of another type or of another size, so a match
    // also proves the stored form.
    GUID EntryOf(HKEY root, const char* name) const {
        auto raw = ReadRaw(root, MapPath(), name);
        GUID id = GUID_NULL;
        if (raw && raw->type == REG_BINARY && raw->bytes.size() == sizeof id) memcpy(&id, raw->bytes.data(), sizeof id);
        return id;
    }
};

TEST_F(SettingsFaults, IdentifierMadeWithoutMachineAccessIsPromotedLater) {
    GUID first = GUID_NULL;
    {
        // The fault ends with this block, so the last call runs against the plain platform.
        FaultSeam seam;
        // The first value write of a new name is the machine map's.
        seam.FailNth("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
        // The machine's write is refused, so the same new GUID goes to the user's map with the
        // second write, which succeeds.
        ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &first, FALSE), QXINTRFC_OK);
        EXPECT_FALSE(IsEqualGUID(first, GUID_NULL));
        EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_CURRENT_USER, "Preset"), first));
        EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset"));

        // Still without access: the same identifier, still the user's.
        seam.FailNth("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
        GUID again = GUID_NULL;
        // Now the user's entry exists and the promotion is this call's only value write. Its
        // refusal is not an error for the caller: the identifier is valid, and the user's entry is
        // kept for the next try.
        ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &again, FALSE), QXINTRFC_OK);
        EXPECT_TRUE(IsEqualGUID(again, first));
        EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset"));
        EXPECT_EQ(seam.OpenKeys(), 0);
    }
    GUID promoted = GUID_NULL;
    ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &promoted, FALSE), QXINTRFC_OK);
    EXPECT_TRUE(IsEqualGUID(promoted, first));
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), first));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset"));
}

// Each row: an operation, the platform function made to fail (always, or at
// its nth call), the error, and the result the operation must give.
TEST_F(SettingsFaults, PlatformErrorsGiveTabulatedResults) {
    // Stored for the user alone, so that an object key row succeeds only if the call gets past the
    // machine's map.
    const GUID known = NewGuid();
    const DWORD value = 1;
    // These values exist so that the saves and reads get as far as the function that is to fail; a
    // missing key would end a read before RegQueryValueExA.
    WriteRaw(HKEY_LOCAL_MACHINE, ComponentPath(), "level", REG_DWORD, &value, sizeof value);
    WriteRaw(HKEY_LOCAL_MACHINE, ObjectPath(object_) + "\\User Settings\\Default Client", "level", REG_DWORD, &value,
             sizeof value);
    WriteEntry(HKEY_CURRENT_USER, "Known", known);
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "S", "k", "v"), QXINTRFC_OK);
    const QXCLIENTID client = Client("");

    BYTE buffer[64];
    DWORD size = 0;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    GUID id = GUID_NULL;
    char text[64];
    // The rows hold references to these operations, so each is a named object declared ahead of
    // the table and lives through the loop.
    const std::function<QXINTRFCRESULT()> saveComponent = [&] {
        return QXSaveComponentPropertyValue(component_, "level", QXVALUETYPE_DWORD, &value, sizeof value);
    };
    const std::function<QXINTRFCRESULT()> readComponent = [&] {
        return QXRetrieveComponentPropertyValue(component_, "level", &type, buffer, sizeof buffer, &size);
    };
    const std::function<QXINTRFCRESULT()> saveObject = [&] {
        return QXSaveObjectPropertyValue(component_, object_, client, FALSE, "level", QXVALUETYPE_DWORD, &value,
                                         sizeof value);
    };
    const std::function<QXINTRFCRESULT()> readObject = [&] {
        return QXRetrieveObjectPropertyValue(component_, object_, client, FALSE, FALSE, "level", &type, buffer,
                                             sizeof buffer, &size);
    };
    const std::function<QXINTRFCRESULT()> settingsPath = [&] {
        return QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, client, FALSE, text, sizeof text,
                                                          &size);
    };
    const std::function<QXINTRFCRESULT()> generate = [&] {
        return QXGenerateObjectID(component_, "New name", &id, FALSE);
    };
    const std::function<QXINTRFCRESULT()> objectKey = [&] {
        return QXGetObjectKey(component_, known, text, sizeof text, &size);
    };
    const std::function<QXINTRFCRESULT()> iniWrite = [&] { return QXSetIniFileStringValueData(File(), "S", "k", "w"); };
    const std::function<QXINTRFCRESULT()> iniDeleteKey = [&] { return QXDeleteIniFileKeyName(File(), "S", "gone"); };
    const std::function<QXINTRFCRESULT()> iniDeleteSection = [&] { return QXDeleteIniFileSectionName(File(), "T"); };
    const std::function<QXINTRFCRESULT()> iniRead = [&] {
        return QXGetIniFileStringValueData(File(), "S", "k", text, sizeof text, &size);
    };
    const std::function<QXINTRFCRESULT()> iniKeys = [&] {
        return QXGetIniFileKeyNames(File(), "S", text, sizeof text, &size);
    };

    // One row, traced: with the first RegOpenKeyExA giving ERROR_BADDB, the machine's search
    // becomes a registry error, so the user's map is asked, and its entry makes the result
    // QXINTRFC_OK. With ERROR_ACCESS_DENIED instead, the call ends there.
    struct Case {
        const char* label;
        const std::function<QXINTRFCRESULT()>& call;
        const char* function;
        // For RtlStringFromGUID the number picks the text: the first is the class, the second the
        // object.
        int nth;  // 0: every call
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        // The keys exist: a write opens them (by their first level and the rest).
        {"save component, denied", saveComponent, "RegOpenKeyExA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"save component, more data", saveComponent, "RegSetValueExA", 0, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR},
        {"save component, other", saveComponent, "RegSetValueExA", 0, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR},
        {"save component, no text", saveComponent, "RtlStringFromGUID", 1, kComOutOfMemory,
         QXINTRFC_CLSID_TO_TEXT_FAILED},
        {"read component, denied", readComponent, "RegOpenKeyExA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"read component, more data", readComponent, "RegQueryValueExA", 0, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR},
        {"read component, other", readComponent, "RegQueryValueExA", 0, ERROR_BADDB, QXINTRFC_REGISTRY_ERROR},
        {"save object, denied", saveObject, "RegSetValueExA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"save object, more data", saveObject, "RegOpenKeyExA", 0, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR},
        {"save object, no object text", saveObject, "RtlStringFromGUID", 2, kComOutOfMemory,
         QXINTRFC_OBJID_TO_TEXT_FAILED},
        {"read object, denied", readObject, "RegQueryValueExA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"read object, more data", readObject, "RegQueryValueExA", 0, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR},
        {"read object, other", readObject, "RegOpenKeyExA", 0, ERROR_FILE_NOT_FOUND, QXINTRFC_REGISTRY_ERROR},
        {"settings path, no object text", settingsPath, "RtlStringFromGUID", 2, kComOutOfMemory,
         QXINTRFC_OBJID_TO_TEXT_FAILED},
        {"generate, both maps denied", generate, "RegSetValueExA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"generate, more data", generate, "RegSetValueExA", 0, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR},
        {"generate, other", generate, "RegSetValueExA", 0, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR},
        {"generate, no identifier", generate, "CoCreateGuid", 0, static_cast<DWORD>(E_FAIL), QXINTRFC_REGISTRY_ERROR},
        {"generate, no class text", generate, "RtlStringFromGUID", 1, kComOutOfMemory, QXINTRFC_CLSID_TO_TEXT_FAILED},
        // The machine's map answers denied and too-small itself; any other error asks the user's map.
        {"object key, machine denied", objectKey, "RegOpenKeyExA", 1, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"object key, machine more data", objectKey, "RegOpenKeyExA", 1, ERROR_MORE_DATA, QXINTRFC_BUFFER_TOO_SMALL},
        {"object key, machine other", objectKey, "RegOpenKeyExA", 1, ERROR_BADDB, QXINTRFC_OK},
        {"object key, user denied", objectKey, "RegOpenKeyExA", 2, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"object key, both other", objectKey, "RegOpenKeyExA", 0, ERROR_BADDB, QXINTRFC_REGISTRY_ERROR},
        {"object key, user query fails", objectKey, "RegQueryInfoKeyA", 0, ERROR_OUTOFMEMORY,
         QXINTRFC_REGISTRY_ERROR},
        {"ini write, denied", iniWrite, "WritePrivateProfileStringA", 0, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"ini write, more data", iniWrite, "WritePrivateProfileStringA", 0, ERROR_MORE_DATA, QXINTRFC_INI_FILE_ERROR},
        {"ini write, other", iniWrite, "WritePrivateProfileStringA", 0, ERROR_WRITE_FAULT, QXINTRFC_INI_FILE_ERROR},
        {"ini write, invalid", iniWrite, "WritePrivateProfileStringA", 0, ERROR_INVALID_PARAMETER,
         QXINTRFC_INVALID_ARGUMENT},
        // A failure that leaves no error number is still a failure.
        {"ini write, no error number", iniWrite, "WritePrivateProfileStringA", 0, ERROR_SUCCESS,
         QXINTRFC_INI_FILE_ERROR},
        {"ini delete key, denied", iniDeleteKey, "WritePrivateProfileStringA", 0, ERROR_ACCESS_DENIED,
         QXINTRFC_ACCESS_DENIED},
        {"ini delete section, other", iniDeleteSection, "WritePrivateProfileStringA", 0, ERROR_WRITE_FAULT,
         QXINTRFC_INI_FILE_ERROR},
        // A read that gets nothing cannot tell why.
        {"ini read, denied", iniRead, "GetPrivateProfileStringA", 0, ERROR_ACCESS_DENIED, QXINTRFC_INI_FILE_ERROR},
        {"ini keys, denied", iniKeys, "GetPrivateProfileStringA", 0, ERROR_ACCESS_DENIED, QXINTRFC_INI_FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new seam for each row starts the call counts at zero and drops the previous fault.
        FaultSeam seam;
        if (c.nth == 0)
            seam.FailAlways(c.function, c.error);
        else
            seam.FailNth(c.function, c.nth, c.error);
        EXPECT_EQ(c.call(), c.expected);
        // Without this a row could pass although the function was not called, for instance when
        // the expected result comes from some other failure.
        EXPECT_GT(seam.Calls(c.function), 0) << "the failure was never reached";
        EXPECT_EQ(seam.OpenKeys(), 0);
        // In the rows that fail the second text, the first one already exists and has to be given
        // back on the way out.
        EXPECT_EQ(seam.ComTexts(), 0);
    }
    // The generate rows fail before a write or at both writes, so neither map may hold the name.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "New name")) << "no failed generation left an entry";
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, MapPath(), "New name"));
}

// Every registry call of the move, failed in turn: keys stay balanced, the
// machine's entry is never overwritten, and the user's settings are never
// lost, standing under the old identifier, the new one, or both.
TEST_F(SettingsFaults, InterruptedMoveLosesNoSettingsAndLeaksNoKeys) {
    // A function the move does not call counts zero calls and gets no turn, so a name may stand
    // here without being used.
    const char* const functions[] = {"RegOpenKeyExA",   "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA",
                                     "RegEnumKeyExW",   "RegEnumValueA",   "RegEnumValueW",    "RegQueryValueExW",
                                     "RegQueryInfoKeyA", "RegDeleteValueA", "RegDeleteKeyA",   "RtlStringFromGUID"};
    const GUID machineId = NewGuid(), userId = NewGuid();
    const std::string fromMixer = ObjectPath(userId) + "\\User Settings\\Mixer";
    const std::string toMixer = ObjectPath(machineId) + "\\User Settings\\Mixer";
    // Rebuilds the whole state, clearing first, because a run may have finished the move, stopped
    // halfway or deleted the user's entry.
    auto arrange = [&] {
        RegDeleteTreeA(HKEY_CURRENT_USER, ComponentPath().c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, ComponentPath().c_str());
        WriteEntry(HKEY_LOCAL_MACHINE, "Preset", machineId);
        WriteEntry(HKEY_CURRENT_USER, "Preset", userId);
        WriteString(HKEY_CURRENT_USER, fromMixer, "gain", "user's");
        // A second level, so that a failure can strike after part of the tree has been copied.
        WriteString(HKEY_CURRENT_USER, fromMixer + "\\Deep", "pan", "user's");
    };

    int total = 0;
    for (const char* function : functions) {
        arrange();
        int calls = 0;
        {
            // A run without faults comes first: it shows how often the move calls this function,
            // and so how many failures there are to try. Three calls give three runs, failing the
            // first, the second and the third.
            FaultSeam seam;
            GUID id = GUID_NULL;
            ASSERT_EQ(QXGenerateObjectID(component_, "Preset", &id, FALSE), QXINTRFC_OK);
            ASSERT_TRUE(IsEqualGUID(id, machineId));
            calls = seam.Calls(function);
        }
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(std::string(function) + " #" + std::to_string(nth));
            // Arranged before the seam exists, so the calls made here are neither counted nor
            // failed.
            arrange();
            FaultSeam seam;
            seam.FailNth(function, nth, ERROR_OUTOFMEMORY);
            GUID id = GUID_NULL;
            // A failure inside MoveUserSettings does not reach the result: the move stops there
            // and the caller still gets the machine's identifier.
            const QXINTRFCRESULT result = QXGenerateObjectID(component_, "Preset", &id, FALSE);
            EXPECT_EQ(seam.OpenKeys(), 0);
            EXPECT_EQ(seam.ComTexts(), 0);
            // With an entry in both maps nothing on this path writes to the machine's map, not
            // even when its read fails: ERROR_OUTOFMEMORY is no result that MayWriteEntry accepts.
            EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Preset"), machineId));
            if (result == QXINTRFC_OK) {
                // The user's own identifier only when the machine's map could not be read.
                EXPECT_TRUE(IsEqualGUID(id, machineId) || IsEqualGUID(id, userId));
            } else {
                // Of the functions failed here only the class text can fail the call; an object
                // text that fails merely stops the move.
                EXPECT_EQ(result, QXINTRFC_CLSID_TO_TEXT_FAILED);
            }
            // Both values must stand together under one identifier; a source deleted after half a
            // copy would leave neither side complete.
            const bool kept = ReadString(HKEY_CURRENT_USER, fromMixer, "gain") &&
                              ReadString(HKEY_CURRENT_USER, fromMixer + "\\Deep", "pan");
            const bool moved = ReadString(HKEY_CURRENT_USER, toMixer, "gain") &&
                               ReadString(HKEY_CURRENT_USER, toMixer + "\\Deep", "pan");
            EXPECT_TRUE(kept || moved);
            // The user's entry goes only with a completed copy.
            if (!ReadRaw(HKEY_CURRENT_USER, MapPath(), "Preset")) {
                // The entry is what ties the name to the user's old tree, so losing it before the
                // copy is done would strand the settings.
                EXPECT_TRUE(moved);
            }
            ++total;
        }
    }
    // Guards against passing emptily: if the seam counted no calls, the inner loop would check
    // nothing.
    EXPECT_GT(total, 20) << "the move's calls were not reached";
}

// A machine entry that cannot be read (injected: Wine grants what Windows may
// refuse) is neither replaced by a promotion nor by a new identifier.
TEST_F(SettingsFaults, UnreadableMachineEntryIsNeverOverwritten) {
    const GUID machineId = NewGuid(), userId = NewGuid();
    WriteEntry(HKEY_LOCAL_MACHINE, "Shared", machineId);
    // Besides the conflict, this makes the user's map exist, so each user read gets as far as its
    // own RegQueryValueExA and the machine's reads stay the first and the third.
    WriteEntry(HKEY_CURRENT_USER, "Shared", userId);
    // No user entry for this name: here the call has to make a new GUID.
    WriteEntry(HKEY_LOCAL_MACHINE, "Machine only", machineId);
    GUID id = GUID_NULL;
    // The machine's entry is refused at both of the call's reads of it (the
    // look before the lock and the one under it); the user's map is read after
    // each.
    auto refuseMachineReads = [](FaultSeam& seam) {
        // Four reads in a call: machine, user, then under the lock machine and user again. The
        // first and third are the machine's.
        seam.FailNth("RegQueryValueExA", 1, ERROR_ACCESS_DENIED);
        seam.FailNth("RegQueryValueExA", 3, ERROR_ACCESS_DENIED);
    };
    {
        FaultSeam seam;
        refuseMachineReads(seam);
        // ERROR_ACCESS_DENIED is not among the results MayWriteEntry accepts, so the promotion is
        // skipped and the user's entry, left in place, gives the answer.
        ASSERT_EQ(QXGenerateObjectID(component_, "Shared", &id, FALSE), QXINTRFC_OK);
        EXPECT_TRUE(IsEqualGUID(id, userId)) << "the user keeps the identifier the user's map holds";
        EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_CURRENT_USER, "Shared"), userId));

        // Set again, since the call before used both failures up.
        refuseMachineReads(seam);
        // The machine's read error takes the place of a write result, so the new GUID goes to the
        // user's map without a try at the machine's.
        ASSERT_EQ(QXGenerateObjectID(component_, "Machine only", &id, FALSE), QXINTRFC_OK);
        EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_CURRENT_USER, "Machine only"), id)) << "a new one goes to the user";
        EXPECT_FALSE(IsEqualGUID(id, machineId));
    }
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Shared"), machineId));
    EXPECT_TRUE(IsEqualGUID(EntryOf(HKEY_LOCAL_MACHINE, "Machine only"), machineId));
    // Readable again, the machine's identifier wins.
    ASSERT_EQ(QXGenerateObjectID(component_, "Machine only", &id, FALSE), QXINTRFC_OK);
    // The user's entry made above still differs, so this call also goes through the move, which
    // finds no settings and deletes that entry.
    EXPECT_TRUE(IsEqualGUID(id, machineId));
}

// Property and identifier operations, each registry call failed in turn:
// whatever the result, every key opened is closed.
TEST_F(SettingsFaults, KeysBalancedUnderEveryRegistryFailure) {
    const char* const functions[] = {"RegOpenKeyExA", "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA",
                                     "RegEnumValueA", "RegQueryInfoKeyA", "RegDeleteValueA"};
    const GUID userOnly = NewGuid();
    const DWORD value = 1;
    BYTE buffer[16];
    DWORD size = 0;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    char text[64];
    GUID id = GUID_NULL;
    const std::function<QXINTRFCRESULT()> operations[] = {
        [&] { return QXSaveObjectPropertyValue(component_, object_, Client("Mixer"), TRUE, "v", QXVALUETYPE_DWORD,
                                               &value, sizeof value); },
        [&] { return QXRetrieveObjectPropertyValue(component_, object_, Client("Mixer"), TRUE, FALSE, "v", &type,
                                                   buffer, sizeof buffer, &size); },
        [&] { return QXRetrieveComponentPropertyValue(component_, "v", &type, buffer, sizeof buffer, &size); },
        [&] { return QXGenerateObjectID(component_, "Promoted", &id, FALSE); },
        [&] { return QXGenerateObjectID(component_, "Fresh", &id, TRUE); },
        [&] { return QXGetObjectKey(component_, userOnly, text, sizeof text, &size); },
    };
    // Runs before each operation to write back what an earlier one may have removed, such as the
    // user's entry after a promotion.
    auto arrange = [&] {
        WriteRaw(HKEY_LOCAL_MACHINE, ComponentPath(), "v", REG_DWORD, &value, sizeof value);
        WriteString(HKEY_LOCAL_MACHINE, MapPath(), "a note", "x");
        WriteEntry(HKEY_CURRENT_USER, "Promoted", userOnly);
    };
    for (size_t op = 0; op < sizeof operations / sizeof operations[0]; ++op) {
        for (const char* function : functions) {
            // An operation that makes fewer calls just runs without a failure, and its keys must
            // balance then too.
            for (int nth = 1; nth <= 3; ++nth) {
                SCOPED_TRACE("operation " + std::to_string(op) + ", " + function + " #" + std::to_string(nth));
                arrange();
                FaultSeam seam;
                seam.FailNth(function, nth, ERROR_ACCESS_DENIED);
                // The result is ignored, as a failure may be harmless for one operation and fatal
                // for another; only the balance of handles and texts counts here.
                operations[op]();
                EXPECT_EQ(seam.OpenKeys(), 0);
                EXPECT_EQ(seam.ComTexts(), 0);
            }
        }
    }
}

TEST_F(SettingsFaults, ReadBufferGrowsOnlyWhenAValueMayHaveBeenCut) {
    // GetPrivateProfileStringA reports a cut value by returning the buffer size less one, which a
    // whole value of just that length gives as well, so that count calls for a larger buffer. The
    // attempts fit sizes that double from 1024: 1022 is clearly whole at once, 1023 needs 2048,
    // 2047 needs 4096, and 16382 is whole at the fifth size, 16384.
    struct Case {
        size_t length;
        int attempts;
    } cases[] = {{1022, 1}, {1023, 2}, {2047, 3}, {16382, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string value(c.length, 'v');
        ASSERT_EQ(QXSetIniFileStringValueData(File(), "Long", "Value", value.c_str()), QXINTRFC_OK);
        // Set up after the write, so that only the read's calls are counted.
        FaultSeam seam;
        // Room for exactly the value and its terminator, with a fill that would betray a missing
        // one.
        std::string buffer(c.length + 1, '\xbd');
        ASSERT_EQ(QXGetIniFileStringValueData(File(), "Long", "Value", &buffer[0], c.length + 1, nullptr),
                  QXINTRFC_OK);
        EXPECT_EQ(buffer, value + '\0');
        EXPECT_EQ(seam.Calls("GetPrivateProfileStringA"), c.attempts);
    }
    // One more than the last size can vouch for: 16383 characters fill the 16384 bytes, whole or
    // cut, so the read gives up rather than return a value that may be short.
    const std::string tooLong(16383, 'v');
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Long", "Value", tooLong.c_str()), QXINTRFC_OK);
    FaultSeam seam;
    EXPECT_EQ(QXGetIniFileStringValueData(File(), "Long", "Value", nullptr, 0, nullptr), QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(seam.Calls("GetPrivateProfileStringA"), 5) << "five attempts and no more";
}

}  // namespace
