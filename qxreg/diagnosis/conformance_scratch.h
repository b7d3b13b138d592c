// The registry a conformance check runs in: a scratch key below
// HKEY_CURRENT_USER\SOFTWARE\qxreg check that HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER and HKEY_CLASSES_ROOT of the worker process are
// redirected to, so nothing a module writes reaches the machine's records.
// Removed again when the check ends.
#pragma once

#include "common/unique_handle.h"
#include "qxreg/registry/tree_snapshot.h"

#include <windows.h>

#include <string>

namespace qxreg {

class CheckScratch {
public:
    // Made and redirected to at once; error() says what failed.
    explicit CheckScratch(const std::string& name);
    // Deletes the scratch tree; the tool removes the rest. The redirection
    // stays: the worker that made it serves this one check and then ends.
    ~CheckScratch();
    CheckScratch(const CheckScratch&) = delete;
    CheckScratch& operator=(const CheckScratch&) = delete;

    const std::string& error() const { return error_; }
    // The three hives as they are now, named as the module saw them.
    TreeSnapshot Snapshot() const;

private:
    std::string name_;
    qx::UniqueHKey root_;  // HKEY_CURRENT_USER\SOFTWARE\qxreg check, opened before the redirection
    qx::UniqueHKey machine_, user_, classes_;
    std::string error_;
};

}  // namespace qxreg
