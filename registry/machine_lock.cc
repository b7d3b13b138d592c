#include "registry/machine_lock.h"

#include <sddl.h>

namespace qx {
namespace {

struct LocalMemCloser {
    void operator()(PSECURITY_DESCRIPTOR descriptor) const { LocalFree(descriptor); }
};
using UniqueSecurityDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, LocalMemCloser>;

// Full control for the system and administrators; waiting and releasing for
// any authenticated user, so that every user's updates take the same lock.
constexpr const char kLockAccess[] = "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;AU)";
// All a holder needs, and all another user's process is granted.
constexpr DWORD kLockRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The name held by an object of another kind, or by one that refuses us.
bool NameInAnothersHands(DWORD error) { return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED; }

// The lock's mutex, made or opened by its one name; null when it cannot be had.
HANDLE OpenLockMutex(const char* name) {
    UniqueSecurityDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    // Without the descriptor the default security still serves its creator's user.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kLockAccess, SDDL_REVISION_1, descriptor.put(),
                                                             nullptr))
        attributes.lpSecurityDescriptor = descriptor.get();
    for (int attempt = 1;; ++attempt) {
        if (HANDLE mutex = CreateMutexExA(&attributes, name, 0, kLockRights)) return mutex;
        if (!NameInAnothersHands(GetLastError()) || attempt == kMachineLockNameAttempts) return nullptr;
        Sleep(kMachineLockRetryMilliseconds);
    }
}

}  // namespace

MachineLock::MachineLock(const char* name) : mutex_(OpenLockMutex(name)) {
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_.get(), kMachineLockWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) mutex_.reset();
}

MachineLock::~MachineLock() {
    if (mutex_) ReleaseMutex(mutex_.get());
}

}  // namespace qx
