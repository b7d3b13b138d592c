/*
 * Redirects the predefined registry keys of this process to subkeys of a sandbox key named by an
 * environment variable. It has to run before other registry use, since handles opened earlier
 * still refer to the real keys.
 */
#include "qxreg/sandbox_hook.h"

#include "common/unique_handle.h"

#include <windows.h>

#include <vector>

namespace qxreg {
namespace {

// Held for the life of the process: the overrides refer to them.
qx::UniqueHKey gMachine;
qx::UniqueHKey gUser;
qx::UniqueHKey gUsers;

}  // namespace

bool ApplySandboxFromEnvironment(std::string& error) {
    // Asked without a buffer, the function gives the size with the terminator, or 0 for an unset
    // variable.
    DWORD size = GetEnvironmentVariableA(kSandboxVariable, nullptr, 0);
    if (size == 0) return true;
    std::vector<char> value(size);
    GetEnvironmentVariableA(kSandboxVariable, value.data(), size);
    const std::string base(value.data());

    // All are opened before any override, since each open goes through
    // HKEY_CURRENT_USER.
    const std::string machinePath = base + "\\HKLM", userPath = base + "\\HKCU", usersPath = base + "\\HKU";
    // This subkey is optional: where it cannot be opened, HKEY_USERS stays as it is.
    const bool users =
        RegOpenKeyExA(HKEY_CURRENT_USER, usersPath.c_str(), 0, KEY_ALL_ACCESS, gUsers.put()) == ERROR_SUCCESS;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, machinePath.c_str(), 0, KEY_ALL_ACCESS, gMachine.put()) != ERROR_SUCCESS ||
        RegOpenKeyExA(HKEY_CURRENT_USER, userPath.c_str(), 0, KEY_ALL_ACCESS, gUser.put()) != ERROR_SUCCESS) {
        error = std::string(kSandboxVariable) + " names HKEY_CURRENT_USER\\" + base +
                ", which lacks the subkeys HKLM and HKCU";
        return false;
    }
    // Overrides made before a failing one remain, so after false the registry may be partly
    // redirected.
    if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, gMachine.get()) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, gUser.get()) != ERROR_SUCCESS ||
        (users && RegOverridePredefKey(HKEY_USERS, gUsers.get()) != ERROR_SUCCESS)) {
        error = std::string("cannot redirect the registry to ") + kSandboxVariable;
        return false;
    }
    return true;
}

}  // namespace qxreg
