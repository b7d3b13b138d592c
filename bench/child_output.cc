/*
 * Runs a command with its output tied to an anonymous pipe, reads the pipe until it closes, then
 * waits for the exit code. Reading has to come before waiting: a child that fills the pipe blocks
 * until someone empties it, and would never exit.
 */
#include "bench/child_output.h"

#include "common/unique_handle.h"

namespace bench {

bool RunChild(const std::string& command, std::string* output, ChildErrors errors) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    qx::UniqueKernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) return false;
    // The attributes made both ends inheritable; the child needs only the write end.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = errors == ChildErrors::kCollected ? writeEnd.get() : GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child = {};
    // CreateProcessA takes a writable command line, hence the copy.
    std::string line = command;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return false;
    qx::UniqueKernelHandle process(child.hProcess), thread(child.hThread);
    writeEnd.reset();  // the child holds the only writer now, so reading ends with it

    std::string collected;
    char chunk[256];
    DWORD read = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) collected.append(chunk, read);
    WaitForSingleObject(process.get(), INFINITE);
    // Stays a failure if the exit code can't be read.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    if (output) *output = collected;
    return exitCode == 0;
}

}  // namespace bench
