#include "qxreg/registry/module_path.h"

#include "registry/module_location.h"

namespace qxreg {

std::string ModuleFileName(HMODULE module) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(path, length);
}

std::string HostFolder() {
    const std::string path = ModuleFileName(nullptr);
    const std::size_t name = qx::FileNameOf(path.c_str()) - path.c_str();
    // The folder without its final separator, as a root keeps its own ("C:\").
    if (name == 0) return {};
    std::size_t end = name - 1;
    if (end == 0 || path[end - 1] == ':') ++end;
    return path.substr(0, end);
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace qxreg
