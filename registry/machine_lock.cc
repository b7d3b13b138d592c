#include "registry/machine_lock.h"

#include <sddl.h>

#include <string>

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

HANDLE CreateNamedMutex(const char* name) {
    UniqueSecurityDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    // Without the descriptor the default security still serves its creator's user.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kLockAccess, SDDL_REVISION_1, descriptor.put(),
                                                             nullptr))
        attributes.lpSecurityDescriptor = descriptor.get();
    const std::string global = std::string("Global\\") + name;
    HANDLE mutex = CreateMutexExA(&attributes, global.c_str(), 0, kLockRights);
    if (!mutex) mutex = CreateMutexExA(&attributes, name, 0, kLockRights);
    return mutex;
}

}  // namespace

MachineLock::MachineLock(const char* name) : mutex_(CreateNamedMutex(name)) {
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_.get(), kMachineLockWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) mutex_.reset();
}

MachineLock::~MachineLock() {
    if (mutex_) ReleaseMutex(mutex_.get());
}

}  // namespace qx
