#include "qxreg/worker/tied_process.h"

#include <mutex>
#include <vector>

namespace qxreg {
namespace {

// A job that ends its processes when its last handle closes. Not inherited,
// so no child keeps it open.
qx::UniqueKernelHandle MakeEndingJob() {
    qx::UniqueKernelHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        job.reset();
    return job;
}

// Children are made one at a time, each seeing its own standard handles
// inheritable and no other child's: a worker started on another thread that
// took a copy of this one's answer pipe would keep it open after a crash,
// and the crash would pass for a hang.
std::mutex gStartLock;

void SetInherited(const STARTUPINFOA& startup, bool inherited) {
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle && handle != INVALID_HANDLE_VALUE)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, inherited ? HANDLE_FLAG_INHERIT : 0);
}

}  // namespace

bool StartTiedProcess(const std::string& commandLine, STARTUPINFOA& startup, TiedProcess& started, DWORD& error,
                      const char* folder, const char* environment) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info = {};
    {
        std::lock_guard<std::mutex> lock(gStartLock);
        SetInherited(startup, true);
        // Suspended until it is in the job, so nothing it starts escapes it.
        const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                         const_cast<char*>(environment), folder, &startup, &info);
        error = made ? 0 : GetLastError();
        SetInherited(startup, false);
        if (!made) return false;
    }
    started.process.reset(info.hProcess);
    qx::UniqueKernelHandle thread(info.hThread);
    started.job = MakeEndingJob();
    if (started.job && !AssignProcessToJobObject(started.job.get(), info.hProcess)) started.job.reset();
    ResumeThread(thread.get());
    return true;
}

}  // namespace qxreg
