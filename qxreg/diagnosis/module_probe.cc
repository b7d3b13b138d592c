#include "qxreg/diagnosis/module_probe.h"

#include "EffectManager.h"
#include "common/registry_layout.h"
#include "common/unique_handle.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/module_location.h"
#include "qxreg/registry/module_path.h"
#include "registry/module_location.h"

namespace qxreg {

namespace {

const char kReRegister[] =
    "install the module and register it again (its installer, qxreg regserver or qxreg register)";

Finding Problem(const char* code, const std::string& problem, const std::string& remedy) {
    return Finding{std::string(), problem, remedy, code, std::string()};
}

}  // namespace

std::vector<Finding> ProbeComponentModule(const CLSID& classId) {
    std::vector<Finding> findings;
    const FrameworkRecord record = ReadFrameworkRecord(classId);
    const bool framework = record.isFrameworkFilter();
    if (record.className.ok() && !framework)
        findings.push_back(Problem("class-name-too-long",
                                   "its \"Class Name\" is longer than 259 characters: the effect manager cannot read "
                                   "it and makes the effect through COM instead",
                                   "shorten \"Class Name\" to the framework class's name"));

    if (!record.file.ok()) {
        findings.push_back(Problem(
            "module-file-unreadable",
            "its module cannot be resolved: no readable \"File\" value (" + ResultName(record.file.result) + ")",
            kReRegister));
        return findings;
    }
    if (framework && !record.fileReadable()) {
        findings.push_back(Problem("module-file-too-long",
                                   "its \"File\" is longer than 259 characters: the effect manager cannot read it",
                                   "install the module under a shorter path and register it again"));
        return findings;
    }

    const std::string& file = record.file.text;
    const ResolvedFile resolved = LocateModuleFile(file);
    if (resolved.path.empty() || !FileExists(resolved.path)) {
        std::string problem = "its module cannot be resolved: \"File\" is \"" + file + "\"";
        if (!resolved.path.empty() && resolved.path != file) problem += ", which leads to \"" + resolved.path + "\"";
        if (!resolved.path.empty()) problem += ", and no such file exists";
        if (*resolved.how) problem += std::string(" (") + resolved.how + ")";
        findings.push_back(Problem("module-not-found", problem, kReRegister));
        return findings;
    }

    // Loaded as the library loads it: never found through the current folder or PATH.
    qx::UniqueModule module(qx::LoadModuleFile(resolved.path.c_str()));
    if (!module) {
        findings.push_back(
            Problem("module-does-not-load",
                    "its module \"" + resolved.path + "\" does not load: " + Win32ErrorText(GetLastError()),
                    "check that it is a 32-bit DLL, that the DLLs it imports are present and that its "
                    "initialisation succeeds"));
        return findings;
    }

    if (framework) {
        const std::string& className = record.className.text;
        if (!ambrel::FindObjectFactory(className))
            findings.push_back(
                Problem("framework-class-unknown",
                        "the framework knows no class \"" + className + "\" after loading \"" + resolved.path +
                            "\", so the effect cannot be made",
                        "correct \"Class Name\", or install the version of the module that provides it"));
    } else if (!IsEqualCLSID(classId, qx::kModuleClassId) &&  // registers itself but serves no class
               !GetProcAddress(module.get(), "DllGetClassObject")) {
        findings.push_back(Problem("module-lacks-class-object",
                                   "its module \"" + resolved.path +
                                       "\" lacks DllGetClassObject, so QXCreateInstance cannot create the component",
                                   "point \"File\" at the module that serves the component, and register it again"));
    }
    return findings;
}

}  // namespace qxreg
