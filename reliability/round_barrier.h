// Two processes meeting at the start of each round, so that their calls
// collide instead of one running ahead of the other. Each side releases its
// own semaphore and waits for the other's; neither gets more than one round
// ahead.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <climits>
#include <string>

namespace qxtest {

class RoundBarrier {
public:
    // `tag` names the pair of semaphores; the two sides pass opposite `first`.
    RoundBarrier(const std::string& tag, bool first)
        : own_(CreateSemaphoreA(nullptr, 0, LONG_MAX, (tag + (first ? ".first" : ".second")).c_str())),
          other_(CreateSemaphoreA(nullptr, 0, LONG_MAX, (tag + (first ? ".second" : ".first")).c_str())) {}

    bool ok() const { return own_ && other_; }

    // False when the other side did not come within the wait (it died, say).
    bool Meet() {
        if (!ReleaseSemaphore(own_.get(), 1, nullptr)) return false;
        return WaitForSingleObject(other_.get(), kWaitMilliseconds) == WAIT_OBJECT_0;
    }

private:
    static constexpr DWORD kWaitMilliseconds = 30000;
    qx::UniqueKernelHandle own_;
    qx::UniqueKernelHandle other_;
};

}  // namespace qxtest
