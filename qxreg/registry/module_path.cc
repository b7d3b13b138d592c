#include "qxreg/registry/module_path.h"

#include <shlwapi.h>

namespace qxreg {

std::string ModuleFileName(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(path, length);
}

std::string HostFolder() {
    std::string path = ModuleFileName(nullptr);
    if (path.empty()) return {};
    char folder[MAX_PATH];
    lstrcpynA(folder, path.c_str(), MAX_PATH);
    PathRemoveFileSpecA(folder);
    return folder;
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace qxreg
