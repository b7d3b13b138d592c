// Test fixture that redirects HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of
// this process to fresh scratch keys, so no test touches the prefix's real
// hives and tests can run in parallel.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"
#include "testing/scratch/scratch_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qxtest {

class RegistrySandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The real keys that stand in for the two hives (for raw inspection).
    HKEY machineScratch() const { return scratch_ ? scratch_->machine() : nullptr; }
    HKEY userScratch() const { return scratch_ ? scratch_->user() : nullptr; }
    // Where the stand-ins are below the real HKEY_CURRENT_USER, for another
    // process to reach them (JoinSandbox).
    std::string machineScratchPath() const { return scratch_ ? scratch_->machinePath() : std::string(); }
    std::string userScratchPath() const { return scratch_ ? scratch_->userPath() : std::string(); }

private:
    std::optional<ScratchRegistry> scratch_;
};

// In a second process: redirects its HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
// to the scratch keys of another process's sandbox (its machineScratchPath()
// and userScratchPath()), for the rest of the process's life. False when
// they cannot be opened.
bool JoinSandbox(const std::string& machinePath, const std::string& userPath);

// Raw registry helpers for arranging and checking state, independent of the
// code under test.
bool KeyExists(HKEY root, const std::string& path);
std::optional<std::string> ReadString(HKEY root, const std::string& path, const char* name);
std::optional<DWORD> ReadDword(HKEY root, const std::string& path, const char* name);
// Type and bytes of a value; nullopt when it is missing.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};
std::optional<RawValue> ReadRaw(HKEY root, const std::string& path, const char* name);
void WriteRaw(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size);
void WriteString(HKEY root, const std::string& path, const char* name, const std::string& text);
void WriteDword(HKEY root, const std::string& path, const char* name, DWORD value);
std::vector<std::string> SubkeyNames(HKEY root, const std::string& path);
int ValueCount(HKEY root, const std::string& path);

// "{XXXXXXXX-...}" in upper case, as key names hold it.
std::string GuidText(const GUID& guid);
GUID NewGuid();

}  // namespace qxtest
