// A registry of a run's own, for the tests, the tool's tests and the
// benchmark: a key HKEY_CURRENT_USER\Software\QXScratch\<UTC time>-<process
// id>-<GUID> whose subkeys stand in for HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER. The name says when and by whom it was made, so a run
// that was killed is recognised later and its key swept by the next one.
//
// COM reads the real HKLM\Software\Classes whatever is redirected, so keys
// needed there are made through a handle opened before any redirection and
// journalled in the run's key: they go with the run, or with its leftover.
#pragma once

#include "common/unique_handle.h"

#include <string>

namespace qxtest {

class ScratchRegistry {
public:
    // Below the real HKEY_CURRENT_USER; one key per run below it.
    static constexpr char kParentPath[] = "Software\\QXScratch";

    // Makes the run's key and sweeps the leftovers of runs that ended (their
    // process is gone, or the key is older than a day). Construct it before
    // anything redirects HKEY_CURRENT_USER. Another parent (below the real
    // HKEY_CURRENT_USER) only for the sweep's own test: what it plants there
    // as leftovers is no other run's to sweep.
    explicit ScratchRegistry(const std::string& parentPath = kParentPath);
    // Ends a redirection made by Use, removes the journalled keys and the run's key.
    ~ScratchRegistry();

    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // False when the run's key could not be made.
    bool ok() const { return static_cast<bool>(runKey_); }
    // The run's key relative to HKEY_CURRENT_USER.
    const std::string& path() const { return path_; }

    // Two scratch keys that stand in for HKLM and HKCU.
    struct Hives {
        qx::UniqueHKey machine;
        qx::UniqueHKey user;
        // The stand-ins below the real HKEY_CURRENT_USER, for another process
        // to reach them.
        std::string machinePath;
        std::string userPath;
    };
    // New, empty hives below the run's key: the first are its subkeys "HKLM"
    // and "HKCU", later ones "HKLM 2", "HKCU 2" and so on.
    bool MakeHives(Hives& hives);
    // Redirects this process's HKLM and HKCU to `hives` (RegOverridePredefKey).
    bool Use(const Hives& hives);
    // New hives in use, so a case starts from nothing whatever the cases
    // before it left.
    bool Renew();
    // The hives Renew put in use.
    HKEY machine() const { return current_.machine.get(); }
    HKEY user() const { return current_.user.get(); }
    const std::string& machinePath() const { return current_.machinePath; }
    const std::string& userPath() const { return current_.userPath; }

    // Creates (or opens) `path` below the real HKLM\Software\Classes with
    // KEY_ALL_ACCESS; the key of its first two levels is journalled for removal.
    LONG CreateRealClassesKey(const std::string& path, qx::UniqueHKey& key);
    // Removes a tree made by CreateRealClassesKey and its journal entry.
    LONG DeleteRealClassesTree(const std::string& path);

private:
    void SweepLeftovers();

    std::string path_;
    std::string name_;           // the run's key below the parent
    qx::UniqueHKey parent_;      // the real HKCU\Software\QXScratch
    qx::UniqueHKey runKey_;      // holds the journal as value names
    qx::UniqueHKey realClasses_;  // the real HKLM\Software\Classes
    int generation_ = 0;
    bool redirected_ = false;
    Hives current_;
};

}  // namespace qxtest
