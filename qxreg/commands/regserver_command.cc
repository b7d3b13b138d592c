// qxreg regserver / unregserver: a module's own DllRegisterServer or
// DllUnregisterServer, with its result shown by name.
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/module_path.h"

namespace qxreg {
namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

int CallEntry(const char* entryName, const Arguments& arguments) {
    const std::string& module = arguments.positional()[0];
    qx::UniqueModule loaded(LoadLibraryA(module.c_str()));
    if (!loaded) return Fail("cannot load module \"" + module + "\": " + Win32ErrorText(GetLastError()));
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(loaded.get(), entryName));
    if (!entry) return Fail("\"" + ModuleFileName(loaded.get()) + "\" has no " + entryName);

    HRESULT value = entry();
    const std::string line =
        std::string(entryName) + " of " + ModuleFileName(loaded.get()) + " returned " + RegistrationResultName(value);
    if (value != 0) return Fail(line);
    PrintLine(line);
    return kExitOk;
}

int RunRegserver(const Arguments& arguments) { return CallEntry("DllRegisterServer", arguments); }
int RunUnregserver(const Arguments& arguments) { return CallEntry("DllUnregisterServer", arguments); }

}  // namespace

// Shared by both help texts.
#define QXREG_RESULT_NOTE                                                        \
    "\n"                                                                         \
    "The product's modules return a result code of the library, shown by name\n" \
    "(QXINTRFC_OK (0), QXINTRFC_ACCESS_DENIED (14), ...); other COM servers\n"   \
    "return an HRESULT, shown in hexadecimal. Exit status 0 only for 0.\n"

const Command kRegserverCommand = {
    "regserver",
    "run a module's own DllRegisterServer",
    "usage: qxreg regserver MODULE\n"
    "\n"
    "Loads MODULE and calls its DllRegisterServer, which enters the module's\n"
    "components in the component registry (a filter module also writes its\n"
    "\"Class Name\"). EffectManager.dll registers itself this way.\n" QXREG_RESULT_NOTE,
    {1, 1, "MODULE", {}},
    RunRegserver,
};

const Command kUnregserverCommand = {
    "unregserver",
    "run a module's own DllUnregisterServer",
    "usage: qxreg unregserver MODULE\n"
    "\n"
    "Loads MODULE and calls its DllUnregisterServer.\n" QXREG_RESULT_NOTE,
    {1, 1, "MODULE", {}},
    RunUnregserver,
};

}  // namespace qxreg
