#include "registry/registry_workers.h"

#include "common/unique_handle.h"
#include "registry/named_key.h"

#include <cstring>
#include <string>
#include <vector>

namespace qx {
namespace {

LONG OpenKey(HKEY root, const char* subkey, REGSAM access, UniqueHKey& key) {
    return RegOpenKeyExA(root, subkey, 0, access, key.put());
}

LONG CreateKey(HKEY root, const char* subkey, KeyReach reach, UniqueHKey& key) {
    if (reach == KeyReach::kNamed) return CreateNamedKey(root, subkey, KEY_WRITE, key);
    return RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(), nullptr);
}

}  // namespace

// Not a full inverse of ValueTypeOf: REG_EXPAND_SZ maps to QXVALUETYPE_OTHER, which comes back
// here as REG_NONE.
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
    // With no buffer the capacity is ignored, and the query succeeds with just the stored size.
    DWORD size = buffer ? capacity : 0;
    rc = RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc == ERROR_MORE_DATA) {
        // The extra byte leaves room for a terminator the stored text may lack. It also makes the
        // answer for an empty value 1, so a caller can tell it from a size that was never set.
        if (needed) *needed = size + 1;
        return rc;
    }
    if (rc != ERROR_SUCCESS) return rc;
    // Returns before the type check, so a size query succeeds for a value of any type.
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
    // A null buffer would turn the read below into a size query, whose success says nothing about
    // a text.
    if (!buffer || capacity == 0) return ERROR_INVALID_PARAMETER;
    LONG rc = ReadRegistryStringValue(root, subkey, name, buffer, capacity, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The read succeeds without a terminator when unterminated text fills the buffer, such as
    // "xyz" stored as 3 bytes and read with capacity 3. That case is reported as too small.
    if (!std::memchr(buffer, '\0', capacity)) return ERROR_MORE_DATA;
    return ERROR_SUCCESS;
}

LONG WriteRegistryStringValue(HKEY root, const char* subkey, const char* name, const char* text, KeyReach reach) {
    if (!text) return ERROR_INVALID_PARAMETER;
    const std::size_t length = std::strlen(text) + 1;
    // The size is a DWORD: an x64 caller's longer text would be stored cut short.
    const DWORD size = static_cast<DWORD>(length);
    if (size != length) return ERROR_INVALID_PARAMETER;
    UniqueHKey key;
    LONG rc = CreateKey(root, subkey, reach, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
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
        // The exact stored count, without the extra byte that the string read adds.
        if (size) *size = stored;
        return rc;
    }
    if (rc != ERROR_SUCCESS) return rc;
    if (size) *size = stored;
    // A size query leaves `type` untouched, even though the platform reported one.
    if (data && type) *type = ValueTypeOf(registryType);
    return ERROR_SUCCESS;
}

LONG WriteRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE type, const void* data,
                        DWORD size, KeyReach reach) {
    UniqueHKey key;
    LONG rc = CreateKey(root, subkey, reach, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExA(key.get(), name, 0, RegistryTypeOf(type), static_cast<const BYTE*>(data), size);
}

LONG CreateRegistryKey(HKEY root, const char* subkey, KeyReach reach) {
    UniqueHKey key;
    return CreateKey(root, subkey, reach, key);
}

LONG DeleteRegistryValue(HKEY root, const char* subkey, const char* name, KeyReach reach) {
    UniqueHKey key;
    LONG rc = reach == KeyReach::kNamed ? OpenNamedKey(root, subkey, KEY_ALL_ACCESS, key)
                                        : OpenKey(root, subkey, KEY_ALL_ACCESS, key);
    if (rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueA(key.get(), name);
}

}  // namespace qx
