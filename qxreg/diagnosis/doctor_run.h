// doctor's whole run: every check over the component registry, each finding
// handed on as soon as it is found. Modules are loaded, and with `create`
// every effect's filter made, in worker processes (see worker_client.h).
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/output/progress.h"

#include <windows.h>

#include <cstddef>
#include <functional>

namespace qxreg {

struct DoctorOptions {
    DWORD timeoutSeconds = 10;
    bool create = false;  // also make every effect's filter, as "effects --create" does
};

struct DoctorSummary {
    bool registryExists = false;  // false: nothing was checked
    std::size_t components = 0;   // under HKEY_LOCAL_MACHINE
    std::size_t categories = 0;
    std::size_t findings = 0;
    std::size_t effectsTried = 0;  // with `create`
    std::size_t effectsMade = 0;
};

// Each finding is reported in UTF-8.
DoctorSummary RunDoctorChecks(const DoctorOptions& options, Progress& progress,
                              const std::function<void(const Finding&)>& report);

}  // namespace qxreg
