// Where a component's "File" value leads: the rule the library applies to
// it (the library's own source), in code and in words for the tool's output.
// The library reads "File" in two ways, by who loads the module.
#pragma once

#include <string>

namespace qxreg {

enum class ModuleUse {
    // The effect manager loads a framework filter's module: a bare name
    // ("fx.dll") by the loader's safe search, beside the host executable and
    // then in the system folder, where filter packs install.
    kEffectFilter,
    // QXCreateInstance loads the module of a component it instantiates: a
    // relative "File", bare or not, lies under the host executable's folder.
    kInstantiation,
};

// How a component's "File" value leads to a module file.
struct ResolvedFile {
    // The file this process's loader reads; empty when the library loads
    // nothing for the value.
    std::string path;
    // The rule applied, in words; empty when the path is used as it is.
    std::string how;
    // The path before the system redirected it (a 32-bit process on 64-bit
    // Windows reads C:\Windows\System32 as C:\Windows\SysWOW64); empty when
    // it stands as it is.
    std::string redirectedFrom;
};

// Where the library loads a component's module from for `use`, with qxreg.exe
// as the host; never through the current folder or PATH.
ResolvedFile LocateModuleFile(const std::string& file, ModuleUse use);

// The use a component's module is checked for: a framework filter's (it has
// a "Class Name" the effect manager reads) is the effect manager's.
inline ModuleUse UseOf(bool frameworkFilter) {
    return frameworkFilter ? ModuleUse::kEffectFilter : ModuleUse::kInstantiation;
}

}  // namespace qxreg
