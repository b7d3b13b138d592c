// One command of the tool: its name, its help and what it runs.
#pragma once

#include "qxreg/commands/arguments.h"

namespace qxreg {

// Which registry view a command works in, and so which architecture's qxreg
// runs it (see view_routing.h).
enum class ViewRule {
    kChosen,  // the view --view names, the tool's own by default
    kModule,  // the view of MODULE's architecture, where its own code registers it
};

struct Command {
    const char* name;
    const char* summary;  // one line in the tool's own --help
    const char* help;     // the whole text of "qxreg NAME --help"
    ArgumentSpec arguments;
    int (*run)(const Arguments& arguments);
    ViewRule view;
};

// The --view paragraph of each command that reads or writes the registry.
#define QXREG_VIEW_OPTION                                                          \
    "  --view 32|64\n"                                                             \
    "              the registry view: 32 the one 32-bit hosts read, 64 the one\n"  \
    "              64-bit hosts read (64-bit Windows has both); by default this\n" \
    "              qxreg's own. The other view is read by the other\n"             \
    "              architecture's qxreg, which QXREG32 or QXREG64 names (see\n"    \
    "              \"qxreg --help\"); exit status 6 when it cannot be reached.\n"

// What --view means to the commands that run a module's own code.
#define QXREG_MODULE_VIEW_NOTE                                                     \
    "\n"                                                                           \
    "A module's code registers it in the view of its own architecture, and\n"      \
    "only a process of that architecture loads it: a module of the other\n"        \
    "architecture is run by that architecture's qxreg (QXREG32 or QXREG64\n"       \
    "names it; exit status 6 when none is found). --view 32|64 may name that\n"    \
    "view; one the module's architecture contradicts is refused (exit status 2).\n"

// Each defined in the command's own file.
extern const Command kEffectsCommand;
extern const Command kListCommand;
extern const Command kShowCommand;
extern const Command kRegisterCommand;
extern const Command kUnregisterCommand;
extern const Command kRegserverCommand;
extern const Command kUnregserverCommand;
extern const Command kDoctorCommand;
extern const Command kExportCommand;
extern const Command kImportCommand;
extern const Command kCheckCommand;

}  // namespace qxreg
