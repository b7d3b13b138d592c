/*
 * Starts child processes and reduces the outcome of each to one exit code. The Run functions start
 * a process and pass its handle to ExitCodeWithin, so a failed start arrives there as an empty
 * handle and yields kNoExitCode without a wait. Programs given by file name are taken from the
 * folder of the running executable.
 */
#include "testing/child_program.h"

namespace qxtest {

std::string TestFolder() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        // A path that does not fit returns the whole buffer size, so only a smaller length is
        // complete. Failure returns 0 and ends the loop with an empty path.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try again with room
    }
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string TestFile(const std::string& name) { return TestFolder() + "\\" + name; }

qx::UniqueKernelHandle StartProcess(const std::string& commandLine) {
    std::string command = commandLine;  // CreateProcessA may write to it
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return qx::UniqueKernelHandle();
    qx::UniqueKernelHandle thread(process.hThread);
    return qx::UniqueKernelHandle(process.hProcess);
}

qx::UniqueKernelHandle StartTestProgram(const std::string& program, const std::string& arguments) {
    return StartProcess("\"" + TestFile(program) + "\" " + arguments);
}

DWORD ExitCodeWithin(HANDLE process, DWORD milliseconds) {
    // This value stands unless the wait succeeds; a child that overruns is not ended here.
    DWORD exitCode = kNoExitCode;
    if (process && WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0 &&
        !GetExitCodeProcess(process, &exitCode))
        exitCode = kNoExitCode;
    return exitCode;
}

DWORD RunProcess(const std::string& commandLine) {
    return ExitCodeWithin(StartProcess(commandLine).get(), kChildMilliseconds);
}

DWORD RunTestProgram(const std::string& program, const std::string& arguments) {
    return ExitCodeWithin(StartTestProgram(program, arguments).get(), kChildMilliseconds);
}

}  // namespace qxtest
