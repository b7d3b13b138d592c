// Test hook, not for users: when the environment variable QXREG_SANDBOX names
// a key under HKEY_CURRENT_USER, the tool sees that key's subkeys "HKLM" and
// "HKCU" as HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER (RegOverridePredefKey),
// the library's registry calls included, and its subkey "HKU", where there is
// one, as HKEY_USERS. Tests run the tool as a child
// process, which their own override does not reach; children that the tool
// starts inherit the variable and redirect themselves the same way. COM
// activation is not redirected: the platform reads its real class registry.
#pragma once

#include <string>

namespace qxreg {

constexpr const char kSandboxVariable[] = "QXREG_SANDBOX";

// True when the variable is unset or applied; false with a message when it
// names keys that do not exist.
bool ApplySandboxFromEnvironment(std::string& error);

}  // namespace qxreg
