// Where the DLLs a module imports are found when a host loads it. A host
// loads an effect module by its full path with its imports searched in the
// module's own folder and in the system folder (as LoadLibraryExA with
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 does, and
// regsvr32 and an installer in another folder find no more). A DLL found
// only in qxreg's own folder, on PATH or in the current folder loads the
// module in qxreg and in no host. The search reads import tables from the
// files (import_table.h) and follows the DLLs found, since their imports
// must be found the same way; it never relies on what the calling process
// has loaded, so the tool's own DLLs (the library, the framework, the
// compiler's runtime) cannot stand in for a module's missing ones.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qxreg {

// The places a host does not search but the process that loads the module
// here might: where it tells a DLL that a host would miss.
struct ElsewherePlaces {
    std::string toolFolder;     // qxreg's own folder
    std::string currentFolder;
    std::vector<std::string> pathFolders;  // PATH's folders (WINEPATH's among them under Wine)

    // This process's own.
    static ElsewherePlaces OfThisProcess();
    // PATH's folders from its text ("C:\a;\"C:\b c\";;C:\d").
    static std::vector<std::string> SplitPath(const std::string& path);
    std::string JoinedPath() const;
};

// An import a host's loader does not find.
struct MissedImport {
    std::string dll;         // as the import table names it ("EffectManager.dll")
    std::string importedBy;  // the file name of the DLL that imports it; empty for the module itself
    // Where else it lies, in words with the folder ("qxreg's own folder
    // (C:\Tools)", "PATH (C:\Lib)", "the current folder (C:\Work)"); empty
    // when it is nowhere.
    std::vector<std::string> foundElsewhere;
};

struct ImportSearch {
    // The module's own import table could not be read: why (then nothing
    // else is known; the load tells what is wrong with the file).
    std::string error;
    // DLLs found beside the module, their own imports followed: full paths.
    std::vector<std::string> beside;
    std::vector<MissedImport> missed;
};

// The import tables read and the files looked for so far, for a search over
// many modules that share DLLs and folders (doctor's); the files are taken
// to stay as they are while it lives.
class ImportTables {
public:
    // The names `path`'s table lists; false, with why, as ReadImportedNames.
    bool Names(const std::string& path, std::vector<std::string>& names, std::string& error);
    // folder\name when that file exists, else empty.
    std::string Find(const std::string& folder, const std::string& name);

private:
    struct Read {
        bool ok;
        std::vector<std::string> names;
        std::string error;
    };
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, Read, NoCaseLess> read_;
    std::map<std::string, std::string, NoCaseLess> found_;  // folder\name: the file, or empty
};

// `tables`, when given, keeps the tables of the DLLs followed (not the
// module's own) for the next search. `hostFolder`, when given, is searched
// after the system folder: the host's folder, where the loader's safe search
// (a bare "File" the effect manager loads) finds the module's imports too.
ImportSearch SearchImportsAsHost(const std::string& modulePath, const ElsewherePlaces& elsewhere,
                                 ImportTables* tables = nullptr, const std::string& hostFolder = std::string());

// A finding's words for a missed import: "it imports X.dll, which a host ...".
std::string MissedImportProblem(const MissedImport& missed);
std::string MissedImportRemedy(const MissedImport& missed);

}  // namespace qxreg
