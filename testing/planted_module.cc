#include "testing/planted_module.h"

#include "common/unique_handle.h"
#include "testing/child_program.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <vector>

namespace qxtest {
namespace {

std::string SystemFolder() {
    char folder[MAX_PATH];
    DWORD length = GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length < MAX_PATH ? length : 0);
}

std::string TempFolder() {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, temp);
    std::string folder(temp, length);
    // The platform ends this path with a backslash, and callers add their own when joining.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

// Every folder of `relative`'s path below `base`, outermost first.
std::vector<std::string> FoldersOf(const std::string& base, const std::string& relative) {
    // For "a\b\x.dll" this gives base\a and base\a\b, leaving out the file itself. A bare file
    // name gives an empty list.
    std::vector<std::string> folders;
    for (size_t cut = relative.find('\\'); cut != std::string::npos; cut = relative.find('\\', cut + 1))
        folders.push_back(base + "\\" + relative.substr(0, cut));
    return folders;
}

}  // namespace

std::string PlantedModule::UniqueName(const char* stem) {
    // The process identifier separates processes running at the same time, and the GUID part
    // separates calls within one. Position 1 skips the opening brace, so the 8 characters are the
    // first hex group.
    return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
           GuidText(NewGuid()).substr(1, 8) + ".dll";
}

PlantedModule::PlantedModule(Where where, const char* source, const std::string& relative)
    : where_(where), source_(source) {
    std::string base = where == kSystemFolder ? SystemFolder() : TestFolder();
    if (where == kCurrentFolder || where == kOnPath) {
        root_ = TempFolder() + "\\qxplant-" + GuidText(NewGuid());
        if (!CreateDirectoryA(root_.c_str(), nullptr)) {
            ADD_FAILURE() << "cannot make " << root_;
            return;
        }
        base = root_;
    }
    const std::vector<std::string> folders = FoldersOf(base, relative);
    for (const std::string& folder : folders) {
        // A folder another copy made stays; it is removed once empty.
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot make " << folder;
            return;
        }
    }
    base_ = base;
    path_ = base + "\\" + relative;
    if (!CopyFileA(TestFile(source).c_str(), path_.c_str(), TRUE)) {
        ADD_FAILURE() << "cannot copy " << source << " to " << path_;
        return;
    }
    if (where == kCurrentFolder) {
        char previous[MAX_PATH];
        previousFolder_.assign(previous, GetCurrentDirectoryA(MAX_PATH, previous));
        if (!SetCurrentDirectoryA(root_.c_str())) {
            ADD_FAILURE() << "cannot enter " << root_;
            return;
        }
    } else if (where == kOnPath) {
        char previous[32768];
        DWORD length = GetEnvironmentVariableA("PATH", previous, sizeof previous);
        hadPath_ = length > 0 && length < sizeof previous;
        if (hadPath_) previousPath_.assign(previous, length);
        const std::string path = root_ + (hadPath_ ? ";" + previousPath_ : std::string());
        if (!SetEnvironmentVariableA("PATH", path.c_str())) {
            ADD_FAILURE() << "cannot set PATH";
            return;
        }
    }
    planted_ = true;
}

bool PlantedModule::Add(const std::string& relative) {
    if (!planted_ || relative.find('\\') != std::string::npos) return false;
    const std::string path = PathOf(relative);
    if (!CopyFileA(TestFile(source_).c_str(), path.c_str(), TRUE)) return false;
    more_.push_back(path);
    return true;
}

PlantedModule::~PlantedModule() {
    for (const std::string& path : more_) DeleteFileA(path.c_str());
    if (!previousFolder_.empty()) SetCurrentDirectoryA(previousFolder_.c_str());
    if (where_ == kOnPath && planted_) SetEnvironmentVariableA("PATH", hadPath_ ? previousPath_.c_str() : nullptr);
    if (!path_.empty()) DeleteFileA(path_.c_str());
    const std::string relative = path_.size() > base_.size() ? path_.substr(base_.size() + 1) : std::string();
    std::vector<std::string> folders = FoldersOf(base_, relative);
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryA(folder->c_str());
    if (!root_.empty()) RemoveDirectoryA(root_.c_str());
}

bool PlantedModule::IsLoaded(const std::string& path) {
    HANDLE listing = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot list the loaded modules: " << GetLastError();
        return false;
    }
    qx::UniqueKernelHandle snapshot(listing);
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot.get(), &module); more; more = Module32Next(snapshot.get(), &module)) {
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, module.szExePath, -1, path.c_str(), -1) == CSTR_EQUAL)
            return true;
    }
    return false;
}

}  // namespace qxtest
