// doctor's look at one component's module: does its "File" lead to a file,
// does that load, and does it offer what its users look for. Run inside a
// child process, since loading runs the module's code.
#pragma once

#include "qxreg/finding.h"

#include <windows.h>

#include <vector>

namespace qxreg {

// {C4BE065D-CD80-4D8B-82D9-913EA8544B54}: the library's own record. It
// registers itself but serves no class, so it needs no DllGetClassObject.
extern const CLSID kEffectManagerModuleClassId;

// Problems and remedies; the subject is left to the caller.
std::vector<Finding> ProbeComponentModule(const CLSID& classId);

}  // namespace qxreg
