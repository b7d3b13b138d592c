#include "registry/module_location.h"

#include <cstring>

namespace qx {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The host executable's folder with its final separator, or false when its
// path cannot be had whole.
bool HostFolder(char (&folder)[MAX_PATH]) {
    DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* name = const_cast<char*>(FileNameOf(folder));
    if (name == folder) return false;
    *name = '\0';
    return true;
}

// The system folder with its final separator, or false when it cannot be had whole.
bool SystemFolder(char (&folder)[MAX_PATH]) {
    UINT length = GetSystemDirectoryA(folder, MAX_PATH - 1);
    if (length == 0 || length >= MAX_PATH - 1) return false;
    if (!IsSeparator(folder[length - 1])) std::memcpy(folder + length, "\\", 2);
    return true;
}

// `folder` (ending in a separator) and `file` as one path, unchanged: a join
// that does not fit is refused, since cut it would name another file.
bool Join(const char* folder, const char* file, char (&path)[MAX_PATH]) {
    const size_t folderLength = std::strlen(folder);
    const size_t fileLength = std::strlen(file);
    if (folderLength + fileLength >= MAX_PATH) return false;
    std::memcpy(path, folder, folderLength);
    std::memcpy(path + folderLength, file, fileLength + 1);
    return true;
}

bool IsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        // A separator's byte may be the second one of a double-byte character.
        if (IsDBCSLeadByte(static_cast<BYTE>(*c))) {
            if (!c[1]) break;
            ++c;
            continue;
        }
        if ((*c == '\\' || *c == '/' || *c == ':') && c[1] && c[1] != '\\' && c[1] != '/') name = c + 1;
    }
    return name;
}

bool IsBareModuleName(const char* file) {
    if (!file || !*file) return false;
    for (const char* c = file; *c; ++c) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*c))) {
            if (!c[1]) break;
            ++c;
            continue;
        }
        if (IsSeparator(*c) || *c == ':') return false;
    }
    return true;
}

bool LocateModuleFile(const char* file, char (&path)[MAX_PATH]) {
    if (!file || !*file) return false;
    const bool drive = IsDriveLetter(file[0]) && file[1] == ':';
    if ((drive && IsSeparator(file[2])) || (IsSeparator(file[0]) && IsSeparator(file[1]))) {
        if (std::strlen(file) >= MAX_PATH) return false;
        lstrcpynA(path, file, MAX_PATH);
        return true;
    }
    if (drive || IsSeparator(file[0])) return false;

    // "." and ".." segments are left to the loader, which reads them as it
    // reads the rest of the name.
    char folder[MAX_PATH];
    return HostFolder(folder) && Join(folder, file, path);
}

HMODULE LoadModuleFile(const char* fullPath) {
    HMODULE module =
        LoadLibraryExA(fullPath, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // A system that predates these flags refuses them; there the imports
    // are looked for beside the module first, then in the usual places.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

bool LocateBySafeSearch(const char* bareName, char (&path)[MAX_PATH]) {
    if (!IsBareModuleName(bareName)) return false;
    char folder[MAX_PATH];
    if (HostFolder(folder) && Join(folder, bareName, path) && IsFile(path)) return true;
    return SystemFolder(folder) && Join(folder, bareName, path) && IsFile(path);
}

HMODULE LoadModuleBySafeSearch(const char* bareName) {
    if (!IsBareModuleName(bareName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE module = LoadLibraryExA(bareName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;

    // A system that predates the flag: the same two folders, in the same
    // order, each by full path; the next is tried only when the module is
    // not in the one before.
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (HostFolder(folder) && Join(folder, bareName, path)) {
        module = LoadModuleFile(path);
        if (module || GetLastError() != ERROR_MOD_NOT_FOUND) return module;
    }
    if (SystemFolder(folder) && Join(folder, bareName, path)) return LoadModuleFile(path);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

}  // namespace qx
