// Keeps the benchmark off the machine's registry: HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER of this process are redirected to scratch keys for the
// object's lifetime. COM and the device enumerator read the real
// HKLM\Software\Classes whatever is redirected, so keys needed there are made
// through a handle opened before the redirection, and journalled: a run that
// dies leaves a list that the next run uses to remove them.
#pragma once

#include "common/unique_handle.h"

#include <string>

namespace bench {

class RegistryIsolation {
public:
    RegistryIsolation();
    ~RegistryIsolation();

    RegistryIsolation(const RegistryIsolation&) = delete;
    RegistryIsolation& operator=(const RegistryIsolation&) = delete;

    // False when the scratch keys or the redirection could not be made.
    bool ok() const { return ok_; }

    // Two scratch keys that stand in for HKLM and HKCU.
    struct Hives {
        qx::UniqueHKey machine;
        qx::UniqueHKey user;
        // The stand-in for HKLM below the real HKEY_CURRENT_USER, for another
        // process to reach it.
        std::string machine_path;
    };
    // New, empty hives below the run's key (removed with it at the end).
    bool MakeHives(Hives& hives);
    // Redirects HKLM and HKCU to `hives`.
    bool Use(const Hives& hives);
    // New hives in use, so a case starts from nothing whatever the cases
    // before it left.
    bool Renew();

    // Creates (or opens) `path` below the real HKLM\Software\Classes with
    // KEY_ALL_ACCESS; the topmost key of `path` is journalled for removal.
    LONG CreateRealClassesKey(const std::string& path, qx::UniqueHKey& key);
    // Removes a tree made by CreateRealClassesKey and its journal entry.
    LONG DeleteRealClassesTree(const std::string& path);

private:
    void RemoveLeftoversOfEndedRuns();

    bool ok_ = false;
    std::string run_path_;       // below the real HKCU\Software\QXBench
    qx::UniqueHKey bench_root_;  // the real HKCU\Software\QXBench
    qx::UniqueHKey run_key_;     // holds the journal as value names
    qx::UniqueHKey real_classes_;
    int generation_ = 0;
    Hives current_;
};

}  // namespace bench
