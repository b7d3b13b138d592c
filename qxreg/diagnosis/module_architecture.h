// Which architecture a module file is built for, from the machine its PE
// header names: a process loads only DLLs of its own, so a module serves the
// hosts of one registry view only. Read from the file as it lies on disk.
#pragma once

#include "qxreg/registry/registry_view.h"

#include <windows.h>

#include <optional>
#include <string>

namespace qxreg {

struct ModuleArchitecture {
    bool read = false;  // false: the file cannot be read or is no PE image (error says which)
    WORD machine = 0;   // IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64, ...
    std::string error;

    // The view whose hosts load it; nothing for a file of another machine
    // (or none read).
    std::optional<RegistryView> view() const;
    // Whether this process could load it: read, and of this build's machine.
    bool OfOwnView() const { return view() == kOwnView; }
    // "a 32-bit DLL", "a 64-bit DLL", "a DLL for machine 0xAA64".
    std::string Words() const;
};

// Read once per path and process: a file replaced during a run keeps the
// answer of its first read.
ModuleArchitecture ReadModuleArchitecture(const std::string& path);

}  // namespace qxreg
