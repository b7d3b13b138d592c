// A lock shared by every process of the machine. Registry updates that read
// before they write (a registration count, an object identifier looked up or
// made) hold it, so that no other process's update falls between the read and
// the write.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

namespace qx {

// The locks' names, without a namespace prefix.
constexpr const char kRegistrationLockName[] = "Lorvane.ComponentRegistration";
constexpr const char kObjectIdentifierLockName[] = "Lorvane.ObjectIdentifiers";

// How long a caller waits for another process's update before it gives up.
constexpr DWORD kMachineLockWaitMilliseconds = 30000;

// Held from construction to destruction, when held(). The lock is a
// named mutex in the global namespace, open to every authenticated user;
// where the global name is refused (another user made it first and shut
// others out, or there is no global namespace) the session's own name serves,
// which still orders the processes of the session. A lock abandoned by a
// process that ended while holding it is taken over: each update it guards
// completes when it is run again.
class MachineLock {
public:
    explicit MachineLock(const char* name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // False when the lock could not be made or the wait failed or ran out.
    bool held() const { return static_cast<bool>(mutex_); }

private:
    UniqueKernelHandle mutex_;
};

}  // namespace qx
