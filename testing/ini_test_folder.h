// Test fixture for the INI functions: a scratch folder of its own per test
// (tests run in parallel), removed with its files afterwards, and the
// registry sandbox around it.
#pragma once

#include "testing/registry_sandbox.h"

#include <string>

namespace qxtest {

class IniTestFolder : public RegistrySandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder's settings.ini (not created until written).
    const char* File() const { return file_.c_str(); }
    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
    // The bytes of settings.ini, empty when it does not exist.
    std::string Contents() const;
    // Replaces settings.ini with `text`, written directly.
    void WriteContents(const std::string& text) const;
    static bool Exists(const std::string& path);
    bool FolderIsEmpty() const;

private:
    std::string folder_;
    std::string file_;
};

}  // namespace qxtest
