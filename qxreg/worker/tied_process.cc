#include "qxreg/worker/tied_process.h"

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

}  // namespace

bool StartTiedProcess(const std::string& commandLine, STARTUPINFOA& startup, TiedProcess& started, DWORD& error) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info = {};
    // Suspended until it is in the job, so nothing it starts escapes it.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &info)) {
        error = GetLastError();
        return false;
    }
    started.process.reset(info.hProcess);
    qx::UniqueKernelHandle thread(info.hThread);
    started.job = MakeEndingJob();
    if (started.job && !AssignProcessToJobObject(started.job.get(), info.hProcess)) started.job.reset();
    ResumeThread(thread.get());
    return true;
}

}  // namespace qxreg
