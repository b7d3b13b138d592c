#include "qxreg/registry/module_location.h"

#include "qxreg/registry/module_path.h"

#include <windows.h>

#include <shlwapi.h>

namespace qxreg {

ResolvedFile LocateModuleFile(const std::string& file, bool frameworkFilter) {
    if (!frameworkFilter) {
        return {ResolveLikeInstantiation(file),
                PathIsFileSpecA(file.c_str())
                    ? "a bare file name is looked for beside the host executable, here qxreg.exe"
                    : ""};
    }
    char found[MAX_PATH];
    char* namePart = nullptr;
    DWORD length = SearchPathA(nullptr, file.c_str(), nullptr, MAX_PATH, found, &namePart);
    if (length == 0 || length >= MAX_PATH)
        return {std::string(), "a framework filter's file goes to the loader unchanged"};
    return {found, "a framework filter's file goes to the loader unchanged, which finds it here"};
}

}  // namespace qxreg
