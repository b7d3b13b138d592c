#include "qxreg/worker/worker_loop.h"

#include "common/unique_handle.h"
#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/diagnosis/effect_creation.h"
#include "qxreg/diagnosis/module_probe.h"
#include "qxreg/worker/worker_protocol.h"
#include "qxreg/worker/worker_reply.h"

#include <windows.h>

#include <cstdio>
#include <exception>

namespace qxreg {
namespace {

// A crash ends the process with the exception code at once, with no
// debugger and no dialog, so the tool can name it.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Takes the pipes away from the standard handles, so that a module under
// test that reads or writes them (or starts a process that inherits them)
// cannot take part in the conversation.
bool TakePipe(DWORD which, FILE* stream, const char* mode, qx::UniqueKernelHandle& pipe) {
    HANDLE self = GetCurrentProcess(), standard = GetStdHandle(which);
    if (!DuplicateHandle(self, standard, self, pipe.put(), 0, FALSE, DUPLICATE_SAME_ACCESS)) return false;
    SetHandleInformation(standard, HANDLE_FLAG_INHERIT, 0);
    // Closes the inherited handle through the runtime that owns it.
    return std::freopen("NUL", mode, stream) != nullptr;
}

class WorkerJobs {
public:
    void Run(const WorkerLine& request, WorkerReply& reply) {
        const std::string& job = request[0];
        if (job == kLoadCheckJob)
            loadCheck_.Run(request, reply);
        else if (job == kCreateEffectJob)
            creator_.Run(request, reply);
        else if (job == kConformanceJob)
            RunConformanceCheck(request, reply);
        else if (job == "ping")
            reply.Add({"pong", std::to_string(GetCurrentProcessId())});  // which worker answered
        else
            reply.Add({kAnswerError, "no job \"" + job + "\""});
    }

private:
    LoadedModuleCheck loadCheck_;
    EffectCreator creator_;
};

void RunJob(WorkerJobs& jobs, const WorkerLine& request, WorkerReply& reply) {
    try {
        jobs.Run(request, reply);
    } catch (const std::exception& failure) {
        reply.Add({kAnswerError, std::string("it threw ") + failure.what()});
    } catch (...) {
        reply.Add({kAnswerError, "it threw an exception of unknown type"});
    }
}

}  // namespace

int RunWorker(bool asHost) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (asHost) SetEnvironmentVariableA("PATH", nullptr);
    SetUnhandledExceptionFilter(&EndWithExceptionCode);
    qx::UniqueKernelHandle requests, answers;
    if (!TakePipe(STD_INPUT_HANDLE, stdin, "rb", requests) || !TakePipe(STD_OUTPUT_HANDLE, stdout, "wb", answers))
        return 1;
    // Whatever the runtime did, the standard handles now lead nowhere.
    qx::UniqueKernelHandle nowhere(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    SetStdHandle(STD_INPUT_HANDLE, nowhere.get());
    SetStdHandle(STD_OUTPUT_HANDLE, nowhere.get());

    WorkerJobs jobs;
    LineBuffer pending;
    for (;;) {
        std::string text;
        while (pending.Next(text)) {
            WorkerReply reply(answers.get());
            RunJob(jobs, DecodeWorkerLine(text), reply);
            if (!reply.End()) return 0;
        }
        char chunk[4096];
        DWORD got = 0;
        // The tool closed its end: no more requests.
        if (!ReadFile(requests.get(), chunk, sizeof chunk, &got, nullptr) || got == 0) return 0;
        pending.Append(chunk, got);
    }
}

}  // namespace qxreg
