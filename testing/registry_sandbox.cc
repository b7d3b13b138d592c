/*
 * Points this process's machine and user hives at scratch keys for the length of a test, and
 * offers small helpers to arrange and inspect keys under a given root. SetUp makes the scratch
 * keys and redirects to them, TearDown destroys them, and JoinSandbox attaches a second process to
 * the same keys. The typed readers and writers all pass through ReadRaw and WriteRaw. Reading a
 * missing key gives an empty result or -1, while writing creates the key and reports failure as a
 * test failure.
 */
#include "testing/registry_sandbox.h"

#include <objbase.h>

#include <cstdio>

namespace qxtest {
namespace {

qx::UniqueHKey CreateKey(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS) ADD_FAILURE() << "RegCreateKeyExA(" << path << ") failed: " << rc;
    return key;
}

// The result code is dropped on purpose of the callers' check: a failed open leaves the handle
// empty, so denied access looks the same as a missing key.
qx::UniqueHKey OpenForReading(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    return key;
}

}  // namespace

void RegistrySandbox::SetUp() {
    scratch_.emplace();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against hives that were not redirected. TearDown still runs.
    ASSERT_TRUE(scratch_->ok()) << "no scratch key below HKEY_CURRENT_USER\\" << ScratchRegistry::kParentPath;
    ASSERT_TRUE(scratch_->Renew()) << "the hives cannot be redirected to " << scratch_->path();
}

void RegistrySandbox::TearDown() { scratch_.reset(); }

bool JoinSandbox(const std::string& machinePath, const std::string& userPath) {
    // Kept open while the process lives: the overrides stand for them.
    static qx::UniqueHKey machine, user;
    // Both paths are relative to the real HKEY_CURRENT_USER, so both must be opened before that
    // hive is redirected below. For the same reason, call this once per process: a second call
    // would look the paths up inside the sandbox.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, machinePath.c_str(), 0, KEY_ALL_ACCESS, machine.put()) != ERROR_SUCCESS ||
        RegOpenKeyExA(HKEY_CURRENT_USER, userPath.c_str(), 0, KEY_ALL_ACCESS, user.put()) != ERROR_SUCCESS)
        return false;
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine.get()) == ERROR_SUCCESS &&
           RegOverridePredefKey(HKEY_CURRENT_USER, user.get()) == ERROR_SUCCESS;
}

bool KeyExists(HKEY root, const std::string& path) {
    return static_cast<bool>(OpenForReading(root, path));
}

std::optional<RawValue> ReadRaw(HKEY root, const std::string& path, const char* name) {
    qx::UniqueHKey key = OpenForReading(root, path);
    if (!key) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    // With no buffer the first call only reports type and size; the second fetches the bytes. An
    // empty value succeeds with no bytes, which keeps it distinct from a missing one.
    LONG rc = RegQueryValueExA(key.get(), name, nullptr, &value.type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        value.bytes.resize(size);
        rc = RegQueryValueExA(key.get(), name, nullptr, &value.type, value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<std::string> ReadString(HKEY root, const std::string& path, const char* name) {
    auto raw = ReadRaw(root, path, name);
    // Other text types such as REG_EXPAND_SZ also give nullopt, so a value written with the wrong
    // type is not taken for a string.
    if (!raw || raw->type != REG_SZ) return std::nullopt;
    // The stored terminator is part of the bytes: "abc" arrives as 4 and is cut to 3. As all
    // trailing NULs are dropped, use ReadRaw to check how a string was terminated.
    std::string text(raw->bytes.begin(), raw->bytes.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<DWORD> ReadDword(HKEY root, const std::string& path, const char* name) {
    auto raw = ReadRaw(root, path, name);
    // The size is checked as well because the registry accepts a REG_DWORD of another length, and
    // the copy below reads exactly 4 bytes.
    if (!raw || raw->type != REG_DWORD || raw->bytes.size() != sizeof(DWORD)) return std::nullopt;
    DWORD value;
    memcpy(&value, raw->bytes.data(), sizeof value);
    return value;
}

void WriteRaw(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    qx::UniqueHKey key = CreateKey(root, path);
    if (!key) return;
    LONG rc = RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
    if (rc != ERROR_SUCCESS) ADD_FAILURE() << "RegSetValueExA(" << path << ") failed: " << rc;
}

void WriteString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    // The extra byte stores the terminating NUL, so "abc" is written as 4 bytes.
    WriteRaw(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void WriteDword(HKEY root, const std::string& path, const char* name, DWORD value) {
    WriteRaw(root, path, name, REG_DWORD, &value, sizeof value);
}

std::vector<std::string> SubkeyNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    qx::UniqueHKey key = OpenForReading(root, path);
    if (!key) return names;
    char name[1024];
    for (DWORD i = 0;; ++i) {
        // Set again each round, because the call replaces it with the length of the name it found.
        // Left alone, a short name would shrink the room for the next one.
        DWORD size = sizeof name;
        // Any error ends the list, including the normal one for no more items. Positions shift
        // when subkeys change, so collect the names first and delete afterwards.
        if (RegEnumKeyExA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    return names;
}

// A missing key gives -1 and a key without values gives 0. The unnamed default value counts once
// it is set.
int ValueCount(HKEY root, const std::string& path) {
    qx::UniqueHKey key = OpenForReading(root, path);
    if (!key) return -1;
    DWORD values = 0;
    RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    return static_cast<int>(values);
}

std::string GuidText(const GUID& guid) {
    char text[64];
    // Zero padding keeps the text at 38 characters whatever the value: a Data1 of 0x1A prints as
    // 0000001A. PlantedModule::UniqueName cuts by position and relies on this.
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

GUID NewGuid() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) ADD_FAILURE() << "CoCreateGuid failed";
    return guid;
}

}  // namespace qxtest
