#include "qxreg/worker/peer_tool.h"

#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/worker/command_line.h"
#include "qxreg/worker/tied_process.h"

#include <windows.h>

namespace qxreg {

const char* PeerToolVariable(RegistryView view) { return view == RegistryView::k64Bit ? "QXREG64" : "QXREG32"; }

PeerTool FindPeerTool(RegistryView view) {
    const char* variable = PeerToolVariable(view);
    const std::string words = ViewWords(view);
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {std::string(), "set " + std::string(variable) + " to the path of the " + words +
                                   " qxreg.exe (the bin\\qxreg.exe of the " + words + " SDK), or run that qxreg"};
    const ModuleArchitecture architecture = ReadModuleArchitecture(path);
    if (!architecture.read)
        return {std::string(), std::string(variable) + " names \"" + path + "\": " + architecture.error};
    if (architecture.view() != view)
        return {std::string(), std::string(variable) + " names \"" + path + "\", which is no " + words + " program"};
    return {path, std::string()};
}

bool RunPeerTool(const std::string& path, const std::vector<std::string>& words, DWORD& status, std::string& error) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    TiedProcess child;
    DWORD startError = 0;
    if (!StartTiedProcess(JoinCommandLine(path, words), startup, child, startError)) {
        error = "cannot start \"" + path + "\": " + Win32ErrorText(startError);
        return false;
    }
    if (WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(child.process.get(), &status)) {
        error = "lost \"" + path + "\": " + Win32ErrorText(GetLastError());
        return false;
    }
    return true;
}

}  // namespace qxreg
