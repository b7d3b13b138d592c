// qxreg regserver / unregserver: a module's own DllRegisterServer or
// DllUnregisterServer, with its result shown by name and the stage that
// failed in the exit status.
#include "common/proc_address.h"
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/output/console.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/registry/registry_view.h"
#include "registry/module_location.h"


namespace qxreg {
namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

// Whether any component key's "File" names the module: its full path, or
// its bare file name as a counted registration stores it.
bool RegistryNamesModule(const std::string& path) {
    // Both comparisons ignore case. A record that stores only the bare file name matches the
    // module whatever folder it was loaded from; a record with a full path must match the whole
    // path.
    const char* fileName = qx::FileNameOf(path.c_str());
    for (const std::string& key : ListSubkeys(HKEY_LOCAL_MACHINE, qx::kComponentRoot)) {
        // The next line dereferences ParseClassId's result without a check, so subkeys whose names
        // are not class ids have to be dropped first.
        if (!IsClassIdKeyName(key)) continue;
        // A component whose "File" is absent or cannot be read as text does not count as naming
        // the module; the search just goes on.
        TextRead file = ReadComponentText(*ParseClassId(key), qx::kFileValue);
        if (file.ok() && (_stricmp(file.text.c_str(), path.c_str()) == 0 || _stricmp(file.text.c_str(), fileName) == 0))
            return true;
    }
    return false;
}

// A module built with plain dllexport of a stdcall function exports the
// decorated name only.
std::string MissingEntryMessage(HMODULE module, const std::string& entryName) {
    std::string message = "\"" + ModuleFileName(module) + "\" has no " + entryName;
    // The number after the @ is the size of the arguments in bytes. Both entry points take none,
    // so DllRegisterServer is looked for as DllRegisterServer@0. The export is only probed to word
    // the message, not called.
    const std::string decorated = entryName + "@0";
    if (GetProcAddress(module, decorated.c_str()))
        message += ": it exports only the decorated name " + decorated +
                   ", which no caller looks for. Link the module with -Wl,--kill-at, or list " + entryName +
                   " in a .def file, so that it exports the plain name";
    return message;
}

// Works in stages, each with an exit status of its own: load the module, find the entry point,
// call it, judge the result. Reads positional()[0] unchecked, so the command line must already
// have been found to hold a MODULE. The loaded handle stays in scope to the end because entry
// points into the module's code.
int CallEntry(const std::string& entryName, bool removing, const Arguments& arguments) {
    const std::string& module = arguments.positional()[0];
    // Loading runs the module's own initialisation, so a failure there ends here too, with the
    // system's error text.
    qx::UniqueModule loaded(LoadLibraryA(module.c_str()));
    if (!loaded)
        return FailWith(kExitModuleNotLoaded,
                        "cannot load module \"" + module + "\": " + Win32ErrorText(GetLastError()));
    auto entry = qx::ProcAddress<EntryPoint>(loaded.get(), entryName.c_str());
    if (!entry) return FailWith(kExitEntryPointMissing, MissingEntryMessage(loaded.get(), entryName));

    // Taken from the loaded module rather than from the argument, which may be relative or a bare
    // name and would not match a full path stored in "File".
    const std::string path = ModuleFileName(loaded.get());
    // Has to be read before the entry point runs: afterwards a record that is gone could not be
    // told from one that never existed. For regserver the && skips the scan of the registry.
    const bool hadRecord = removing && RegistryNamesModule(path);
    HRESULT value = entry();
    const std::string line = entryName + " of " + path + " returned " + RegistrationResultName(value);
    // Compared with 0 rather than tested with SUCCEEDED, because the product's plain result codes
    // are small positive numbers: QXINTRFC_ACCESS_DENIED is 14, which SUCCEEDED would take for
    // success.
    if (value == 0) {
        // The module's code wrote in this process's view.
        PrintLine(line + " " + ViewNote());
        return kExitOk;
    }
    // The product's modules refuse to remove what is not there, with the
    // plain code or its failure HRESULT; for a rerun of an uninstall that is
    // success.
    QXINTRFCRESULT code = QXINTRFC_OK;
    // The result is excused only when all of this holds. 0x8004020D less 0x80040200 is 13,
    // QXINTRFC_REGISTRY_ERROR, so it passes as the plain 13 does. If a component did name the
    // module, the same code means that a real removal failed, and it goes on to the failure below.
    if (removing && !hadRecord && RegistrationResultCode(value, code) &&
        (code == QXINTRFC_REGISTRY_ERROR || code == QXINTRFC_NOT_FOUND)) {
        PrintLine(path + " was not registered: no component names it; nothing changed (" + line + ").");
        return kExitOk;
    }
    return FailWith(kExitEntryPointFailed, line);
}

int RunRegserver(const Arguments& arguments) { return CallEntry("DllRegisterServer", false, arguments); }
int RunUnregserver(const Arguments& arguments) { return CallEntry("DllUnregisterServer", true, arguments); }

}  // namespace

// Shared by both help texts.
#define QXREG_RESULT_NOTE                                                            \
    "\n"                                                                             \
    "The product's modules return a result code of the library, shown by name\n"     \
    "(QXINTRFC_OK (0), QXINTRFC_ACCESS_DENIED (14), ...), or a failure HRESULT\n"    \
    "that carries it (0x80040200 plus the code: 0x8004020D is shown as\n"            \
    "0x8004020D (QXINTRFC_REGISTRY_ERROR, 13)); other COM servers return an\n"       \
    "HRESULT, shown in hexadecimal.\n"                                               \
    "\n"                                                                             \
    "Exit status, by the stage that failed:\n"                                       \
    "  0  the entry point returned 0\n"                                              \
    "  3  the module does not load (not found, not a module, a dependency\n"         \
    "     missing, its initialisation failed)\n"                                     \
    "  4  the module has no such entry point (a module that exports only the\n"      \
    "     decorated name, as in DllRegisterServer@0, is told how to link it)\n"      \
    "  5  the entry point ran and returned a failure\n"                              \
    "  1  the output could not be written; 2  the command line was not understood\n" \
    "\n"                                                                             \
    "The regsvr32 switches are not taken: qxreg shows no dialogs, so there is no\n"  \
    "/s, and /u is \"qxreg unregserver\".\n"

// ViewRule::kModule makes RouteToView read the module's architecture first, so a module known to
// belong to the other view is normally run by the other qxreg and does not reach RunRegserver
// here.
const Command kRegserverCommand = {
    "regserver",
    "run a module's own DllRegisterServer",
    "usage: qxreg regserver MODULE [--view 32|64]\n"
    "\n"
    "Loads MODULE and calls its DllRegisterServer, which enters the module's\n"
    "components in the component registry (a filter module also writes its\n"
    "\"Class Name\"). EffectManager.dll registers itself this way. Running it\n"
    "again registers again, which overwrites.\n" QXREG_MODULE_VIEW_NOTE QXREG_RESULT_NOTE,
    {1, 1, "MODULE", {{"--view", true}}},
    RunRegserver,
    ViewRule::kModule,
};

const Command kUnregserverCommand = {
    "unregserver",
    "run a module's own DllUnregisterServer",
    "usage: qxreg unregserver MODULE [--view 32|64]\n"
    "\n"
    "Loads MODULE and calls its DllUnregisterServer. When the module refuses\n"
    "because nothing is registered (it returns QXINTRFC_REGISTRY_ERROR or\n"
    "QXINTRFC_NOT_FOUND, plain or as a failure HRESULT, and no component's\n"
    "\"File\" names it), that is said and the exit status is 0, so an\n"
    "uninstall can run twice.\n" QXREG_MODULE_VIEW_NOTE QXREG_RESULT_NOTE,
    {1, 1, "MODULE", {{"--view", true}}},
    RunUnregserver,
    ViewRule::kModule,
};

}  // namespace qxreg
