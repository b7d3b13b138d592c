#include "qxreg/registry/file_redirection.h"

#include "common/unique_handle.h"
#include "qxreg/registry/registry_view.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace qxreg {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The final path of a folder ("C:\windows\syswow64"), or empty when it
// cannot be opened.
std::string FinalFolderPath(const std::string& folder) {
    const qx::UniqueKernelHandle handle = qx::OwnedFileHandle(
        CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::string();
    char path[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(handle.get(), path, MAX_PATH, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string text(path, length);
    // "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is "\\server\share".
    if (text.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\" + text.substr(7);
    if (text.compare(0, 4, "\\\\?\\") == 0) return text.substr(4);
    return text;
}

// The same without the redirection; it is per thread and given back at once.
std::string UnredirectedFinalFolderPath(const std::string& folder) {
    PVOID previous = nullptr;
    if (!Wow64DisableWow64FsRedirection(&previous)) return std::string();
    std::string path = FinalFolderPath(folder);
    Wow64RevertWow64FsRedirection(previous);
    return path;
}

struct FolderPaths {
    std::string seen;  // with the redirection; empty when it cannot be opened
    std::string real;  // without it
};

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// Each folder opened once per run: doctor resolves many modules of one folder.
FolderPaths PathsOf(const std::string& folder) {
    static std::mutex lock;
    static std::map<std::string, FolderPaths, NoCaseLess> known;
    std::lock_guard<std::mutex> held(lock);
    auto found = known.find(folder);
    if (found == known.end()) {
        FolderPaths paths{FinalFolderPath(folder), std::string()};
        if (!paths.seen.empty()) paths.real = UnredirectedFinalFolderPath(folder);
        found = known.emplace(folder, std::move(paths)).first;
    }
    return found->second;
}

}  // namespace

std::string RedirectedPath(const std::string& path) {
    if (!RunsUnderWow64()) return std::string();
    // Up from the file's folder to the first one that opens here.
    std::size_t cut = path.size();
    for (;;) {
        while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
        if (cut <= 1) return std::string();
        std::string folder = path.substr(0, cut);
        // "C:\" keeps its separator, "C:\windows\" loses it.
        if (folder.size() > 3) folder.pop_back();
        const FolderPaths paths = PathsOf(folder);
        const std::string& seen = paths.seen;
        if (!seen.empty()) {
            // The folder is itself with and without the redirection.
            if (_stricmp(seen.c_str(), paths.real.c_str()) == 0) return std::string();
            std::string rest = path.substr(cut);
            return seen + (IsSeparator(seen.back()) ? "" : "\\") + rest;
        }
        --cut;
    }
}

}  // namespace qxreg
