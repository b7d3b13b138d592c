// One command of the tool: its name, its help and what it runs.
#pragma once

#include "qxreg/commands/arguments.h"

namespace qxreg {

struct Command {
    const char* name;
    const char* summary;  // one line in the tool's own --help
    const char* help;     // the whole text of "qxreg NAME --help"
    ArgumentSpec arguments;
    int (*run)(const Arguments& arguments);
};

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
