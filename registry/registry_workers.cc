#include "registry/registry_workers.h"

#include "common/unique_handle.h"

#include <winternl.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

// ZwQueryKey of the driver kit; ntdll exports it to user mode as well.
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, PVOID information, ULONG length,
                                     PULONG resultLength);

namespace qx {
namespace {

LONG OpenKey(HKEY root, const char* subkey, REGSAM access, UniqueHKey& key) {
    return RegOpenKeyExA(root, subkey, 0, access, key.put());
}

LONG CreateKey(HKEY root, const char* subkey, UniqueHKey& key) {
    return RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(), nullptr);
}

// The key's full name in the object namespace; empty when the handle is a
// predefined key's own, which has no name of its own.
std::wstring KeyName(HKEY key) {
    const int kKeyNameInformation = 3;
    std::vector<BYTE> information(512);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG length = 0;
        NTSTATUS status = NtQueryKey(key, kKeyNameInformation, information.data(),
                                     static_cast<ULONG>(information.size()), &length);
        if (NT_SUCCESS(status)) {
            ULONG bytes = 0;
            std::memcpy(&bytes, information.data(), sizeof bytes);
            return std::wstring(reinterpret_cast<const wchar_t*>(information.data() + sizeof bytes),
                                bytes / sizeof(wchar_t));
        }
        if (length <= information.size()) break;
        information.resize(length);
    }
    return std::wstring();
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

// Whether the destination lies strictly below the source: such a copy would
// copy what it has just created, without end. A source that is a predefined
// key itself has no name to compare: then only a destination below the same
// root is known to lie below it.
bool LiesBelowSource(HKEY source, HKEY destination, HKEY sourceRoot, HKEY destinationRoot,
                     const char* sourceSubkey, const char* destinationSubkey) {
    const std::wstring sourceName = KeyName(source);
    if (sourceName.empty())
        return sourceRoot == destinationRoot && (!sourceSubkey || !*sourceSubkey) && destinationSubkey &&
               *destinationSubkey;
    const std::wstring destinationName = KeyName(destination);
    return destinationName.size() > sourceName.size() && destinationName[sourceName.size()] == L'\\' &&
           EqualIgnoringCase(destinationName.substr(0, sourceName.size()), sourceName);
}

LONG CopyTree(HKEY source, HKEY destination);

}  // namespace

DWORD RegistryTypeOf(QXVALUETYPE type) {
    switch (type) {
    case QXVALUETYPE_BINARY: return REG_BINARY;
    case QXVALUETYPE_DWORD: return REG_DWORD;
    case QXVALUETYPE_STRING: return REG_SZ;
    default: return REG_NONE;
    }
}

QXVALUETYPE ValueTypeOf(DWORD registryType) {
    switch (registryType) {
    case REG_BINARY: return QXVALUETYPE_BINARY;
    case REG_DWORD: return QXVALUETYPE_DWORD;
    case REG_SZ: return QXVALUETYPE_STRING;
    default: return QXVALUETYPE_OTHER;
    }
}

LONG ReadRegistryStringValue(HKEY root, const char* subkey, const char* name, char* buffer, DWORD capacity,
                             DWORD* needed) {
    UniqueHKey key;
    LONG rc = OpenKey(root, subkey, KEY_READ, key);
    if (rc != ERROR_SUCCESS) return rc;

    DWORD type = REG_NONE;
    DWORD size = buffer ? capacity : 0;
    rc = RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc == ERROR_MORE_DATA) {
        if (needed) *needed = size + 1;
        return rc;
    }
    if (rc != ERROR_SUCCESS) return rc;
    if (!buffer) {
        if (needed) *needed = size + 1;
        return ERROR_SUCCESS;
    }
    if (type != REG_SZ) return ERROR_BADDB;
    // A text stored without its terminator gets one when there is room.
    if (size < capacity && (size == 0 || buffer[size - 1] != '\0')) buffer[size] = '\0';
    return ERROR_SUCCESS;
}

LONG ReadRegistryText(HKEY root, const char* subkey, const char* name, char* buffer, DWORD capacity) {
    if (!buffer || capacity == 0) return ERROR_INVALID_PARAMETER;
    LONG rc = ReadRegistryStringValue(root, subkey, name, buffer, capacity, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (!std::memchr(buffer, '\0', capacity)) return ERROR_MORE_DATA;
    return ERROR_SUCCESS;
}

LONG WriteRegistryStringValue(HKEY root, const char* subkey, const char* name, const char* text) {
    if (!text) return ERROR_INVALID_PARAMETER;
    UniqueHKey key;
    LONG rc = CreateKey(root, subkey, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

LONG ReadRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE* type, void* data, DWORD capacity,
                       DWORD* size) {
    UniqueHKey key;
    LONG rc = OpenKey(root, subkey, KEY_READ, key);
    if (rc != ERROR_SUCCESS) return rc;

    DWORD registryType = REG_NONE;
    DWORD stored = data ? capacity : 0;
    rc = RegQueryValueExA(key.get(), name, nullptr, &registryType, static_cast<BYTE*>(data), &stored);
    if (rc == ERROR_MORE_DATA) {
        if (size) *size = stored;
        return rc;
    }
    if (rc != ERROR_SUCCESS) return rc;
    if (size) *size = stored;
    if (data && type) *type = ValueTypeOf(registryType);
    return ERROR_SUCCESS;
}

LONG WriteRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE type, const void* data,
                        DWORD size) {
    UniqueHKey key;
    LONG rc = CreateKey(root, subkey, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExA(key.get(), name, 0, RegistryTypeOf(type), static_cast<const BYTE*>(data), size);
}

LONG CreateRegistryKey(HKEY root, const char* subkey) {
    UniqueHKey key;
    return CreateKey(root, subkey, key);
}

LONG DeleteRegistryValue(HKEY root, const char* subkey, const char* name) {
    UniqueHKey key;
    LONG rc = OpenKey(root, subkey, KEY_ALL_ACCESS, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueA(key.get(), name);
}

LONG DeleteRegistryKeyTree(HKEY root, const char* subkey) {
    if (!subkey || !*subkey) return ERROR_BADKEY;
    {
        UniqueHKey key;
        LONG rc = OpenKey(root, subkey, KEY_ALL_ACCESS, key);
        if (rc != ERROR_SUCCESS) return rc;
        char name[1024];
        for (;;) {
            DWORD length = sizeof name;
            rc = RegEnumKeyExA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) return rc;
            rc = DeleteRegistryKeyTree(key.get(), name);
            if (rc != ERROR_SUCCESS) return rc;
        }
    }
    return RegDeleteKeyA(root, subkey);
}

LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                         const char* destinationSubkey) {
    UniqueHKey destination;
    LONG rc = CreateKey(destinationRoot, destinationSubkey, destination);
    if (rc != ERROR_SUCCESS) return rc;
    UniqueHKey source;
    rc = OpenKey(sourceRoot, sourceSubkey, KEY_READ, source);
    if (rc != ERROR_SUCCESS) return rc;
    if (LiesBelowSource(source.get(), destination.get(), sourceRoot, destinationRoot, sourceSubkey,
                        destinationSubkey))
        return ERROR_INVALID_PARAMETER;
    return CopyTree(source.get(), destination.get());
}

namespace {

LONG CopySubtree(HKEY sourceParent, HKEY destinationParent, const char* name) {
    UniqueHKey destination;
    LONG rc = CreateKey(destinationParent, name, destination);
    if (rc != ERROR_SUCCESS) return rc;
    UniqueHKey source;
    rc = OpenKey(sourceParent, name, KEY_READ, source);
    if (rc != ERROR_SUCCESS) return rc;
    return CopyTree(source.get(), destination.get());
}

// Subkeys before values; stops at the first failure.
LONG CopyTree(HKEY source, HKEY destination) {
    DWORD longestSubkey = 0, longestValueName = 0, largestData = 0;
    LONG rc = RegQueryInfoKeyA(source, nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr,
                               &longestValueName, &largestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;

    // Only the end of the list ends an enumeration: any other failure would
    // leave part of the tree uncopied behind a success.
    std::vector<char> subkeyName(longestSubkey + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(subkeyName.size());
        rc = RegEnumKeyExA(source, index, subkeyName.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        rc = CopySubtree(source, destination, subkeyName.data());
        if (rc != ERROR_SUCCESS) return rc;
    }

    std::vector<char> valueName(longestValueName + 1);
    std::vector<BYTE> data(largestData + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataSize = largestData;
        rc = RegEnumValueA(source, index, valueName.data(), &nameLength, nullptr, nullptr, data.data(), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        // The type is read again by name, as the copy has always done.
        DWORD type = REG_NONE;
        rc = RegQueryValueExA(source, valueName.data(), nullptr, &type, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegSetValueExA(destination, valueName.data(), 0, type, data.data(), dataSize);
        if (rc != ERROR_SUCCESS) return rc;
    }
}

}  // namespace

}  // namespace qx
