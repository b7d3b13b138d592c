// qxreg register / unregister: a component's record through QXRegisterServerEx
// and QXUnregisterServer.
#include "common/registry_layout.h"
#include "qxreg/commands/command.h"
#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/console.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/shown_text.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/registry_tree.h"
#include "qxreg/registry/registry_view.h"

namespace qxreg {
namespace {

// The class identifier of --clsid; a usage error when missing or malformed.
bool RequireClassId(const char* command, const Arguments& arguments, CLSID& classId, int& status) {
    // Sets classId only when it returns true and status only when it returns false, so a caller
    // must return status at once on false and not touch classId.
    const std::string* text = arguments.Value("--clsid");
    if (!text) {
        status = UsageError(command, "--clsid is required");
        return false;
    }
    auto parsed = ParseClassId(*text);
    if (!parsed) {
        status = UsageError(command, BadClassIdMessage(*text));
        return false;
    }
    classId = *parsed;
    return true;
}

// The category of --category, or null; nothing is refused here, so the
// library's own answer to an empty name is what the user sees.
const char* CategoryOf(const Arguments& arguments) {
    // The pointer leads into the string held by arguments and is good only as long as that is.
    // Null means the option was not given; an empty name is not null and so counts as given in the
    // callers' tests.
    const std::string* category = arguments.Value("--category");
    return category ? category->c_str() : nullptr;
}

int RunRegister(const Arguments& arguments) {
    CLSID classId;
    int status = kExitOk;
    if (!RequireClassId("register", arguments, classId, status)) return status;
    const std::string* name = arguments.Value("--name");
    if (!name) return UsageError("register", "--name is required");
    if (name->empty()) return UsageError("register", "the friendly name is empty");

    // Registration needs only the module's handle and path: its code is not run.
    const std::string& module = arguments.positional()[0];
    // Only hosts of the module's own architecture can load it, and they read its view alone.
    const ModuleArchitecture architecture = ReadModuleArchitecture(module);
    if (architecture.read && !architecture.OfOwnView()) {
        const std::optional<RegistryView> view = architecture.view();
        return Fail("\"" + module + "\" is " + architecture.Words() + ", which the " + ViewWords(kOwnView) +
                    " hosts that read the " + ViewWords(kOwnView) + " view cannot load; register it in " +
                    (view ? std::string("the ") + ViewWords(*view) + " view (--view " + std::to_string(ViewBits(*view)) + ")"
                          : std::string("the view of its own architecture")));
    }
    qx::UniqueModule loaded(LoadLibraryExA(module.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!loaded) return Fail("cannot open module \"" + module + "\": " + Win32ErrorText(GetLastError()));

    const char* category = CategoryOf(arguments);
    const bool counted = arguments.Has("--counted");
    QXINTRFCRESULT result =
        QXRegisterServerEx(loaded.get(), classId, name->c_str(), category, nullptr, nullptr, counted ? 1 : 0);
    const std::string id = FormatClassId(classId);
    if (result != QXINTRFC_OK)
        return Fail("registering " + id + " failed: " + ResultName(result) + ": " + ResultMeaning(result));

    PrintLine("Registered " + id + " \"" + *name + "\"" +
              (category ? std::string(" in category ") + category : std::string()) + " " + ViewNote() + ".");
    TextRead file = ReadComponentText(classId, qx::kFileValue);
    if (file.ok()) PrintLine("File: " + ShownText(file.text));
    return kExitOk;
}

int RunUnregister(const Arguments& arguments) {
    CLSID classId;
    int status = kExitOk;
    if (!RequireClassId("unregister", arguments, classId, status)) return status;
    const char* category = CategoryOf(arguments);
    const std::string id = FormatClassId(classId);
    const std::string keyPath = QueryComponentKeyPath(classId);
    const bool existed = KeyExists(HKEY_LOCAL_MACHINE, keyPath);
    const std::string entryPath = category ? std::string(qx::kCategoryRoot) + "\\" + category + "\\" + id : "";
    const bool entryExisted = category && KeyExists(HKEY_LOCAL_MACHINE, entryPath);

    QXINTRFCRESULT result = QXUnregisterServer(classId, category, nullptr, nullptr);
    // Neither a record nor the entry: the library refuses the missing entry,
    // but for an uninstall that runs again nothing is wrong.
    if (result == QXINTRFC_REGISTRY_ERROR && !existed && category && !entryExisted) result = QXINTRFC_OK;
    if (result != QXINTRFC_OK) {
        std::string why = ResultName(result) + ": " + ResultMeaning(result);
        if (result == QXINTRFC_REGISTRY_ERROR && category && !entryExisted)
            why += " (it is not entered in category \"" + std::string(category) + "\")";
        return Fail("unregistering " + id + " failed: " + why);
    }
    if (!existed && entryExisted)
        PrintLine(id + " had no component key; removed its entry in category " + category + " " + ViewNote() + ".");
    else if (!existed)
        PrintLine(id + " was not registered; nothing changed " + ViewNote() + ".");
    else if (KeyExists(HKEY_LOCAL_MACHINE, keyPath))
        PrintLine("Lowered the registration count of " + id + "; the record stays until the last removal " +
                  ViewNote() + ".");
    else
        PrintLine("Unregistered " + id + " " + ViewNote() + ".");
    return kExitOk;
}

}  // namespace

const Command kRegisterCommand = {
    "register",
    "enter a component in the registry (QXRegisterServerEx)",
    "usage: qxreg register MODULE --clsid CLSID --name NAME [--category CATEGORY] [--counted]\n"
    "                      [--view 32|64]\n"
    "\n"
    "Records the component CLSID, served by the module file MODULE, under the\n"
    "friendly name NAME, and enters it in CATEGORY when given. The module is\n"
    "opened only for its path; none of its code runs.\n"
    "\n"
    "  --counted   a counted registration: \"File\" holds the bare file name\n"
    "              (found beside the host executable) and \"RefCount\" goes up\n"
    "              by one; as many removals as registrations take it away.\n"
    QXREG_VIEW_OPTION
    "              MODULE must be of the view's architecture, which alone\n"
    "              loads it.\n"
    "\n"
    "Effects made by the framework also need a \"Class Name\" value, which the\n"
    "filter module's own installation (its DllRegisterServer) writes: see\n"
    "\"qxreg regserver\".\n",
    {1, 1, "MODULE", {{"--clsid", true}, {"--name", true}, {"--category", true}, {"--counted", false}, {"--view", true}}},
    RunRegister,
    ViewRule::kChosen,
};

const Command kUnregisterCommand = {
    "unregister",
    "remove a component's record (QXUnregisterServer)",
    "usage: qxreg unregister --clsid CLSID [--category CATEGORY] [--view 32|64]\n"
    "\n"
    "Removes the record of CLSID and, with --category, its entry in CATEGORY;\n"
    "keys left empty are pruned. A counted registration only loses one count\n"
    "until the last removal. Removing a component that is not registered (no\n"
    "component key and, with --category, no entry) changes nothing and\n"
    "succeeds, so an uninstall can run again.\n"
    "\n" QXREG_VIEW_OPTION,
    {0, 0, nullptr, {{"--clsid", true}, {"--category", true}, {"--view", true}}},
    RunUnregister,
    ViewRule::kChosen,
};

}  // namespace qxreg
