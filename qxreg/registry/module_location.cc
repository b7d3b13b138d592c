#include "qxreg/registry/module_location.h"

#include "registry/module_location.h"

namespace qxreg {

ResolvedFile LocateModuleFile(const std::string& file) {
    char located[MAX_PATH];
    if (!qx::LocateModuleFile(file.c_str(), located))
        return {std::string(),
                "the library loads nothing for it: it leans on the current drive or folder, or makes too long a path"};
    if (file == located) return {located, ""};
    return {located, "a path that is not a full one lies under the host executable's folder, here qxreg.exe's"};
}

}  // namespace qxreg
