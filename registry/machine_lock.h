// A lock shared by every process of the machine. Registry updates that read
// before they write (a registration count; an object identifier made or
// moved) hold it, so that no other process's update falls between the read
// and the write.
//
// Callers were promised no lock at all, so the lock may only ever improve on
// that: where another process's object keeps it from us (the name taken by an
// object of another kind or by one that refuses us, or a holder that does not
// let go within a short wait), the caller goes on without it, as it would
// without any lock, rather than failing or waiting long. The lock has one
// name and never turns to another: a second name would be a second lock whose
// holder takes itself for the only one.
//
// The name lives in the global namespace, where any process can squat it.
// Wine 8 has no private namespaces (its boundary descriptors are stubs and
// CreatePrivateNamespace is not there); a squatter can only make callers go
// on without the lock.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

namespace qx {

constexpr const char kRegistrationLockName[] = "Global\\Lorvane.ComponentRegistration";
constexpr const char kObjectIdentifierLockName[] = "Global\\Lorvane.ObjectIdentifiers";

// How long a caller waits for another holder before it goes on without the lock.
constexpr DWORD kMachineLockWaitMilliseconds = 1000;
// How often, and how far apart, a name in another's hands is asked for again
// before the caller goes on without the lock: such an object may be gone a
// moment later (a process that makes and closes it).
constexpr int kMachineLockNameAttempts = 100;
constexpr DWORD kMachineLockRetryMilliseconds = 10;

// Held from construction to destruction, when it could be had. A lock
// abandoned by a process that ended while holding it is taken over: each
// update it guards completes when it is run again.
class MachineLock {
public:
    explicit MachineLock(const char* name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    UniqueKernelHandle mutex_;
};

}  // namespace qx
