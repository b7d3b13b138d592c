// doctor's look at one component's module: does its "File" lead to a file,
// does that load, and does it offer what its users look for. Run inside a
// child process, since loading runs the module's code.
#pragma once

#include "qxreg/diagnosis/finding.h"

#include <windows.h>

#include <vector>

namespace qxreg {

// Problems and remedies; the subject is left to the caller.
std::vector<Finding> ProbeComponentModule(const CLSID& classId);

}  // namespace qxreg
