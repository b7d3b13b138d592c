// Registry content that the 8-bit functions cannot make, for tests: keys whose
// wide names hold a NUL or characters of no 8-bit form, symbolic links, and
// chains deeper than the platform nests keys. Everything made is removed
// again by the destructor, through the native calls, before the sandbox's own
// clean-up (whose tree walk would follow the links and recurse on the names).
// Declare the object in the test body, so it goes before TearDown runs.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qxtest {

// The key's full name in the native namespace ("\REGISTRY\..."); empty when
// it cannot be read.
std::wstring NativeKeyName(HKEY key);

class NativeKeys {
public:
    NativeKeys() = default;
    ~NativeKeys();
    NativeKeys(const NativeKeys&) = delete;
    NativeKeys& operator=(const NativeKeys&) = delete;

    // A key named exactly `name` (its length counts, NULs included) below
    // root\path, which is created if needed. False (and a test failure) when
    // the platform refuses.
    bool Key(HKEY root, const std::string& path, const std::wstring& name);
    // A REG_SZ value named exactly `name` (NULs included) on root\path,
    // created if needed; it goes with its key.
    bool Value(HKEY root, const std::string& path, const std::wstring& name, const std::string& text);
    // A symbolic link named `name` below root\path to the existing key
    // targetRoot\targetPath, by its native name: predefined keys are
    // redirected in tests, link targets are not.
    bool Link(HKEY root, const std::string& path, const std::string& name, HKEY targetRoot,
              const std::string& targetPath);
    // The same to a target given by its native name, which may itself be a
    // link (the other form names the key a link leads to).
    bool Link(HKEY root, const std::string& path, const std::string& name, const std::wstring& nativeTarget);
    // Points the existing link root\path\name at targetRoot\targetPath.
    bool Retarget(HKEY root, const std::string& path, const std::string& name, HKEY targetRoot,
                  const std::string& targetPath);
    // A chain of `depth` keys named "d" below root\path, by handle (8-bit
    // paths that long are refused); the deepest holds the value "bottom".
    // Removed again level by level, deepest first (the sandbox's own tree
    // walk would recurse as deep).
    bool Chain(HKEY root, const std::string& path, int depth);

private:
    // Handles with delete access to what was made, in the order made; links
    // and odd names are deleted through them, deepest last made first.
    std::vector<qx::UniqueHKey> made_;
};

}  // namespace qxtest
