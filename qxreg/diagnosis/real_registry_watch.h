// The machine's own hives, watched while qxreg check runs a module. The
// check's worker redirects HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT to its scratch registry, but a module's native calls on
// \REGISTRY paths, its writes under HKEY_USERS and the processes it starts
// reach the real hives. So the tool, before the worker starts, arms change
// notifications (RegNotifyChangeKeyValue, names and values) on HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER and HKEY_USERS as it sees them: on each key of the top
// levels for itself and on the keys below them with their whole subtrees.
// Afterwards the top keys' subkeys are compared with those they had, and
// every key below is looked at for a last-write time since the watch began
// (the platform does not signal every change, see Changes); a signal that
// none of that explains names the key that was signalled. Left out: the check's own scratch registries,
// the current user's hive within HKEY_USERS (watched as HKEY_CURRENT_USER), and
// the platform's record of display adapters, which Wine's display driver
// writes whenever a process first uses the display.
//
// What changed while the module ran need not be the module's doing: another
// program may write the same hives meanwhile, and the findings say so.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qxreg {

struct RegistryChange {
    enum Kind {
        kWritten,  // created, or a value or subkey of it changed
        kRemoved,  // a subkey that was there when the watch began is gone
        kBelow,    // something below it changed that the walk could not name
    } kind;
    std::string key;  // "HKEY_LOCAL_MACHINE\SOFTWARE\X", 8-bit
};

class RealRegistryWatch {
public:
    // Armed at once. `leftOut` are keys, opened by the caller, whose
    // subtrees are not watched (the check's scratch registries).
    explicit RealRegistryWatch(const std::vector<HKEY>& leftOut);
    ~RealRegistryWatch();
    RealRegistryWatch(const RealRegistryWatch&) = delete;
    RealRegistryWatch& operator=(const RealRegistryWatch&) = delete;

    // The hives whose watch was armed ("HKEY_LOCAL_MACHINE"), and those that
    // could not be watched, with why.
    const std::vector<std::string>& watched() const { return watched_; }
    const std::vector<std::string>& notWatched() const { return notWatched_; }

    // What changed since the watch was armed: the innermost keys written and
    // the keys removed, in the order of their names.
    std::vector<RegistryChange> Changes();
    // After Changes: every key of the hives was looked at (false when there
    // were more than a walk looks at, and the rest was watched by
    // notification only).
    bool walkedAll() const { return walkedAll_; }

private:
    struct Watched;

    void Plan(HKEY key, const std::string& shown, const std::wstring& kernelName, int depth);
    void Walk(HKEY key, const std::string& shown, int depth, std::size_t& visited, std::vector<RegistryChange>& into) const;
    bool LeftOut(const std::wstring& kernelName) const;
    bool AboveLeftOut(const std::wstring& kernelName) const;

    FILETIME armed_ = {};
    std::vector<std::wstring> leftOut_;  // kernel names
    std::vector<std::unique_ptr<Watched>> keys_;
    std::vector<std::string> watched_, notWatched_;
    bool walkedAll_ = true;
};

}  // namespace qxreg
