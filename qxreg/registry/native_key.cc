#include "qxreg/registry/native_key.h"

#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <vector>

// Of the driver kit; ntdll exports them to user mode as well.
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, PVOID information, ULONG length,
                                     PULONG resultLength);
extern "C" NTSTATUS NTAPI NtOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
extern "C" NTSTATUS NTAPI NtEnumerateKey(HANDLE key, ULONG index, int informationClass, PVOID information,
                                         ULONG length, PULONG resultLength);

namespace qxreg {
namespace {

constexpr int kKeyNodeInformation = 1;
constexpr int kKeyNameInformation = 3;
constexpr int kKeyCachedInformation = 4;

// The driver kit's KEY_NODE_INFORMATION and KEY_CACHED_INFORMATION, up to
// what is read of them.
struct KeyNode {
    LARGE_INTEGER lastWriteTime;
    ULONG titleIndex;
    ULONG classOffset;
    ULONG classLength;
    ULONG nameLength;  // bytes
    // the name follows
};
struct KeyCached {
    LARGE_INTEGER lastWriteTime;
    ULONG titleIndex;
    ULONG subKeys;
    ULONG maxNameLength;
    ULONG values;
    ULONG maxValueNameLength;
    ULONG maxValueDataLength;
    ULONG nameLength;
};
constexpr ULONG kOpenLink = 0x100;  // OBJ_OPENLINK

bool IsPredefined(HKEY key) {
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(key);
    return value >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) &&
           value <= reinterpret_cast<ULONG_PTR>(HKEY_CURRENT_USER_LOCAL_SETTINGS);
}

}  // namespace

std::wstring KernelKeyName(HKEY key) {
    if (IsPredefined(key)) return std::wstring();
    std::vector<BYTE> information(512);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG length = 0;
        const NTSTATUS status = NtQueryKey(key, kKeyNameInformation, information.data(),
                                           static_cast<ULONG>(information.size()), &length);
        if (NT_SUCCESS(status)) {
            ULONG bytes = 0;
            std::memcpy(&bytes, information.data(), sizeof bytes);
            if (bytes > information.size() - sizeof bytes) return std::wstring();
            return std::wstring(reinterpret_cast<const wchar_t*>(information.data() + sizeof bytes),
                                bytes / sizeof(wchar_t));
        }
        if (length <= information.size()) break;
        information.resize(length);
    }
    return std::wstring();
}

LONG OpenSubkeyAsItself(HKEY parent, const std::wstring& name, qx::UniqueHKey& key) {
    if (IsPredefined(parent)) {
        // The 8-bit and wide functions read a name up to its first NUL.
        if (std::wmemchr(name.data(), L'\0', name.size())) return ERROR_INVALID_NAME;
        return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, key.put());
    }
    return OpenExactSubkey(parent, name, KEY_READ, key);
}

LONG OpenExactSubkey(HKEY parent, const std::wstring& name, ACCESS_MASK access, qx::UniqueHKey& key) {
    if (name.size() * sizeof(wchar_t) > 0xFFFE) return ERROR_INVALID_NAME;
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(name.data());
    counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE | kOpenLink, parent, nullptr);
    HANDLE opened = nullptr;
    const NTSTATUS status = NtOpenKey(&opened, access, &attributes);
    if (!NT_SUCCESS(status)) return static_cast<LONG>(RtlNtStatusToDosError(status));
    key.reset(static_cast<HKEY>(opened));
    return ERROR_SUCCESS;
}

LONG ReadSubkey(HKEY key, unsigned long index, SubkeyInfo& info) {
    // A name has at most 255 characters; the room to spare tells a longer one.
    alignas(8) BYTE node[sizeof(KeyNode) + 1024 * sizeof(wchar_t)];
    ULONG length = 0;
    NTSTATUS status = NtEnumerateKey(key, index, kKeyNodeInformation, node, sizeof node, &length);
    if (status == static_cast<NTSTATUS>(0x8000001A)) return ERROR_NO_MORE_ITEMS;  // STATUS_NO_MORE_ENTRIES
    if (!NT_SUCCESS(status)) return static_cast<LONG>(RtlNtStatusToDosError(status));
    KeyNode header;
    std::memcpy(&header, node, sizeof header);
    if (header.nameLength > sizeof node - sizeof header) return ERROR_MORE_DATA;
    info.name.assign(reinterpret_cast<const wchar_t*>(node + sizeof header), header.nameLength / sizeof(wchar_t));
    info.written = static_cast<unsigned long long>(header.lastWriteTime.QuadPart);
    // The counts come in a reply of their own; one that fails counts as
    // having subkeys, so the walk looks.
    KeyCached cached = {};
    info.subkeys = NT_SUCCESS(NtEnumerateKey(key, index, kKeyCachedInformation, &cached, sizeof cached, &length))
                       ? cached.subKeys
                       : 1;
    return ERROR_SUCCESS;
}

}  // namespace qxreg
