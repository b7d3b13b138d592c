// qxreg: a console tool for the component registry, built on the library's
// own exported interface.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/child_jobs.h"
#include "qxreg/worker/child_protocol.h"

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

namespace qxreg {
namespace {

const Command* const kCommands[] = {
    &kEffectsCommand,   &kListCommand,        &kShowCommand,   &kRegisterCommand, &kUnregisterCommand,
    &kRegserverCommand, &kUnregserverCommand, &kDoctorCommand, &kExportCommand,
};

const Command* FindCommand(const std::string& name) {
    for (const Command* command : kCommands)
        if (name == command->name) return command;
    return nullptr;
}

void PrintToolHelp() {
    PrintLine("usage: qxreg COMMAND [ARGUMENTS]");
    PrintLine();
    PrintLine("The component registry of the Ambrel effect manager, read and changed");
    PrintLine("through EffectManager.dll. Commands:");
    PrintLine();
    for (const Command* command : kCommands) {
        std::string line = "  " + std::string(command->name);
        line.resize(16, ' ');
        PrintLine(line + command->summary);
    }
    PrintLine();
    PrintLine("\"qxreg COMMAND --help\" describes one command. Class identifiers are");
    PrintLine("written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Result codes of the");
    PrintLine("library are shown by name and number, as in QXINTRFC_NOT_FOUND (5).");
    PrintLine();
    PrintLine("Exit status: 0 on success, 1 when the operation failed (or doctor found");
    PrintLine("problems), 2 when the command line was not understood. Errors go to");
    PrintLine("stderr.");
}

int Run(const std::vector<std::string>& words) {
    if (words.empty()) return UsageError("", "no command given");
    const std::string& name = words[0];
    if (name == "--help" || name == "-h" || name == "/?" || name == "help") {
        PrintToolHelp();
        return kExitOk;
    }
    // The tool started again by itself for work that may crash or hang.
    if (name == kChildSwitch) return RunChildJob(std::vector<std::string>(words.begin() + 1, words.end()));
    const Command* command = FindCommand(name);
    if (!command) return UsageError("", "unknown command \"" + name + "\"");

    std::string error;
    std::vector<std::string> rest(words.begin() + 1, words.end());
    auto arguments = ParseArguments(command->arguments, rest, error);
    if (!arguments) return UsageError(command->name, error);
    if (arguments->help()) {
        Print(command->help);
        return kExitOk;
    }
    return command->run(*arguments);
}

}  // namespace
}  // namespace qxreg

int main(int argc, char** argv) {
    using namespace qxreg;
    // No "insert a disk" or crash dialogs: the tool reports in words instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::string error;
    if (!ApplySandboxFromEnvironment(error)) return Fail(error);
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        return Fail(std::string("internal error: ") + failure.what());
    }
}
