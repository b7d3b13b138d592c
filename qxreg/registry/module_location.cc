#include "qxreg/registry/module_location.h"

#include "qxreg/registry/file_redirection.h"
#include "registry/module_location.h"

#include <windows.h>

namespace qxreg {
namespace {

// The folder the system gives for "the system folder" and the one this
// process reads there, when they differ.
std::string SystemFolderWords() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "the system folder";
    const std::string shown(folder, length);
    const std::string read = RedirectedPath(shown + "\\x");
    return "the system folder (" + (read.empty() ? shown : read.substr(0, read.size() - 2)) + ")";
}

ResolvedFile Located(const char* located, std::string how) {
    ResolvedFile resolved{located, std::move(how), std::string()};
    const std::string redirected = RedirectedPath(resolved.path);
    if (!redirected.empty()) {
        resolved.redirectedFrom = resolved.path;
        resolved.path = redirected;
    }
    return resolved;
}

}  // namespace

ResolvedFile LocateModuleFile(const std::string& file, ModuleUse use) {
    char located[MAX_PATH];
    if (use == ModuleUse::kEffectFilter && qx::IsBareModuleName(file.c_str())) {
        const std::string where =
            "beside the host executable (here qxreg.exe), then in " + SystemFolderWords() + ", never elsewhere";
        if (!qx::LocateBySafeSearch(file.c_str(), located))
            return {std::string(), "a bare name, which the effect manager looks for " + where + ": neither holds it",
                    std::string()};
        return Located(located, "a bare name, which the effect manager looks for " + where);
    }
    if (!qx::LocateModuleFile(file.c_str(), located))
        return {std::string(),
                "the library loads nothing for it: it leans on the current drive or folder, or makes too long a path",
                std::string()};
    if (file == located) return Located(located, std::string());
    return Located(located, "a path that is not a full one lies under the host executable's folder, here qxreg.exe's");
}

}  // namespace qxreg
