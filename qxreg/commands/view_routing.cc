/*
 * Decides whether this process runs a command or the qxreg of the other architecture does. The
 * view comes from --view or defaults to this process's own; for commands on a module, the module's
 * architecture then takes its place or refutes the option. If the view is not the process's own,
 * the peer tool is found and run with the same words, and its exit code becomes the status. Each
 * refusal sets status and returns true; a return of false leaves status untouched.
 */
#include "qxreg/commands/view_routing.h"

#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/console.h"
#include "qxreg/registry/registry_view.h"
#include "qxreg/worker/peer_tool.h"

namespace qxreg {

bool RouteToView(const Command& command, const Arguments& arguments, const std::vector<std::string>& words,
                 int& status) {
    // Kept as an optional because a view the user asked for is checked against the module, while
    // the default simply gives way to it.
    std::optional<RegistryView> asked;
    if (const std::string* text = arguments.Value("--view")) {
        asked = ParseView(*text);
        if (!asked) {
            status = UsageError(command.name, "--view takes 32 or 64, not \"" + *text + "\"");
            return true;
        }
    }
    RegistryView view = asked.value_or(kOwnView);
    std::string why = std::string("the ") + ViewWords(view) + " view is read through the " + ViewWords(view) +
                      " library, by the " + ViewWords(view) + " qxreg";
    if (command.view == ViewRule::kModule) {
        const std::string& module = arguments.positional()[0];
        // A module that cannot be read is left to the load to report.
        if (const std::optional<RegistryView> own = ReadModuleArchitecture(module).view()) {
            if (asked && *asked != *own) {
                status = UsageError(command.name, "\"" + module + "\" is a " + ViewWords(*own) +
                                                      " DLL: its own code registers it in the " + ViewWords(*own) +
                                                      " view, whatever --view says; leave --view out");
                return true;
            }
            // Where the module cannot run at all, loading it says so.
            if (!asked && !SystemHasView(*own)) return false;
            view = *own;
            why = "\"" + module + "\" is a " + std::string(ViewWords(*own)) + " DLL, which only a " + ViewWords(*own) +
                  " process loads, so the " + ViewWords(*own) + " qxreg runs " + command.name + " for it";
        }
    }
    // This also ends the relay: a 64-bit qxreg given --view 32 starts the 32-bit one with the same
    // words, which finds its own view here and runs the command.
    if (view == kOwnView) return false;
    if (!SystemHasView(view)) {
        status = FailWith(kExitViewUnreachable, std::string("there is no ") + ViewWords(view) +
                                                    " registry view here: this is 32-bit Windows, whose registry has "
                                                    "the 32-bit view only");
        return true;
    }
    const PeerTool peer = FindPeerTool(view);
    if (peer.path.empty()) {
        status = FailWith(kExitViewUnreachable, why + ": " + peer.error);
        return true;
    }
    DWORD exitCode = 0;
    std::string error;
    // False means that the peer could not be run. A peer that ran and failed returns true, and its
    // exit code is passed on.
    if (!RunPeerTool(peer.path, words, exitCode, error)) {
        status = FailWith(kExitViewUnreachable, why + ": " + error);
        return true;
    }
    status = static_cast<int>(exitCode);
    return true;
}

}  // namespace qxreg
