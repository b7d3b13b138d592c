/*
 * Reads what COM's class registration says about a class's in-process server and turns it into
 * findings. ReadComRegistration goes from the class key to InprocServer32 to its values and stops
 * at the first key it cannot open, leaving the later fields unset. CheckComRegistration judges
 * that record in the same order without going back to the registry; it only opens the server file
 * to learn its architecture. Both run in one process, so what they see is the view of that
 * process.
 */
#include "qxreg/diagnosis/com_registration.h"

#include "common/unique_handle.h"
#include "qxreg/diagnosis/module_architecture.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/class_id.h"

#include <vector>

namespace qxreg {
namespace {

// The remedy shared by the findings made through Problem; the architecture mismatch brings its
// own, since registering the same module again would not cure it.
const char kRegisterWithCom[] =
    "register its module with COM again (its installer, or regsvr32 on the module), or, for a framework filter, "
    "give the effect its \"Class Name\"";

// The models COM knows; without the value COM makes the object in the
// process's main single-threaded apartment, which is legal.
const char* const kThreadingModels[] = {"Apartment", "Both", "Free", "Neutral"};

// A value's type and bytes as text; false when it does not exist.
bool QueryText(HKEY key, const char* name, DWORD& type, std::string& text) {
    // One byte more than is offered to the registry is kept for the terminator: 261 bytes here, of
    // which 260 are offered.
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size() - 1);
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        // The call has set size to the length needed, so a value of 300 bytes gets a buffer of 301
        // and a second try. It is a loop because the value may grow between two calls.
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size + 1);
            continue;
        }
        if (rc != ERROR_SUCCESS) return false;
        // Stored text need not end in a terminator.
        buffer[size] = '\0';
        // Copies up to the first NUL, whatever the type. For a value that is not text the result
        // is only its leading bytes, so callers have to look at type as well.
        text.assign(buffer.data());
        return true;
    }
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Where COM's loader finds the server: environment strings expanded for
// REG_EXPAND_SZ, a bare name by the search path.
std::string LocateServer(DWORD type, const std::string& server) {
    std::string path = server;
    if (type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH];
        DWORD length = ExpandEnvironmentStringsA(server.c_str(), expanded, MAX_PATH);
        // On success the length counts the terminator, so exactly MAX_PATH still fits and only
        // more is too long.
        if (length == 0 || length > MAX_PATH) return std::string();
        path = expanded;
    }
    char found[MAX_PATH];
    char* namePart = nullptr;
    // Fails when no such file exists, even for a full path, which is why an empty result can be
    // reported as a missing module. Here a successful length leaves the terminator out, so
    // MAX_PATH itself is already too long, unlike in the test above.
    DWORD length = SearchPathA(nullptr, path.c_str(), nullptr, MAX_PATH, found, &namePart);
    if (length == 0 || length >= MAX_PATH) return std::string();
    return found;
}

Finding Problem(const char* code, const std::string& problem) { return {std::string(), problem, kRegisterWithCom, code, std::string()}; }

}  // namespace

ComRegistration ReadComRegistration(const CLSID& classId) {
    ComRegistration out;
    qx::UniqueHKey classKey, inproc;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + FormatClassId(classId)).c_str(), 0, KEY_READ, classKey.put()) !=
        ERROR_SUCCESS)
        return out;
    out.classKey = true;
    if (RegOpenKeyExA(classKey.get(), "InprocServer32", 0, KEY_READ, inproc.put()) != ERROR_SUCCESS) return out;
    out.inprocKey = true;
    // QueryText has to come first, as it fills the type and text that the other conditions test.
    // serverFile stays empty when the value is not text, is empty, or leads to no file;
    // CheckComRegistration tells these apart by looking at type and text before the file.
    if (QueryText(inproc.get(), nullptr, out.serverType, out.server) && IsText(out.serverType) && !out.server.empty())
        out.serverFile = LocateServer(out.serverType, out.server);
    // False here is no problem in itself: a class without a ThreadingModel is legal and gets no
    // finding.
    out.threadingSet = QueryText(inproc.get(), "ThreadingModel", out.threadingType, out.threadingModel);
    return out;
}

// Meant for a component that is made through COM: the wording says that it has no usable "Class
// Name", and nothing here checks that. A missing key gives a single finding, since nothing below
// it can be judged. Otherwise there are at most two, one for the server and one for the threading
// model.
std::vector<Finding> CheckComRegistration(const CLSID& classId, const ComRegistration& registration) {
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + FormatClassId(classId);
    const std::string how = "it is made through COM (it has no \"Class Name\" the effect manager reads), but ";
    if (!registration.classKey)
        return {Problem("com-class-not-registered",
                        how + "COM does not know the class: " + key + " does not exist, so creating it fails with " +
                            HresultText(REGDB_E_CLASSNOTREG))};
    if (!registration.inprocKey)
        return {Problem("com-no-inproc-server",
                        how + "COM has no in-process server for the class: " + key +
                            "\\InprocServer32 does not exist, so creating it fails with " +
                            HresultText(REGDB_E_CLASSNOTREG))};
    std::vector<Finding> findings;
    // The chain goes from the value to the file, and its first match hides the rest: no default
    // value, not text or empty, no such file, wrong architecture. A file whose architecture cannot
    // be read gets no finding.
    if (registration.serverType == REG_NONE)
        findings.push_back(Problem("com-server-unreadable", how + key + "\\InprocServer32 has no default value naming its module"));
    else if (!IsText(registration.serverType) || registration.server.empty())
        findings.push_back(Problem("com-server-unreadable",
                                   how + "the default value of " + key + "\\InprocServer32 is " +
                                       RegistryTypeName(registration.serverType) +
                                       (IsText(registration.serverType) ? " and empty" : "") +
                                       ", not the path of its module"));
    else if (registration.serverFile.empty())
        findings.push_back(Problem("com-server-missing", how + "its InprocServer32 module \"" + registration.server +
                                                             "\" does not exist, so COM cannot load it"));
    else if (const ModuleArchitecture architecture = ReadModuleArchitecture(registration.serverFile);
             architecture.read && !architecture.OfOwnView())
        findings.push_back({std::string(),
                            how + "its InprocServer32 module \"" + registration.serverFile + "\" is " +
                                architecture.Words() + ", which COM cannot load into a " + ViewWords(kOwnView) + " host",
                            std::string("register the class's ") + ViewWords(kOwnView) +
                                " server with COM (its installer, or the regsvr32 of its architecture), or register "
                                "the effect in the view of its server's architecture",
                            "architecture-mismatch", std::string()});
    if (registration.threadingSet) {
        bool known = false;
        for (const char* model : kThreadingModels)
            known = known || _stricmp(model, registration.threadingModel.c_str()) == 0;
        // Both type and word must fit. "apartment" as REG_SZ passes because case is ignored, while
        // "Both" stored as REG_EXPAND_SZ is reported.
        if (registration.threadingType != REG_SZ || !known)
            findings.push_back(Problem("com-threading-model",
                                       how + "its ThreadingModel is " + RegistryTypeName(registration.threadingType) +
                                           " \"" + registration.threadingModel +
                                           "\", none of Apartment, Both, Free or Neutral: COM takes the class for "
                                           "single-threaded and makes it only in the process's main apartment"));
    }
    return findings;
}

}  // namespace qxreg
