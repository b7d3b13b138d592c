// Starts a child process that lives no longer than the process that started
// it: a worker whose tool was killed, or a tool whose test was ended at its
// time limit, would otherwise stay behind for good when it hangs in a module,
// holding whatever it inherited.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <string>

namespace qxreg {

struct TiedProcess {
    qx::UniqueKernelHandle process;
    // Ends the process (and what it started) when closed, also when the
    // starter ends without closing it. Empty where the system refused the job
    // (the child then still ends with a job the starter itself is in).
    qx::UniqueKernelHandle job;
};

// CreateProcessA with the inheritable handles inherited and the given
// standard handles, which are the child's own: they are inheritable while it
// is made and not after (so they need not be made inheritable), and no
// other thread's child is made meanwhile. False with GetLastError's code in
// `error` when it did not start. `folder` is its current folder and
// `environment` its environment block (CreateProcessA's); null for the
// starter's own.
bool StartTiedProcess(const std::string& commandLine, STARTUPINFOA& startup, TiedProcess& started, DWORD& error,
                      const char* folder = nullptr, const char* environment = nullptr);

}  // namespace qxreg
