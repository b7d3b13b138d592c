// qxreg: a console tool for the component registry, built on the library's
// own exported interface.
#include "qxreg/commands/command.h"
#include "qxreg/commands/regsvr32_habits.h"
#include "qxreg/commands/view_routing.h"
#include "qxreg/output/console.h"
#include "qxreg/output/json_schema.h"
#include "qxreg/output/version_info.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/worker_loop.h"
#include "qxreg/worker/worker_protocol.h"

#include <windows.h>

#include <exception>
#include <string>
#include <vector>

namespace qxreg {
namespace {

// The order here is the order of the command list in the tool's help. Run compares entries by
// address, so the table must hold pointers to the command objects themselves, not to copies.
const Command* const kCommands[] = {
    &kEffectsCommand,   &kListCommand,        &kShowCommand,   &kRegisterCommand, &kUnregisterCommand,
    &kRegserverCommand, &kUnregserverCommand, &kDoctorCommand, &kCheckCommand,    &kExportCommand, &kImportCommand,
};

// Matches the whole name, case included; abbreviations are not accepted. Null means no such
// command, and Run must test for it before using the result.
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
        // Pads the two-space indent and name to 16 characters, so the summaries line up: a
        // 7-letter name makes 9 characters and gets 7 spaces. resize also cuts, so a name of 14
        // letters would touch its summary and a longer one would lose its end.
        line.resize(16, ' ');
        PrintLine(line + command->summary);
    }
    PrintLine();
    PrintLine("\"qxreg COMMAND --help\" describes one command. Class identifiers are");
    PrintLine("written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}. Result codes of the");
    PrintLine("library are shown by name and number, as in QXINTRFC_NOT_FOUND (5).");
    PrintLine();
    PrintLine("\"qxreg help json\" describes the JSON that --json writes (effects, list,");
    PrintLine("show, doctor, check, export) and import reads. \"qxreg --version\" gives");
    PrintLine("the versions of qxreg and EffectManager.dll.");
    PrintLine();
    PrintLine("Registry views: on 64-bit Windows, 32-bit and 64-bit hosts each read a");
    PrintLine("view of their own and load modules of their own architecture only.");
    PrintLine("qxreg reads its own architecture's view; --view 32|64 names one, and the");
    PrintLine("other view's work is run by the other architecture's qxreg (each SDK has");
    PrintLine("its own), named by the variable QXREG32 (the 32-bit qxreg.exe, for a");
    PrintLine("64-bit qxreg) or QXREG64 (the 64-bit one, for a 32-bit qxreg). Commands");
    PrintLine("that run a module's code (regserver, unregserver, check) go to the qxreg");
    PrintLine("of the module's architecture by themselves. Text output names the view");
    PrintLine("in its summary, JSON in \"view\".");
    PrintLine();
    PrintLine("Exit status: 0 on success, 1 when the operation failed (or doctor or");
    PrintLine("check found problems, or the output could not be written), 2 when the");
    PrintLine("command line was not understood; regserver and unregserver say which");
    PrintLine("stage failed with 3, 4 and 5 (see their --help); 6 when the view asked");
    PrintLine("for is out of reach (32-bit Windows has no 64-bit view; the other");
    PrintLine("architecture's qxreg is not found). Errors go to stderr.");
}

// Takes the command line without the program name and returns the exit status. The tool's own
// words are tried first, then the command table; a command's arguments are parsed, and its view
// routed, before it runs.
int Run(const std::vector<std::string>& words) {
    if (words.empty()) return UsageError("", "no command given");
    const std::string& name = words[0];
    if (name == "--help" || name == "-h" || name == "/?" || name == "help") {
        // Only "json" as the second word selects the schema; "help" followed by anything else
        // prints the general help.
        if (name == "help" && words.size() > 1 && words[1] == "json") {
            Print(kJsonSchemaHelp);
            return kExitOk;
        }
        PrintToolHelp();
        return kExitOk;
    }
    if (name == "--version") {
        PrintUtf8(VersionText());
        return kExitOk;
    }
    // The tool started again by itself for work that may crash or hang.
    if (name == kWorkerSwitch && words.size() == 1) return RunWorker(false);
    // The word count must match exactly: the switch with further words is not taken as a worker
    // start and goes on to the command lookup.
    if (name == kWorkerSwitch && words.size() == 2 && words[1] == kAsHostSwitch) return RunWorker(true);
    const Command* command = FindCommand(name);
    const bool registering = command == &kRegserverCommand || command == &kUnregserverCommand;
    // Asked before the unknown-command error and before ParseArguments, so that a specific answer
    // replaces their general messages. An empty answer lets the normal path go on. The command may
    // still be null here, hence the test when naming it.
    if (!command || registering) {
        const std::string answer = AnswerRegsvr32Habit(words);
        if (!answer.empty()) return UsageError(command ? command->name : "", answer);
    }
    if (!command) return UsageError("", "unknown command \"" + name + "\"");

    std::string error;
    std::vector<std::string> rest(words.begin() + 1, words.end());
    auto arguments = ParseArguments(command->arguments, rest, error);
    if (!arguments) return UsageError(command->name, error);
    // Help is answered before routing, so it comes from this process whichever view the arguments
    // name.
    if (arguments->help()) {
        Print(command->help);
        return kExitOk;
    }
    int status = kExitOk;
    // Gets the full words, command name included, unlike ParseArguments. When it returns true, the
    // status it set is final and the command must not also run here.
    if (RouteToView(*command, *arguments, words, status)) return status;
    return command->run(*arguments);
}

}  // namespace
}  // namespace qxreg

int main(int argc, char** argv) {
    using namespace qxreg;
    // No "insert a disk" or crash dialogs: the tool reports in words instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::string error;
    // Comes before Run, so no command starts when this step fails; the tool then ends with status
    // 1.
    if (!ApplySandboxFromEnvironment(error)) return Fail(error);
    try {
        // The status is held until FinishOutput has flushed stdout. If output was lost, 0 becomes
        // 1, while a failure such as 2 keeps its more specific number.
        const int status = Run(std::vector<std::string>(argv + 1, argv + argc));
        // Output that did not arrive (a full disk, a closed pipe) is a failure.
        if (!FinishOutput())
            return FailWith(status == kExitOk ? kExitFailure : status, "the output could not be written");
        return status;
    } catch (const std::exception& failure) {
        // Fail writes out pending stdout before its message, so text printed before the exception
        // still comes first.
        return Fail(std::string("internal error: ") + failure.what());
    }
}
