/*
 * Runs a command line to its end or to a time limit and collects what it writes. RunProcess
 * alternates between emptying both pipes with Drain and a short wait on the process, so a child
 * that writes more than a pipe holds is not stuck while the parent waits. Once the process has
 * ended, the pipes are drained a last time and the line ends converted.
 */
#include "qxreg/worker/child_process.h"

#include "common/unique_handle.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/worker/tied_process.h"

namespace qxreg {
namespace {

constexpr DWORD kPollMilliseconds = 10;
// Exit code of a child we ended at the time limit.
constexpr UINT kTimedOutExitCode = 0xC0000000u | WAIT_TIMEOUT;

struct Pipe {
    qx::UniqueKernelHandle read;
    qx::UniqueKernelHandle write;  // the child's (inherited only while it is made)
};

bool MakePipe(Pipe& pipe) { return CreatePipe(pipe.read.put(), pipe.write.put(), nullptr, 0) != 0; }

// Reads what is there without blocking; false once the pipe is closed.
bool Drain(HANDLE pipe, std::string& into) {
    // ReadFile on an empty pipe blocks while a write end is open, so each read asks only for bytes
    // already counted: 10000 waiting bytes take reads of 4096, 4096 and 1808.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr)) return false;
        into.append(buffer, got);
    }
}

std::string WithoutCarriageReturns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Only a carriage return right before a newline goes: "a\r\r\n" becomes "a\r\n", and a lone
    // one stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

ProcessOutcome RunProcess(const std::string& commandLine, DWORD timeoutMilliseconds) {
    ProcessOutcome outcome;
    Pipe out, err;
    qx::UniqueKernelHandle input = qx::OwnedFileHandle(
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!MakePipe(out) || !MakePipe(err) || !input) {
        outcome.startError = GetLastError();
        return outcome;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    TiedProcess child;
    if (!StartTiedProcess(commandLine, startup, child, outcome.startError)) return outcome;
    outcome.started = true;
    const qx::UniqueKernelHandle& process = child.process;
    // Only the child holds the write ends now, so the pipes close when it ends.
    out.write.reset();
    err.write.reset();
    input.reset();

    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    for (;;) {
        Drain(out.read.get(), outcome.out);
        Drain(err.read.get(), outcome.err);
        // Checked before the deadline, so a child found ended is not reported as timed out.
        if (WaitForSingleObject(process.get(), kPollMilliseconds) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            outcome.timedOut = true;
            TerminateProcess(process.get(), kTimedOutExitCode);
            // TerminateProcess returns before the process is gone; without this wait the exit code
            // read below could still be STILL_ACTIVE.
            WaitForSingleObject(process.get(), INFINITE);
            break;
        }
    }
    // Picks up what was written between the last round and the end.
    Drain(out.read.get(), outcome.out);
    Drain(err.read.get(), outcome.err);
    GetExitCodeProcess(process.get(), &outcome.exitCode);
    // Converted only now, since a "\r\n" may be split between two reads.
    outcome.out = WithoutCarriageReturns(outcome.out);
    outcome.err = WithoutCarriageReturns(outcome.err);
    return outcome;
}

std::string OwnExecutablePath() { return ModuleFileName(nullptr); }

}  // namespace qxreg
