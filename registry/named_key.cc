#include "registry/named_key.h"

#include <winternl.h>

#include <cstring>

// ZwQueryKey of the driver kit; ntdll exports it to user mode as well.
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, PVOID information, ULONG length,
                                     PULONG resultLength);

namespace qx {
namespace {

// The common case in a few requests: the first level opened as itself below
// the root, the rest of the path below it as a plain open reaches it, and
// the key kept when its full name is the first level's and the rest's. A
// link on the way gives the target's name, and the platform's own
// redirections (a 32-bit view) another name too. False when the walk must
// decide: the key is missing (perhaps behind a link), or its name differs.
// The root's own name is never asked: a predefined key has none of its own.
bool OpenByName(HKEY root, const std::vector<std::string>& levels, REGSAM access, bool create, LastLevel last,
                UniqueHKey& out, LONG& rc) {
    UniqueHKey first;
    rc = RegOpenKeyExA(root, levels[0].c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, first.put());
    if (rc == ERROR_FILE_NOT_FOUND) return !create;
    if (rc != ERROR_SUCCESS) return true;
    std::string rest;
    for (std::size_t i = 1; i < levels.size(); ++i) rest += (i > 1 ? "\\" : "") + levels[i];
    // Its last level is followed too, unless a link there is wanted as
    // itself: then its name is the path's only when no level above is a link.
    UniqueHKey key;
    rc = RegOpenKeyExA(first.get(), rest.c_str(), last == LastLevel::kLinkItself ? REG_OPTION_OPEN_LINK : 0,
                       access | KEY_QUERY_VALUE, key.put());
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) return true;
    std::wstring expected = KeyObjectName(first.get());
    if (expected.empty()) return false;
    for (std::size_t i = 1; i < levels.size(); ++i) expected += L"\\" + WidenedName(levels[i]);
    if (!SameKeyName(KeyObjectName(key.get()), expected)) return false;
    out = std::move(key);
    return true;
}

// One level below `parent`, opened or made as itself; `existed` tells which.
LONG OpenLevel(HKEY parent, const std::string& name, REGSAM access, bool create, UniqueHKey& key, bool& existed) {
    existed = true;
    if (!create) return RegOpenKeyExA(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, key.put());
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG rc = RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                              access, nullptr, key.put(), &disposition);
    existed = disposition != REG_CREATED_NEW_KEY;
    return rc;
}

LONG Walk(HKEY root, const char* path, REGSAM access, bool create, UniqueHKey& out, LastLevel last) {
    out.reset();
    const std::vector<std::string> levels = PathLevels(path);
    if (levels.empty())
        return create ? RegCreateKeyExA(root, "", 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out.put(),
                                        nullptr)
                      : RegOpenKeyExA(root, "", 0, access, out.put());

    LONG rc = ERROR_SUCCESS;
    if (levels.size() > 1 && OpenByName(root, levels, access, create, last, out, rc)) return rc;

    // Level by level: each opened or made as itself, below the one before.
    UniqueHKey current;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const bool isLast = i + 1 == levels.size();
        UniqueHKey next;
        bool existed = true;
        rc = OpenLevel(current ? current.get() : root, levels[i],
                            isLast ? access | KEY_QUERY_VALUE : KEY_QUERY_VALUE, create, next, existed);
        if (rc != ERROR_SUCCESS) return rc;
        // A key made just now is none; the last level may be wanted as the link.
        if (existed && !(isLast && last == LastLevel::kLinkItself)) {
            bool link = false;
            rc = IsLinkKey(next.get(), link);
            if (rc != ERROR_SUCCESS) return rc;
            if (link) return kLinkOnPath;
        }
        current = std::move(next);
    }
    out = std::move(current);
    return ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> PathLevels(const char* path) {
    std::vector<std::string> levels;
    std::string level;
    for (const char* p = path ? path : "";; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!level.empty()) levels.push_back(level);
            level.clear();
            if (*p == '\0') break;
        } else {
            level += *p;
        }
    }
    return levels;
}

std::wstring WidenedName(const std::string& text) {
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(chars > 0 ? chars : 0, L'\0');
    if (chars > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
    return wide;
}

std::wstring KeyObjectName(HKEY key) {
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

bool SameKeyName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

LONG IsLinkKey(HKEY key, bool& link) {
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    link = rc == ERROR_SUCCESS && type == REG_LINK;
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG OpenNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key, LastLevel last) {
    return Walk(root, path, access, false, key, last);
}

LONG CreateNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key) {
    return Walk(root, path, access, true, key, LastLevel::kKey);
}

}  // namespace qx
