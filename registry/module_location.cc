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

bool LocateModuleFile(const char* file, char (&path)[MAX_PATH]) {
    if (!file || !*file) return false;
    const bool drive = IsDriveLetter(file[0]) && file[1] == ':';
    if ((drive && IsSeparator(file[2])) || (IsSeparator(file[0]) && IsSeparator(file[1]))) {
        if (std::strlen(file) >= MAX_PATH) return false;
        lstrcpynA(path, file, MAX_PATH);
        return true;
    }
    if (drive || IsSeparator(file[0])) return false;

    char folder[MAX_PATH];
    if (!HostFolder(folder)) return false;
    // A joined path that does not fit is refused: cut, it would name another file.
    const size_t folderLength = std::strlen(folder);
    if (folderLength + std::strlen(file) >= MAX_PATH) return false;
    char joined[MAX_PATH];
    std::memcpy(joined, folder, folderLength);
    std::memcpy(joined + folderLength, file, std::strlen(file) + 1);
    // The platform's own reading of "." and ".." segments, as the loader reads them.
    const DWORD length = GetFullPathNameA(joined, MAX_PATH, path, nullptr);
    return length > 0 && length < MAX_PATH;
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

}  // namespace qx
