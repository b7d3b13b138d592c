// The worker's side of qxreg check: the steps, in the order a module meets
// them on a machine, each announced before it runs.
#include "qxreg/diagnosis/conformance_check.h"
#include "qxreg/diagnosis/conformance_lines.h"
#include "qxreg/diagnosis/conformance_scratch.h"

#include "EffectManager.h"
#include "common/architecture.h"
#include "common/com_ptr.h"
#include "common/proc_address.h"
#include "common/registry_layout.h"
#include "qxreg/diagnosis/effect_diagnosis.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/registry/registry_tree.h"
#include "support/lazy_import.h"
#include "registry/module_location.h"

#include <strmif.h>

#include <exception>
#include <memory>
#include <optional>

namespace qxreg {
namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Shared by the three cases in which CheckRecord finds a "File" wrong: refused by the library, a
// full path to another file, and a path that is not full.
const char kOwnHandleRemedy[] =
    "pass the module's own handle to QXRegisterServer (effectmanager::ThisModule(), or DllMain's instance), not the "
    "host's and not a path of its own";
const char kReRegisterRemedy[] = "register with effectmanager::RegisterFrameworkEffect (EffectModule.h), or QXRegisterServer with the module's own handle";

// One registered component as its key holds it (the 8-bit reads the library makes).
struct Component {
    CLSID classId;
    std::string id;  // its identifier text
    // Empty when the key has no such value. A value of the wrong type is kept as it is, so
    // CheckRecord can tell a missing value from an unreadable one.
    std::optional<RegistryValue> friendlyName, file, className, count;
    std::vector<std::string> categories;
    // Set by Registered once a category entry of the same name turns up; the component key alone
    // does not say it.
    bool isEffect = false;
    std::string subject() const {
        std::string text = id;
        if (friendlyName && friendlyName->type == REG_SZ) text += " \"" + TextOf(*friendlyName) + "\"";
        return text;
    }
    // Registry text may be stored with or without its terminating null. Cutting at the first null
    // gives the same text for both: the bytes of "abc" with a null and without one both give
    // "abc", since a find that fails keeps the whole string.
    static std::string TextOf(const RegistryValue& value) {
        std::string text(value.data.begin(), value.data.end());
        return text.substr(0, text.find('\0'));
    }
};

// A counted registration names the module by its file name alone, which
// the effect manager looks for in its host's folder: the host the check
// stands for is one installed beside the module. For as long as it lives,
// the component's "File" names the module in full, and then its own text
// again, so the registry the later steps compare is as the module wrote it.
class FileInFull {
public:
    // Acts only on a component with a count whose "File" is the module's own file name, case
    // aside. For a module C:\fx\a.ax, a "File" of "a.ax" becomes "C:\fx\a.ax" for a while; any
    // other "File" is left alone, so a wrong record is still tried as written. In every case that
    // changes nothing, key_ stays empty.
    FileInFull(const Component& component, const std::string& modulePath) {
        if (!component.count || !component.file || component.file->type != REG_SZ ||
            _stricmp(Component::TextOf(*component.file).c_str(), qx::FileNameOf(modulePath.c_str())) != 0)
            return;
        const std::string key = std::string(qx::kComponentRoot) + "\\" + component.id;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, key_.put()) != ERROR_SUCCESS) return;
        // The size of a REG_SZ counts its terminating null, hence the + 1. own_ is filled only
        // after the write succeeded, and a failed write closes the key, so an open key_ means
        // there is something to put back.
        if (RegSetValueExA(key_.get(), qx::kFileValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(modulePath.c_str()),
                           static_cast<DWORD>(modulePath.size() + 1)) == ERROR_SUCCESS)
            own_ = *component.file;
        else
            key_.reset();
    }
    ~FileInFull() {
        // Writes back the stored type and bytes rather than text built anew. A terminator gained
        // or lost here would show up as a change when the snapshots are compared after the second
        // registration.
        if (key_)
            RegSetValueExA(key_.get(), qx::kFileValue, 0, own_.type, own_.data.data(), static_cast<DWORD>(own_.data.size()));
    }
    FileInFull(const FileInFull&) = delete;
    FileInFull& operator=(const FileInFull&) = delete;

private:
    qx::UniqueHKey key_;
    RegistryValue own_;
};

// Runs one module through its life, once per object. Run sets up the scratch registry and COM, and
// RunSteps then does the work in order. The helpers return little: they write notes and findings
// to reply_ as they go, and a false or null result tells RunSteps whether the next step has
// anything to stand on. What DllRegisterServer did is judged by comparing snapshots of the scratch
// tree, while CheckRecord and Create look at each component Registered found in them.
class Check {
public:
    Check(const std::string& path, const ElsewherePlaces& elsewhere, WorkerReply& reply)
        : path_(path), elsewhere_(elsewhere), reply_(reply) {}

    void Run(const std::string& scratchName) {
        Step("making the scratch registry");
        CheckScratch scratch(scratchName);
        if (!scratch.error().empty()) {
            Report("check-failed", path_, scratch.error(), "run qxreg check again");
            return;
        }
        // Borrowed from the local object above, for the snapshots RunSteps takes. It is cleared
        // again before that object goes, so no pointer to it is left behind.
        scratch_ = &scratch;
        // COM for the calling thread, for the module and for COM-made effects.
        const bool com = SUCCEEDED(qx::lazy::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        RunSteps();
        scratch_ = nullptr;
        // Each successful CoInitializeEx needs its own CoUninitialize, S_FALSE (already
        // initialised) included; a failed one must not be balanced. It comes after RunSteps
        // because the effects made there need COM until they are released.
        if (com) qx::lazy::CoUninitialize();
    }

private:
    void Step(const std::string& text) {
        reply_.Add({kLineStep, text});
        // Without the flush, a crash in the step could take its own announcement with it, and
        // InterpretConformance would name the step before.
        reply_.Flush();
    }
    void Note(const std::string& text) { reply_.Add({kLineNote, text}); }
    void Report(const char* code, const std::string& subject, const std::string& problem, const std::string& remedy,
                const std::string& component = std::string()) {
        // InterpretConformance accepts a finding only with exactly six fields in this order. The
        // empty default for component keeps the number right for findings about the module as a
        // whole; a field added here alone would make the tool drop every finding.
        reply_.Add({kLineFinding, code, subject, problem, remedy, component});
    }
    void ReportOn(const Component& component, const char* code, const std::string& problem, const std::string& remedy) {
        Report(code, component.subject(), problem, remedy, component.id);
    }

    // Where a host's loader finds the DLLs it imports, from the files.
    void SearchImports() {
        const ImportSearch imports = SearchImportsAsHost(path_, elsewhere_);
        // Kept for Load, which uses it to decide whether a missing DLL has been explained already.
        missedImports_ = imports.missed.size();
        for (const MissedImport& missed : imports.missed)
            Report("import-not-found", path_, MissedImportProblem(missed), MissedImportRemedy(missed));
        // A search that failed may have no missed imports to show either, so the praise needs an
        // empty error as well as an empty list.
        if (imports.error.empty() && imports.missed.empty())
            Note("every DLL it imports is beside it or in the system folder, where a host's loader finds it");
    }

    // As a host loads it: its imports from its own folder and the system
    // folder, nothing from PATH, the current folder or the worker's folder.
    bool Load() {
        reply_.Loading();
        // These flags replace the usual search order. LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR takes the
        // folder from the name passed in, so path_ has to be a full path.
        module_.reset(LoadLibraryExA(path_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
        // Read straight after the load, since reply_.Loaded() may make calls of its own that
        // overwrite the thread's last error.
        const DWORD error = GetLastError();
        reply_.Loaded();
        // Only ERROR_MOD_NOT_FOUND together with at least one missed import is passed over. The
        // same code with none missed, or any other code, gets a finding here, so a failed load
        // does not end the check unexplained.
        if (!module_) {
            // The import findings say what is missing already.
            if (error != ERROR_MOD_NOT_FOUND || missedImports_ == 0)
                Report("module-does-not-load", path_, "the module does not load: " + Win32ErrorText(error),
                       std::string("check that it is a ") + qx::kArchitectureWords +
                           " DLL, that the DLLs it imports are present and that its initialisation succeeds");
            return false;
        }
        return true;
    }

    // An entry point by its plain name; a module that exports only the
    // decorated stdcall name is told how to build it.
    FARPROC Entry(const char* name, bool required) {
        if (FARPROC entry = GetProcAddress(module_.get(), name)) return entry;
        const std::string decorated = std::string(name) + "@0";
        // A 32-bit stdcall function without arguments can be exported as DllRegisterServer@0. It
        // is reported but not returned: callers that ask for the plain name would not reach it, so
        // the check does not call it either. This is looked at before `required`, because the
        // wrong name is worth telling in both cases.
        if (GetProcAddress(module_.get(), decorated.c_str()))
            Report("entry-point-decorated", path_,
                   std::string("it exports only the decorated name ") + decorated + ", so regsvr32, installers and qxreg find no " + name,
                   "link with -Wl,--kill-at or a .def file, or build the module with effectmanager_add_effect_module");
        else if (required)
            Report("entry-point-missing", path_, std::string("it exports no ") + name,
                   std::string("define and export ") + name + " (declare it by including EffectModule.h)");
        return nullptr;
    }

    // Calls an entry point; false, with a finding, when it does not return 0.
    bool Call(FARPROC entry, const char* name, const char* code) {
        const HRESULT value = qx::ExportAs<EntryPoint>(entry)();
        const std::string result = std::string(name) + " returned " + RegistrationResultName(value);
        // Only an exact 0 passes. S_FALSE, which is 1 and a success code to COM, is reported as a
        // failure, so SUCCEEDED would be the wrong test here.
        if (value == 0) {
            Note(result);
            return true;
        }
        Report(code, path_, result, "make it return 0 (QXINTRFC_OK) when it succeeds");
        return false;
    }

    // Three snapshots carry the argument: `before`, `registered` and `again`. The first two show
    // what a registration writes, the last two what repeating it does, and the tree after removal
    // is held against `before`. A step that fails returns at once, because the later comparisons
    // would then describe a state the module was never meant to leave. A missing
    // DllUnregisterServer stops nothing until the second registration has been compared.
    void RunSteps() {
        Step("loading the module");
        SearchImports();
        if (!Load()) return;
        // Asked of the loaded module instead of taken from path_: a module that registers its own
        // handle gets its name from the loader too, so the two can be compared as text.
        const std::string modulePath = ModuleFileName(module_.get());
        FARPROC registerEntry = Entry("DllRegisterServer", true);
        FARPROC unregisterEntry = Entry("DllUnregisterServer", true);
        if (!registerEntry) return;

        // Taken after the load, so that anything the module writes while it initialises is not put
        // down to DllRegisterServer.
        const TreeSnapshot before = scratch_->Snapshot();
        Step("running DllRegisterServer");
        if (!Call(registerEntry, "DllRegisterServer", "register-failed")) return;
        const TreeSnapshot registered = scratch_->Snapshot();
        std::vector<Component> components = Registered(before, registered);
        // Registered has reported the reason already, and without a component there is nothing to
        // make, repeat or compare.
        if (components.empty()) return;
        Step("checking what DllRegisterServer wrote");
        // Has to happen while the module is loaded: CheckRecord asks FindObjectFactory for the
        // framework class, and the module makes that class known by being loaded.
        for (const Component& component : components) CheckRecord(component, modulePath);

        for (const Component& component : components) {
            if (!component.isEffect) continue;
            Step("creating the effect " + component.subject());
            Create(component, modulePath);
        }
        // The effect manager goes before DllCanUnloadNow is asked and the module is freed, so that
        // nothing it may still hold is counted against the module.
        host_.reset();

        Step("asking DllCanUnloadNow");
        if (auto canUnload = qx::ProcAddress<CanUnloadNow>(module_.get(), "DllCanUnloadNow")) {
            const HRESULT value = canUnload();
            if (value == S_OK)
                Note("DllCanUnloadNow returned S_OK with every object released");
            else
                Report("cannot-unload-now", path_,
                       "DllCanUnloadNow returned " + HresultText(value) + " though every object made was released",
                       "count only live objects and server locks, and release what the module holds itself");
        } else {
            Note("no DllCanUnloadNow (a module of framework filters needs none; COM never frees a server without one)");
        }

        Step("unloading the module");
        // Both entry pointers lead into the module and must not be called from here on.
        // registerEntry is fetched anew after the second load; unregisterEntry is used only as a
        // null test until it is fetched anew too.
        module_.reset();
        // GetModuleHandleA takes no reference, so asking does not itself keep the module loaded. A
        // handle here means someone else still holds one.
        if (GetModuleHandleA(modulePath.c_str()))
            Report("module-stays-loaded", path_, "the module is still loaded after every object made was released and it was freed",
                   "do not pin the module (GetModuleHandleEx with GET_MODULE_HANDLE_EX_FLAG_PIN, a LoadLibrary of itself)");

        Step("loading the module again");
        if (!Load()) return;
        // GetProcAddress directly rather than Entry, which would report a missing or decorated
        // name a second time.
        registerEntry = GetProcAddress(module_.get(), "DllRegisterServer");
        Step("running DllRegisterServer again");
        if (!registerEntry || !Call(registerEntry, "DllRegisterServer", "register-failed")) return;
        const TreeSnapshot again = scratch_->Snapshot();
        const bool counted = CheckRepeat(registered, again);

        if (!unregisterEntry) return;
        unregisterEntry = GetProcAddress(module_.get(), "DllUnregisterServer");
        Step("running DllUnregisterServer");
        if (!Call(unregisterEntry, "DllUnregisterServer", "unregister-failed")) return;
        if (counted) {
            // Two counted registrations: the first removal only lowers the count.
            const std::vector<TreeChange> changes = CompareSnapshots(registered, scratch_->Snapshot());
            // With "RefCount" at 1 in `registered` and 2 after the repeat, one removal must bring
            // it back to 1, which leaves no difference at all. A removal that deletes the key
            // straight away, or lowers nothing, shows up here as a change.
            if (!changes.empty())
                Report("count-unbalanced", path_,
                       "after two counted registrations, one DllUnregisterServer should leave the first "
                       "registration's record as it was; it " + DescribeChanges(InnermostChanges(changes), 5),
                       "unregister each component once per DllUnregisterServer, with QXUnregisterServer");
            Step("running DllUnregisterServer again");
            if (!Call(unregisterEntry, "DllUnregisterServer", "unregister-failed")) return;
        }
        // By now every registration has been matched by a removal, one for a plain module and two
        // for a counted one, so the tree should equal the first snapshot.
        CheckRemoval(before, scratch_->Snapshot());
        module_.reset();
    }

    // The components whose keys the registration added, with what their keys hold.
    std::vector<Component> Registered(const TreeSnapshot& before, const TreeSnapshot& after) {
        // Changes are named by their whole path, hive included, so the prefixes are built the same
        // way. The closing backslash keeps out the root keys themselves and any neighbour whose
        // name merely starts alike.
        const std::string root = std::string("HKEY_LOCAL_MACHINE\\") + qx::kComponentRoot + "\\";
        const std::string categoryRoot = std::string("HKEY_LOCAL_MACHINE\\") + qx::kCategoryRoot + "\\";
        std::vector<Component> components;
        // Collected first and matched after the loop, because a category entry may come up among
        // the changes before the component key it belongs to.
        std::vector<std::pair<std::string, std::string>> entries;  // category, entry name
        std::vector<TreeChange> changes = CompareSnapshots(before, after);
        for (const TreeChange& change : changes) {
            if (change.kind != TreeChange::kAdded) {
                Report("register-changed-other", path_,
                       "DllRegisterServer " + DescribeChange(change) + ", which it had not written",
                       "write only the module's own records");
                continue;
            }
            // Added values are passed over here; ReadRecord reads a component's values from its
            // key.
            if (!change.isKey) continue;
            if (change.name.compare(0, categoryRoot.size(), categoryRoot) == 0) {
                const std::string rest = change.name.substr(categoryRoot.size());
                const std::size_t slash = rest.find('\\');
                // Exactly one backslash marks an entry. "Category\Entry" is split into its two
                // names, while "Category" alone is the category's own key and "Category\Entry\Sub"
                // lies below an entry; both are skipped.
                if (slash != std::string::npos && rest.find('\\', slash + 1) == std::string::npos)
                    entries.emplace_back(rest.substr(0, slash), rest.substr(slash + 1));
            } else if (change.name.compare(0, root.size(), root) == 0 &&
                       change.name.find('\\', root.size()) == std::string::npos) {
                const std::string name = change.name.substr(root.size());
                if (name == qx::kCategoryKey) continue;
                // A name that is no identifier text makes no component. If the module wrote only
                // such keys, the list stays empty and the finding for no component key follows
                // this one.
                auto classId = IsClassIdKeyName(name) ? ParseClassId(name) : std::nullopt;
                if (!classId) {
                    Report("component-key-not-class-id", path_,
                           "it wrote the component key \"" + name + "\", which is no class identifier text",
                           kReRegisterRemedy);
                    continue;
                }
                Component component;
                component.classId = *classId;
                component.id = name;
                ReadRecord(component);
                components.push_back(component);
            }
        }
        for (const auto& [category, entry] : entries) {
            bool found = false;
            // Names are compared without regard to case, as the registry does with keys. isEffect
            // is only ever raised, so a component entered in several categories stays an effect
            // whichever entry comes last.
            for (Component& component : components)
                if (_stricmp(component.id.c_str(), entry.c_str()) == 0) {
                    found = true;
                    component.categories.push_back(category);
                    component.isEffect = component.isEffect || category == qx::kEffectCategory;
                }
            if (!found)
                Report("category-entry-without-component", "category entry " + category + "\\" + entry,
                       "DllRegisterServer entered \"" + entry + "\" in " + category +
                           ", but wrote no component key of that name",
                       "register the component and its category entry with one QXRegisterServer call");
        }
        // Tells two empty results apart: nothing changed at all, or something was written but no
        // usable component key among it.
        if (components.empty() && changes.empty())
            Report("nothing-registered", path_, "DllRegisterServer returned 0 but wrote nothing",
                   "register each effect in DllRegisterServer (effectmanager::RegisterFrameworkEffect)");
        else if (components.empty())
            Report("nothing-registered", path_, "DllRegisterServer wrote no component key", kReRegisterRemedy);
        else {
            bool anyEffect = false;
            for (const Component& component : components) anyEffect = anyEffect || component.isEffect;
            if (!anyEffect)
                Report("no-effect-registered", path_,
                       std::string("none of its components is in the category ") + qx::kEffectCategory +
                           ", so the effect manager offers none",
                       std::string("give QXRegisterServer the category \"") + qx::kEffectCategory + "\"");
        }
        return components;
    }

    void ReadRecord(Component& component) {
        const std::string key = std::string(qx::kComponentRoot) + "\\" + component.id;
        for (const RegistryValue& value : ListValues(HKEY_LOCAL_MACHINE, key)) {
            // The registry lists a key's default value under an empty name; that is where the
            // friendly name lives.
            if (value.name.empty()) component.friendlyName = value;
            else if (_stricmp(value.name.c_str(), qx::kFileValue) == 0) component.file = value;
            else if (_stricmp(value.name.c_str(), qx::kClassNameValue) == 0) component.className = value;
            else if (_stricmp(value.name.c_str(), qx::kCountValue) == 0) component.count = value;
        }
    }

    void CheckRecord(const Component& component, const std::string& modulePath) {
        if (!component.friendlyName || component.friendlyName->type != REG_SZ || Component::TextOf(*component.friendlyName).empty())
            ReportOn(component, "friendly-name-missing", "its component key has no friendly name (a REG_SZ default value)",
                     "give QXRegisterServer the effect's name");
        if (component.count && (component.count->type != REG_DWORD || component.count->data.size() != 4))
            ReportOn(component, "count-unreadable", "its \"RefCount\" is not a REG_DWORD", "leave \"RefCount\" to QXRegisterServerEx");
        else if (component.count) {
            // The type and the size of four bytes were checked in the branch above, so the copy
            // stays inside the data.
            DWORD count = 0;
            memcpy(&count, component.count->data.data(), 4);
            if (count != 1)
                ReportOn(component, "count-unbalanced",
                         "one DllRegisterServer left \"RefCount\" at " + std::to_string(count) +
                             ", so one DllUnregisterServer will not remove it",
                         "register each component once per DllRegisterServer");
        }

        if (!component.file || component.file->type != REG_SZ) {
            ReportOn(component, "file-missing", "its component key has no \"File\" (REG_SZ)", kReRegisterRemedy);
        } else {
            const std::string file = Component::TextOf(*component.file);
            // The check runs from a folder of its own, which no host shares:
            // a relative "File" is only compared where it names the module
            // by a counted registration's file name.
            char located[MAX_PATH];
            const bool refused = !qx::LocateModuleFile(file.c_str(), located);
            // LocateModuleFile hands a full path back unchanged, so equality with its result
            // stands for "full": "C:\fx\a.ax" passes, while "a.ax" comes back with a folder in
            // front and does not. The branches then run from refused, to full but another file, to
            // a counted registration's bare file name, which is only noted, to everything else
            // that is not full. A full path to this module falls through all of them in silence.
            const bool full = !refused && file == located;
            const bool bare = qx::IsBareModuleName(file.c_str());
            if (refused)
                ReportOn(component, "file-wrong",
                         "its \"File\" is \"" + file +
                             "\", which the library loads nothing for: it leans on the current drive or folder, or "
                             "makes too long a path; not the module \"" + modulePath + "\"",
                         kOwnHandleRemedy);
            else if (full && _stricmp(file.c_str(), modulePath.c_str()) != 0)
                ReportOn(component, "file-wrong", "its \"File\" is \"" + file + "\", not the module \"" + modulePath + "\"",
                         kOwnHandleRemedy);
            else if (!full && bare && component.count && _stricmp(file.c_str(), qx::FileNameOf(modulePath.c_str())) == 0)
                Note(component.id + ": a counted registration names the module by its file name \"" + file +
                     "\", which hosts load from their own folder");
            else if (!full)
                ReportOn(component, "file-wrong",
                         "its \"File\" is \"" + file + "\", not a full path: which file it names is up to each host's folder (" +
                             (bare && component.className
                                  ? "the effect manager looks for a bare name beside the host executable, then in the system folder"
                                  : "the library looks for it under the host executable's folder") +
                             "), not the module \"" + modulePath + "\"",
                         kOwnHandleRemedy);
        }

        if (component.className) {
            const std::string className = Component::TextOf(*component.className);
            // The text must leave room for its terminating null, so a length equal to
            // kEffectValueCapacity is already one too many.
            if (component.className->type != REG_SZ || className.size() >= qx::kEffectValueCapacity)
                ReportOn(component, "class-name-unreadable",
                         "its \"Class Name\" is not a REG_SZ of at most " + LongestEffectValue() +
                             " characters: the effect manager makes the effect through COM instead",
                         "write the framework class's name as \"Class Name\"");
            else if (!ambrel::FindObjectFactory(className))
                ReportOn(component, "framework-class-unknown",
                         "its \"Class Name\" is \"" + className + "\", but the loaded module makes no framework class of that name known",
                         "write the name that the module's ObjectFactoryClass is made with");
        } else if (component.isEffect) {
            // Only effects without a "Class Name" come here. A component in no effect category is
            // not made by the check, so its COM server is not looked at.
            CheckComServer(component, modulePath);
        }
    }

    // An effect with no "Class Name" is made through COM: its class must
    // lead COM to this module.
    void CheckComServer(const Component& component, const std::string& modulePath) {
        const std::string key = "CLSID\\" + component.id + "\\InprocServer32";
        std::optional<std::string> server;
        // HKEY_CLASSES_ROOT is normally a merged view that takes in
        // HKEY_LOCAL_MACHINE\SOFTWARE\Classes. Once redirected it is a plain key, so a module that
        // writes to the machine's classes directly would seem unregistered without the second
        // look. The first place that names a server wins.
        for (HKEY hive : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
            const std::string path = hive == HKEY_CLASSES_ROOT ? key : "SOFTWARE\\Classes\\" + key;
            for (const RegistryValue& value : ListValues(hive, path))
                if (value.name.empty() && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) server = Component::TextOf(value);
            if (server) break;
        }
        if (!server)
            ReportOn(component, "com-server-not-registered",
                     "it has no \"Class Name\", so the effect manager makes it through COM, but "
                     "HKEY_CLASSES_ROOT\\" + key + " names no module",
                     "write \"Class Name\" for a framework filter, or register the class's InprocServer32 in DllRegisterServer");
        else if (_stricmp(server->c_str(), modulePath.c_str()) != 0)
            ReportOn(component, "com-server-wrong",
                     "COM would load \"" + *server + "\" for it, not the module \"" + modulePath + "\"",
                     "register the module's own full path as InprocServer32");
    }

    void Create(const Component& component, const std::string& modulePath) {
        const std::string name = component.friendlyName ? Component::TextOf(*component.friendlyName) : std::string();
        // The presence of "Class Name" alone decides the way, whatever its type or length; an
        // unreadable one has had its finding from CheckRecord.
        if (!component.className) {
            CreateThroughCom(component);
            return;
        }
        // Lives until Create returns, by whichever way, so that both CreateFilter and the retrace
        // in DiagnoseMissingFilter see the full path, and the module's own text is back before the
        // next component is tried.
        const FileInFull inFull(component, modulePath);
        // The check has COM for its thread already.
        if (!host_) host_.reset(new effectmanager::EffectHost("qxreg", effectmanager::ComSetUp::ByCaller));
        // One host serves all the framework effects. A host that failed stays in host_, so each
        // later effect gets the same finding instead of a new attempt.
        if (!host_->error().empty()) {
            Report("check-failed", component.subject(), host_->error(), "run qxreg check again");
            return;
        }
        effectmanager::FilterRequest made;
        // An exception from one filter's constructor becomes a finding on that component; the
        // remaining effects and the unload and removal steps still run.
        try {
            made = host_->CreateFilter({name, component.classId});
        } catch (const std::exception& failure) {
            ReportOn(component, "effect-constructor-threw",
                     std::string("making its filter threw: ") + failure.what(),
                     "let the filter's constructor succeed; do fallible work later, where a failure can be reported");
            return;
        } catch (...) {
            ReportOn(component, "effect-constructor-threw", "making its filter threw an exception of unknown type",
                     "let the filter's constructor succeed; do fallible work later, where a failure can be reported");
            return;
        }
        // The filter is described while it is alive and then released at once. One still held
        // would keep DllCanUnloadNow from answering S_OK and would outlive the code it runs on
        // when the module is freed.
        if (made.filter) {
            Note(component.id + ": made " + DescribeFilter(*made.filter) + " and released it");
            made.filter.reset();
            return;
        }
        // Asked in this order because the retrace is only of use once the effect manager has
        // answered that it made no filter, with memory to spare.
        const std::string why = made.outOfMemory ? std::string("memory ran out")
                                : !made.replied  ? std::string("the effect manager gave no answer")
                                                 : DiagnoseMissingFilter(*host_, component.classId);
        // The retrace catches what the framework's creation threw.
        const bool threw = why.find("could not create") != std::string::npos || why.find("threw") != std::string::npos;
        // `threw` rests on the words "could not create" and "threw" in the text that comes back.
        // Rewording that text in DiagnoseMissingFilter would turn constructor failures into
        // "effect-not-created", with the wrong remedy.
        ReportOn(component, threw ? "effect-constructor-threw" : "effect-not-created",
                 "the effect manager made no filter for it: " + why,
                 threw ? "let the filter's constructor succeed; do fallible work later, where a failure can be reported"
                       : "make \"Class Name\" name a filter class (derived from CFilter) of the module");
    }

    // Through the module's own class object, as COM would once it found the
    // module: COM itself reads the machine's real class registrations, which
    // the scratch registry cannot stand in for.
    void CreateThroughCom(const Component& component) {
        auto getClassObject = qx::ProcAddress<GetClassObject>(module_.get(), "DllGetClassObject");
        if (!getClassObject) {
            ReportOn(component, "module-lacks-class-object",
                     "it is made through COM (no \"Class Name\"), but the module exports no DllGetClassObject",
                     "export DllGetClassObject, or write \"Class Name\" for a framework filter");
            return;
        }
        qx::ComPtr<IClassFactory> factory;
        HRESULT hr = getClassObject(component.classId, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
        // After a failed call the out pointer cannot be relied on, so it is emptied. The test
        // below then covers both a failure and a success code that came with a null pointer, and
        // the second call is treated the same way.
        if (FAILED(hr)) factory.release();
        if (!factory) {
            ReportOn(component, "com-class-object-failed", "DllGetClassObject gave no class factory: " + HresultText(hr),
                     "serve the registered class identifier from DllGetClassObject");
            return;
        }
        qx::ComPtr<IBaseFilter> filter;
        hr = factory.get()->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.put()));
        if (FAILED(hr)) filter.release();
        if (!filter) {
            ReportOn(component, "effect-not-created", "its class factory made no DirectShow filter (IBaseFilter): " + HresultText(hr),
                     "make the class a DirectShow filter, or write \"Class Name\" for a framework filter");
            return;
        }
        // Both pointers go when the function returns, the filter before the factory because it was
        // declared later, so neither is left when the module is asked whether it can unload.
        Note(component.id + ": made a DirectShow filter through the module's class factory and released it");
    }

    // A second registration changes nothing, or, for a counted one, only
    // raises each count by one. True for a counted one.
    bool CheckRepeat(const TreeSnapshot& first, const TreeSnapshot& second) {
        const std::vector<TreeChange> changes = CompareSnapshots(first, second);
        // Starts false when nothing changed, so a plain repeatable registration is not taken for a
        // counted one. Otherwise it stays true only if every single change is a count raised by
        // one: "RefCount" from 1 to 2 keeps it, while the same raise beside a changed "File" ends
        // in "registration-not-repeatable".
        bool counted = !changes.empty();
        for (const TreeChange& change : changes) {
            // Relies on how a snapshot names a value: the key's path, then the word value and the
            // quoted name. If that form changed, no count would be recognised here. The size test
            // below keeps the start of the comparison from going under zero.
            const std::string suffix = std::string(" value \"") + qx::kCountValue + "\"";
            bool raised = change.kind == TreeChange::kChanged && change.name.size() > suffix.size() &&
                          change.name.compare(change.name.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (raised) {
                // A changed entry is in both snapshots, so at() finds it in each. Type and size
                // are checked before the copies, since a module may have written anything under
                // this name.
                const SnapshotEntry& a = first.at(change.name);
                const SnapshotEntry& b = second.at(change.name);
                DWORD x = 0, y = 0;
                raised = a.type == REG_DWORD && b.type == REG_DWORD && a.data.size() == 4 && b.data.size() == 4;
                if (raised) {
                    memcpy(&x, a.data.data(), 4);
                    memcpy(&y, b.data.data(), 4);
                    raised = y == x + 1;
                }
            }
            counted = counted && raised;
        }
        if (!changes.empty() && !counted)
            Report("registration-not-repeatable", path_,
                   "registering again changed the registry: it " + DescribeChanges(InnermostChanges(changes), 5),
                   "write the same records every time (a repeated registration overwrites them)");
        if (counted) Note("registering again raised each registration count by one: a counted registration");
        else if (changes.empty()) Note("registering again changed nothing");
        // RunSteps takes this as the number of removals to expect: true for two, false for one.
        return counted;
    }

    void CheckRemoval(const TreeSnapshot& before, const TreeSnapshot& after) {
        // Added entries are what the removal forgot; changed or missing ones are what it damaged,
        // or what the registration had altered and nobody put back. Both kinds can be found in one
        // run, and each gets its own finding.
        std::vector<TreeChange> left, other;
        for (const TreeChange& change : CompareSnapshots(before, after))
            (change.kind == TreeChange::kAdded ? left : other).push_back(change);
        if (!left.empty())
            Report("left-behind", path_,
                   "after DllUnregisterServer, what was not there before the registration remains: " +
                       DescribeChanges(InnermostChanges(left), 8, false),
                   "remove each component with QXUnregisterServer and the category it was registered in "
                   "(effectmanager::UnregisterEffect), and delete whatever else DllRegisterServer wrote");
        if (!other.empty())
            Report("removal-changed-other", path_,
                   "after DllUnregisterServer the registry differs from before the registration: " + DescribeChanges(InnermostChanges(other), 8),
                   "remove only the module's own records");
        if (left.empty() && other.empty())
            Note("in the scratch registry, DllUnregisterServer removed everything DllRegisterServer wrote, and changed "
                 "nothing else there");
    }

    std::string path_;
    // Only a reference, so the caller's object has to outlive the check; RunConformanceCheck keeps
    // it in a local for the whole call.
    const ElsewherePlaces& elsewhere_;
    std::size_t missedImports_ = 0;
    WorkerReply& reply_;
    // Not owned, and set only while Run is in RunSteps.
    CheckScratch* scratch_ = nullptr;
    qx::UniqueModule module_;
    std::unique_ptr<effectmanager::EffectHost> host_;
};

}  // namespace

void RunConformanceCheck(const WorkerLine& request, WorkerReply& reply) {
    // The number has to match what ConformanceRequest sends: the job name and five fields after
    // it. Another length is answered with an error and no kLineDone, so the report is not marked
    // completed.
    if (request.size() != 6) {
        reply.Add({kAnswerError, "a conformance check takes a module, a scratch key name and the tool's places"});
        return;
    }
    ElsewherePlaces elsewhere;
    elsewhere.toolFolder = request[3];
    elsewhere.currentFolder = request[4];
    elsewhere.pathFolders = ElsewherePlaces::SplitPath(request[5]);
    // The object is a temporary, gone at the end of this statement. A module still loaded after an
    // early return is therefore freed before kLineDone is added, and a crash while it is freed is
    // not hidden behind a finished check.
    Check(request[1], elsewhere, reply).Run(request[2]);
    // Sent after an early return from Run as well; the findings tell what stopped it.
    reply.Add({kLineDone});
}

}  // namespace qxreg
