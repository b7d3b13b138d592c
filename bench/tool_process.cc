/*
 * Runs a program from the running executable's own folder as a child process and times it from
 * just before its creation until it has exited. RunTool only supplies the tool's file name;
 * RunProgram builds the command line, wires the standard handles and collects the output. The
 * sandbox reaches the child through this process's own environment, set just before the creation
 * and removed right after it.
 */
#include "bench/tool_process.h"

#include "bench/stopwatch.h"
#include "common/unique_handle.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/command_line.h"

namespace bench {

std::string BinPath(const std::string& name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that did not fit gives length MAX_PATH and so an empty folder; find_last_of then
    // gives npos, npos + 1 is 0, and the bare name is returned.
    std::string folder(path, length < MAX_PATH ? length : 0);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + name;
}

std::string ToolPath() { return BinPath("qxreg.exe"); }

ToolRun RunTool(const std::string& sandbox, const std::vector<std::string>& arguments, ToolOutput output) {
    return RunProgram("qxreg.exe", sandbox, arguments, output);
}

ToolRun RunProgram(const std::string& program, const std::string& sandbox, const std::vector<std::string>& arguments,
                   ToolOutput output) {
    ToolRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    qx::UniqueKernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return run;
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    qx::UniqueKernelHandle nul(
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = output == ToolOutput::kNul ? nul.get() : writeEnd.get();
    startup.hStdError = nul.get();
    std::string line = qxreg::JoinCommandLine(BinPath(program), arguments);
    SetEnvironmentVariableA(qxreg::kSandboxVariable, sandbox.c_str());
    PROCESS_INFORMATION child = {};
    Stopwatch watch;
    const BOOL made = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(qxreg::kSandboxVariable, nullptr);
    if (!made) return run;
    run.started = true;
    qx::UniqueKernelHandle process(child.hProcess), thread(child.hThread);
    // While this process holds a write end, ReadFile would wait for more output even after the
    // child has exited.
    writeEnd.reset();
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) run.out.append(chunk, got);
    // Waiting comes after the draining: a child blocked on a full pipe would never exit.
    WaitForSingleObject(process.get(), INFINITE);
    run.microseconds = watch.ElapsedMicroseconds();
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

}  // namespace bench
