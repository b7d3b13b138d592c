/*
 * Checks the exported property calls from both sides: what the caller gets back, and what raw
 * reads find in the registry. A typical test saves through the interface, looks at the key with
 * the qxtest helpers, then retrieves through the interface again. Outputs are loaded with marker
 * values before a call, so a test can tell an output that was left alone from one that was
 * written. The rest covers buffer sizes, the choice of root and client, and input that must be
 * refused without leaving a key behind.
 */
#include "QXServices.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::ReadRaw;
using qxtest::WriteRaw;

// Loaded into size outputs before a call; finding it afterwards shows that the call did not write
// there.
const DWORD kUntouched = 0xdeadbeef;
// The same marker for the type output. It differs from the types the table below expects, so an
// unwritten type cannot pass for a right answer.
const QXVALUETYPE kTypeUntouched = static_cast<QXVALUETYPE>(0x5a5a5a5a);

// Makes a client record whose name is terminated whatever its length: a name that is too long is
// cut to the array's size less one.
QXCLIENTID Client(const char* name) {
    QXCLIENTID client;
    // strncpy adds no terminator when it fills its count, so the last byte has to be zero
    // beforehand.
    memset(&client, 0, sizeof client);
    strncpy(client.clientName, name, sizeof client.clientName - 1);
    return client;
}

// GoogleTest builds a new fixture object for each test, so each one gets fresh identifiers and
// works under a component key of its own.
class PropertyValues : public qxtest::RegistrySandbox {
protected:
    const GUID component_ = qxtest::NewGuid();
    const GUID object_ = qxtest::NewGuid();

    // These paths are put together from the tests' own literals, not from the path functions under
    // test, so a change of the stored layout shows up as a failure. They carry no root; each check
    // names the one it means.
    std::string ComponentPath() const { return qxtest::ComponentKey(GuidText(component_)); }
    std::string ObjectPath() const { return ComponentPath() + "\\Object\\" + GuidText(object_); }
    std::string ClientPath(const std::string& client) const { return ObjectPath() + "\\User Settings\\" + client; }
    std::string DefaultPath() const { return ObjectPath() + "\\Default Settings"; }
};

// One row of the round trip: what is passed to the save, the registry type it must be stored with,
// and the type a read must report. The label serves as the value's name too, so the rows do not
// overwrite one another under the shared key.
struct TypedValue {
    const char* label;
    QXVALUETYPE written;
    std::vector<BYTE> bytes;
    DWORD registryType;
    // Kept apart from `written` because the two can differ: the last row writes 7 and reads back
    // QXVALUETYPE_OTHER.
    QXVALUETYPE read;
};

// The bytes are picked to show up wrong handling. The binary row has a zero in second place, where
// a copy made as text would stop; the dword row is 0x12345678 in little-endian order; the string
// row counts its terminator, so its size is 5 for a text of 4.
const TypedValue kTypedValues[] = {
    {"binary", QXVALUETYPE_BINARY, {1, 0, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, REG_BINARY,
     QXVALUETYPE_BINARY},
    {"dword", QXVALUETYPE_DWORD, {0x78, 0x56, 0x34, 0x12}, REG_DWORD, QXVALUETYPE_DWORD},
    {"string", QXVALUETYPE_STRING, {'g', 'a', 'i', 'n', 0}, REG_SZ, QXVALUETYPE_STRING},
    // Any other type is stored as REG_NONE and reads back as "other".
    {"other", static_cast<QXVALUETYPE>(7), {9, 9}, REG_NONE, QXVALUETYPE_OTHER},
};

// Stops a row at the first failed step with ASSERT, since a read after a failed save would tell
// nothing more.
TEST_F(PropertyValues, ComponentPropertyRoundTripsEachType) {
    for (const TypedValue& value : kTypedValues) {
        SCOPED_TRACE(value.label);
        const DWORD size = static_cast<DWORD>(value.bytes.size());
        ASSERT_EQ(QXSaveComponentPropertyValue(component_, value.label, value.written, value.bytes.data(), size),
                  QXINTRFC_OK);
        auto raw = ReadRaw(HKEY_LOCAL_MACHINE, ComponentPath(), value.label);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, value.registryType);
        EXPECT_EQ(raw->bytes, value.bytes);

        // Exactly as large as the value: a capacity equal to the size must be enough.
        std::vector<BYTE> buffer(size, 0xbd);
        QXVALUETYPE type = kTypeUntouched;
        DWORD stored = kUntouched;
        ASSERT_EQ(QXRetrieveComponentPropertyValue(component_, value.label, &type, buffer.data(), size, &stored),
                  QXINTRFC_OK);
        EXPECT_EQ(type, value.read);
        EXPECT_EQ(stored, size);
        EXPECT_EQ(buffer, value.bytes);
    }
}

// Runs the table once per root under the same client name. The raw read goes to the root the flag
// should have picked, so a save that landed in the other one is caught.
TEST_F(PropertyValues, ObjectPropertyRoundTripsEachTypeInBothRoots) {
    const QXCLIENTID client = Client("Mixer");
    for (BOOL perUser : {FALSE, TRUE}) {
        for (const TypedValue& value : kTypedValues) {
            SCOPED_TRACE(std::string(value.label) + (perUser ? " per user" : " machine"));
            const DWORD size = static_cast<DWORD>(value.bytes.size());
            ASSERT_EQ(QXSaveObjectPropertyValue(component_, object_, client, perUser, value.label, value.written,
                                                value.bytes.data(), size),
                      QXINTRFC_OK);
            HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            auto raw = ReadRaw(root, ClientPath("Mixer"), value.label);
            ASSERT_TRUE(raw);
            EXPECT_EQ(raw->type, value.registryType);

            // Four bytes larger than the value, so that `stored` must be the value's size and
            // cannot be the capacity handed back: for the dword row, 4 and not 8.
            std::vector<BYTE> buffer(size + 4, 0xbd);
            QXVALUETYPE type = kTypeUntouched;
            DWORD stored = kUntouched;
            ASSERT_EQ(QXRetrieveObjectPropertyValue(component_, object_, client, perUser, FALSE, value.label, &type,
                                                    buffer.data(), static_cast<DWORD>(buffer.size()), &stored),
                      QXINTRFC_OK);
            EXPECT_EQ(type, value.read);
            EXPECT_EQ(stored, size);
            EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), value.bytes);
        }
    }
}

// A null name stands for the key's unnamed default value, as it does in the registry functions
// themselves.
TEST_F(PropertyValues, NullPropertyNameAddressesDefaultValue) {
    const DWORD level = 3;
    ASSERT_EQ(QXSaveComponentPropertyValue(component_, nullptr, QXVALUETYPE_DWORD, &level, sizeof level),
              QXINTRFC_OK);
    EXPECT_EQ(qxtest::ReadDword(HKEY_LOCAL_MACHINE, ComponentPath(), nullptr), level);
}

// Takes one value of 20 bytes through the answers a read can give: size only, buffer too small,
// and nothing found. `type` keeps its marker throughout, as none of these reads delivers a value.
TEST_F(PropertyValues, ReadProtocol) {
    const BYTE blob[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    ASSERT_EQ(QXSaveComponentPropertyValue(component_, "blob", QXVALUETYPE_BINARY, blob, sizeof blob), QXINTRFC_OK);

    // A null buffer gives the size and leaves the type alone.
    QXVALUETYPE type = kTypeUntouched;
    DWORD size = kUntouched;
    EXPECT_EQ(QXRetrieveComponentPropertyValue(component_, "blob", &type, nullptr, 0, &size), QXINTRFC_OK);
    EXPECT_EQ(size, 20u) << "the byte count itself, nothing added";
    EXPECT_EQ(type, kTypeUntouched);

    // Too small: a registry error with the capacity needed, the type untouched.
    BYTE small[16];
    // Set back to the marker, or the 20 left by the size query would pass for this call's answer.
    size = kUntouched;
    EXPECT_EQ(QXRetrieveComponentPropertyValue(component_, "blob", &type, small, sizeof small, &size),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(type, kTypeUntouched);

    // Missing value or missing key: nothing written.
    BYTE buffer[32];
    // Filled so that the check of buffer[0] at the end can see a write made by a failed read.
    memset(buffer, 0xbd, sizeof buffer);
    size = kUntouched;
    EXPECT_EQ(QXRetrieveComponentPropertyValue(component_, "absent", &type, buffer, sizeof buffer, &size),
              QXINTRFC_REGISTRY_ERROR);
    // Here the key itself is missing: the save above made the component's key and nothing below
    // it.
    EXPECT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client(""), FALSE, FALSE, "blob", &type, buffer,
                                            sizeof buffer, &size),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(size, kUntouched);
    EXPECT_EQ(type, kTypeUntouched);
    EXPECT_EQ(buffer[0], 0xbd);
}

// Stored with a raw write because the interface has no type that becomes REG_EXPAND_SZ. The size 7
// is the six characters of %TEMP% and the terminator.
TEST_F(PropertyValues, ExpandableTextReadsAsOther) {
    WriteRaw(HKEY_LOCAL_MACHINE, ComponentPath(), "path", REG_EXPAND_SZ, "%TEMP%", 7);
    char buffer[16];
    QXVALUETYPE type = kTypeUntouched;
    DWORD size = kUntouched;
    ASSERT_EQ(QXRetrieveComponentPropertyValue(component_, "path", &type, buffer, sizeof buffer, &size), QXINTRFC_OK);
    EXPECT_EQ(type, QXVALUETYPE_OTHER);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(buffer, "%TEMP%") << "delivered as stored, not expanded";
}

// Uses different values for the two roots, 1 for the machine and 2 for the user, so that a read
// shows which root it came from.
TEST_F(PropertyValues, EmptyClientIsDefaultClientAndRootsAreSeparate) {
    const DWORD machineValue = 1, userValue = 2;
    ASSERT_EQ(QXSaveObjectPropertyValue(component_, object_, Client(""), FALSE, "gain", QXVALUETYPE_DWORD,
                                        &machineValue, sizeof machineValue),
              QXINTRFC_OK);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ClientPath("Default Client")));
    // Asks for the component's key rather than the client's: the machine save must not have made
    // even the top of the path for the user.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ComponentPath()));

    // No fallback to the other root.
    DWORD read = kUntouched, size = kUntouched;
    QXVALUETYPE type = kTypeUntouched;
    // The value exists for the machine alone at this point, so a success would mean that the read
    // had looked there.
    EXPECT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client(""), TRUE, FALSE, "gain", &type, &read,
                                            sizeof read, &size),
              QXINTRFC_REGISTRY_ERROR);

    ASSERT_EQ(QXSaveObjectPropertyValue(component_, object_, Client(""), TRUE, "gain", QXVALUETYPE_DWORD, &userValue,
                                        sizeof userValue),
              QXINTRFC_OK);
    ASSERT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client(""), TRUE, FALSE, "gain", &type, &read,
                                            sizeof read, &size),
              QXINTRFC_OK);
    EXPECT_EQ(read, userValue);
    // The user's save in between must have left the machine's value at 1.
    ASSERT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client("Default Client"), FALSE, FALSE, "gain",
                                            &type, &read, sizeof read, &size),
              QXINTRFC_OK);
    EXPECT_EQ(read, machineValue) << "an empty name and \"Default Client\" are the same client";

    // Another client's settings are its own.
    EXPECT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client("Other"), FALSE, FALSE, "gain", &type, &read,
                                            sizeof read, &size),
              QXINTRFC_REGISTRY_ERROR);
}

// Three values share the name \"gain\": the machine's default 10, and two decoys, 20 in the user's
// default settings and 30 under a real client. All four pairings of root flag and client name must
// give 10.
TEST_F(PropertyValues, DefaultSettingsIgnoreClientAndRoot) {
    const DWORD machineDefault = 10, userDefault = 20, clientValue = 30;
    qxtest::WriteDword(HKEY_LOCAL_MACHINE, DefaultPath(), "gain", machineDefault);
    qxtest::WriteDword(HKEY_CURRENT_USER, DefaultPath(), "gain", userDefault);
    qxtest::WriteDword(HKEY_CURRENT_USER, ClientPath("Mixer"), "gain", clientValue);

    for (BOOL perUser : {FALSE, TRUE}) {
        for (const char* client : {"", "Mixer"}) {
            SCOPED_TRACE(std::string(client) + (perUser ? " per user" : " machine"));
            DWORD read = kUntouched, size = kUntouched;
            QXVALUETYPE type = kTypeUntouched;
            ASSERT_EQ(QXRetrieveObjectPropertyValue(component_, object_, Client(client), perUser, TRUE, "gain", &type,
                                                    &read, sizeof read, &size),
                      QXINTRFC_OK);
            EXPECT_EQ(read, machineDefault);
        }
    }
}

// The count of one shows that the save added its own value and did not fill in any other for a
// component that was never registered.
TEST_F(PropertyValues, SavingOnUnregisteredComponentCreatesBareComponentKey) {
    const DWORD value = 5;
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentPath()));
    ASSERT_EQ(QXSaveComponentPropertyValue(component_, "level", QXVALUETYPE_DWORD, &value, sizeof value),
              QXINTRFC_OK);
    EXPECT_EQ(qxtest::ValueCount(HKEY_LOCAL_MACHINE, ComponentPath()), 1) << "no friendly name, no \"File\"";
    EXPECT_EQ(qxtest::ReadDword(HKEY_LOCAL_MACHINE, ComponentPath(), "level"), value);
}

// A size of 8 with a null pointer is refused by both save calls.
TEST_F(PropertyValues, SaveWithoutDataForItsSizeWritesNothing) {
    EXPECT_EQ(QXSaveComponentPropertyValue(component_, "x", QXVALUETYPE_BINARY, nullptr, 8), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXSaveObjectPropertyValue(component_, object_, Client(""), FALSE, "x", QXVALUETYPE_BINARY, nullptr, 8),
              QXINTRFC_REGISTRY_ERROR);
    // Has to stand before the empty save below, which succeeds and so creates this key.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentPath()));
    // An empty value needs no data.
    EXPECT_EQ(QXSaveComponentPropertyValue(component_, "empty", QXVALUETYPE_BINARY, nullptr, 0), QXINTRFC_OK);
}

// Asks for the same path three times: with no buffer, with one byte too few, and with exactly
// enough.
TEST_F(PropertyValues, SettingsKeyNameSizeProtocol) {
    const std::string path = ClientPath("Mixer");
    // The size the call reports and needs, terminator included.
    const DWORD n = static_cast<DWORD>(path.size() + 1);
    DWORD needed = kUntouched;
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, Client("Mixer"), FALSE, nullptr, 0,
                                                         &needed),
              QXINTRFC_OK);
    EXPECT_EQ(needed, n);

    char buffer[1100];
    memset(buffer, 0xbd, sizeof buffer);
    needed = kUntouched;
    // At n - 1 the text would fit without its terminator, which must still count as too small.
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, Client("Mixer"), FALSE, buffer, n - 1,
                                                         &needed),
              QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, n);
    // The first byte still holds the fill, so no part of the path was copied.
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xbd);

    // Reset because a delivery that succeeds leaves `needed` alone, which the marker then shows.
    needed = kUntouched;
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, Client("Mixer"), FALSE, buffer, n,
                                                         &needed),
              QXINTRFC_OK);
    EXPECT_EQ(std::string(buffer), path);
    EXPECT_EQ(needed, kUntouched);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentPath())) << "the registry is not touched";
}

// Passes null for `needed`, which is allowed when the buffer is large enough.
TEST_F(PropertyValues, SettingsKeyNameForDefaultAndEmptyClient) {
    char buffer[1100];
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, Client(""), FALSE, buffer,
                                                         sizeof buffer, nullptr),
              QXINTRFC_OK);
    EXPECT_EQ(std::string(buffer), ClientPath("Default Client"));

    // The client is not read for the default settings, so an unterminated one does not matter.
    QXCLIENTID unterminated;
    memset(unterminated.clientName, 'x', sizeof unterminated.clientName);
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, unterminated, TRUE, buffer,
                                                         sizeof buffer, nullptr),
              QXINTRFC_OK);
    EXPECT_EQ(std::string(buffer), DefaultPath());
}

// A client name is read within its record only: one that fills the array
// without a terminator is refused with nothing written; the longest name that
// fits works.
TEST_F(PropertyValues, ClientNameIsBoundedByItsRecord) {
    // Puts zero bytes right behind the client record. Without them a read past the array might
    // fail by chance; with them it would find an end and the call would succeed, which the checks
    // below would report.
    struct Padded {
        QXCLIENTID client;
        char after[8];
    } padded;
    memset(padded.client.clientName, 'x', sizeof padded.client.clientName);
    memset(padded.after, 0, sizeof padded.after);  // a reader past the array would stop here
    const DWORD value = 1;
    char buffer[1100];
    // Shared by the retrieve and the path query below and checked once after both, so neither may
    // write it.
    DWORD size = kUntouched;
    QXVALUETYPE type = kTypeUntouched;

    EXPECT_EQ(QXSaveObjectPropertyValue(component_, object_, padded.client, FALSE, "v", QXVALUETYPE_DWORD, &value,
                                        sizeof value),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXSaveObjectPropertyValue(component_, object_, padded.client, TRUE, "v", QXVALUETYPE_DWORD, &value,
                                        sizeof value),
              QXINTRFC_REGISTRY_ERROR);
    // Both roots are looked at because the name was refused for a machine save and for a user
    // save.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentPath()));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ComponentPath()));
    EXPECT_EQ(QXRetrieveObjectPropertyValue(component_, object_, padded.client, FALSE, FALSE, "v", &type, buffer,
                                            sizeof buffer, &size),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, padded.client, FALSE, buffer,
                                                         sizeof buffer, &size),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(size, kUntouched);

    // Terminated at the array's last byte, the longest name is accepted. (Saving
    // under it is up to the platform: Wine refuses ANSI key paths over 260
    // characters, so the path is checked without touching the registry.)
    padded.client.clientName[sizeof padded.client.clientName - 1] = '\0';
    // One less than the array, the last byte being the terminator.
    const std::string longest(sizeof padded.client.clientName - 1, 'x');
    ASSERT_EQ(QXQueryRegistrySubKeyNameForObjectSettings(component_, object_, padded.client, FALSE, buffer,
                                                         sizeof buffer, nullptr),
              QXINTRFC_OK);
    EXPECT_EQ(std::string(buffer), ClientPath(longest));
}

}  // namespace
