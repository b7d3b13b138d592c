#include "qxreg/diagnosis/import_search.h"

#include "qxreg/diagnosis/import_table.h"
#include "qxreg/registry/module_path.h"
#include "registry/module_location.h"

#include <windows.h>

#include <set>

namespace qxreg {
namespace {

// Deeper chains of DLLs and more of them than any module brings along: a
// search through files made to loop or to be endless ends here.
constexpr int kDeepestChain = 16;
constexpr std::size_t kMostDlls = 512;

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

std::string FolderOf(const std::string& path) {
    const std::size_t name = qx::FileNameOf(path.c_str()) - path.c_str();
    return name == 0 ? std::string() : path.substr(0, name - 1);
}

std::string SystemFolder() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(folder, length);
}

std::string In(const std::string& folder, const std::string& name) {
    if (folder.empty()) return std::string();
    const std::string path = folder.back() == '\\' ? folder + name : folder + "\\" + name;
    return FileExists(path) ? path : std::string();
}

// The platform's API sets, which the loader maps to system DLLs by name,
// with no file of that name anywhere.
bool IsApiSet(const std::string& name) {
    return _strnicmp(name.c_str(), "api-ms-", 7) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0;
}

class Walk {
public:
    Walk(const std::string& modulePath, const ElsewherePlaces& elsewhere, ImportTables* tables,
         const std::string& hostFolder)
        : moduleFolder_(FolderOf(modulePath)),
          systemFolder_(SystemFolder()),
          hostFolder_(hostFolder),
          elsewhere_(elsewhere),
          tables_(tables) {}

    void Module(const std::string& path, const std::string& importedBy, int depth, std::string* error) {
        std::vector<std::string> names;
        std::string why;
        const bool read = depth > 0 && tables_ ? tables_->Names(path, names, why) : ReadImportedNames(path, names, why);
        if (!read) {
            // A DLL whose table cannot be read is the loader's to refuse.
            if (error) *error = why;
            return;
        }
        // This module's own imports first, so a DLL it imports itself is told
        // as its own, not as one brought along by another.
        std::vector<std::pair<std::string, std::string>> followed;  // path, name
        for (const std::string& name : names) {
            if (!seen_.insert(name).second || seen_.size() > kMostDlls || IsApiSet(name)) continue;
            if (const std::string beside = Find(moduleFolder_, name); !beside.empty()) {
                result_.beside.push_back(beside);
                followed.emplace_back(beside, name);
                continue;
            }
            if (InSystem(name)) continue;
            if (!hostFolder_.empty()) {
                if (const std::string host = Find(hostFolder_, name); !host.empty()) {
                    followed.emplace_back(host, name);
                    continue;
                }
            }
            MissedImport missed{name, importedBy, {}};
            std::string found;
            const auto look = [&](const char* place, const std::string& folder) {
                const std::string path = In(folder, name);
                if (path.empty()) return;
                missed.foundElsewhere.push_back(std::string(place) + " (" + folder + ")");
                if (found.empty()) found = path;
            };
            look("qxreg's own folder", elsewhere_.toolFolder);
            for (const std::string& folder : elsewhere_.pathFolders) look("PATH", folder);
            look("the current folder", elsewhere_.currentFolder);
            result_.missed.push_back(missed);
            // What it brings along is missing too, unless a host finds it.
            if (!found.empty()) followed.emplace_back(found, name);
        }
        if (depth < kDeepestChain)
            for (const auto& [dll, name] : followed) Module(dll, name, depth + 1, nullptr);
    }

    ImportSearch& result() { return result_; }

private:
    std::string Find(const std::string& folder, const std::string& name) {
        return tables_ ? tables_->Find(folder, name) : In(folder, name);
    }

    // A file of the system folder, or a DLL of the system's that the loader
    // makes without a file there (loaded in this process from that folder).
    bool InSystem(const std::string& name) {
        if (!Find(systemFolder_, name).empty()) return true;
        HMODULE loaded = GetModuleHandleA(name.c_str());
        return loaded && _stricmp(FolderOf(ModuleFileName(loaded)).c_str(), systemFolder_.c_str()) == 0;
    }

    std::string moduleFolder_;
    std::string systemFolder_;
    std::string hostFolder_;
    const ElsewherePlaces& elsewhere_;
    ImportTables* tables_;
    std::set<std::string, NoCaseLess> seen_;
    ImportSearch result_;
};

}  // namespace

ElsewherePlaces ElsewherePlaces::OfThisProcess() {
    ElsewherePlaces places;
    places.toolFolder = HostFolder();
    char current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    if (length > 0 && length < MAX_PATH) places.currentFolder.assign(current, length);
    const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size > 0) {
        std::string path(size, '\0');
        path.resize(GetEnvironmentVariableA("PATH", &path[0], size));
        places.pathFolders = SplitPath(path);
    }
    return places;
}

std::vector<std::string> ElsewherePlaces::SplitPath(const std::string& path) {
    std::vector<std::string> folders;
    std::string folder;
    bool quoted = false;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : ';';
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
                   folder[folder.size() - 2] != ':')
                folder.pop_back();
            if (!folder.empty()) folders.push_back(folder);
            folder.clear();
        } else {
            folder += c;
        }
    }
    return folders;
}

std::string ElsewherePlaces::JoinedPath() const {
    std::string joined;
    for (const std::string& folder : pathFolders) {
        if (!joined.empty()) joined += ';';
        joined += folder.find(';') == std::string::npos ? folder : "\"" + folder + "\"";
    }
    return joined;
}

bool ImportTables::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
}

bool ImportTables::Names(const std::string& path, std::vector<std::string>& names, std::string& error) {
    auto found = read_.find(path);
    if (found == read_.end()) {
        Read read;
        read.ok = ReadImportedNames(path, read.names, read.error);
        found = read_.emplace(path, std::move(read)).first;
    }
    names = found->second.names;
    error = found->second.error;
    return found->second.ok;
}

std::string ImportTables::Find(const std::string& folder, const std::string& name) {
    const std::string key = folder + "\\" + name;
    auto found = found_.find(key);
    if (found == found_.end()) found = found_.emplace(key, In(folder, name)).first;
    return found->second;
}

ImportSearch SearchImportsAsHost(const std::string& modulePath, const ElsewherePlaces& elsewhere, ImportTables* tables,
                                 const std::string& hostFolder) {
    Walk walk(modulePath, elsewhere, tables, hostFolder);
    std::string error;
    walk.Module(modulePath, std::string(), 0, &error);
    ImportSearch result = std::move(walk.result());
    result.error = error;
    return result;
}

std::string MissedImportProblem(const MissedImport& missed) {
    std::string text = "it imports " + missed.dll;
    if (!missed.importedBy.empty()) text += " (through " + missed.importedBy + ")";
    text += ", which is neither beside the module nor in the system folder, the only places a host's loader looks";
    if (missed.foundElsewhere.empty()) return text + ", nor anywhere else";
    text += ": only ";
    for (std::size_t i = 0; i < missed.foundElsewhere.size(); ++i) {
        if (i > 0) text += i + 1 == missed.foundElsewhere.size() ? " and " : ", ";
        text += missed.foundElsewhere[i];
    }
    return text + " " + (missed.foundElsewhere.size() == 1 ? "has" : "have") +
           " it, so it loads in qxreg but not in regsvr32, an installer or a host in another folder";
}

std::string MissedImportRemedy(const MissedImport& missed) {
    return "install " + missed.dll + " beside the module (or the module beside it), as its package does; "
           "do not count on PATH, the current folder or qxreg's folder";
}

}  // namespace qxreg
