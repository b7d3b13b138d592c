#include "qxreg/worker/host_like_worker.h"

#include "common/unique_handle.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/worker_protocol.h"
#include "registry/module_location.h"

#include <windows.h>

#include <cstdlib>

namespace qxreg {
namespace {

constexpr char kFolderPrefix[] = "qxreg worker ";

std::string TempFolder() {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(temp, length);
}

void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    if (const auto search = qx::OwnedFileHandle<qx::UniqueFindHandle>(FindFirstFileA((folder + "\\*").c_str(), &found))) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search.get(), &found));
    }
    RemoveDirectoryA(folder.c_str());
}

bool ProcessRuns(DWORD id) {
    qx::UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The folders of tools that were killed before they removed their own,
// named "qxreg worker <process id> <time>".
void SweepLeftovers(const std::string& temp) {
    WIN32_FIND_DATAA found;
    const auto search = qx::OwnedFileHandle<qx::UniqueFindHandle>(FindFirstFileA((temp + kFolderPrefix + "*").c_str(), &found));
    if (!search) return;
    std::vector<std::string> gone;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        char* end = nullptr;
        const unsigned long id = std::strtoul(found.cFileName + sizeof kFolderPrefix - 1, &end, 10);
        if (end && *end == ' ' && id != GetCurrentProcessId() && !ProcessRuns(id)) gone.push_back(temp + found.cFileName);
    } while (FindNextFileA(search.get(), &found));
    for (const std::string& folder : gone) RemoveFolder(folder);
}

}  // namespace

HostLikeWorkerPlace::HostLikeWorkerPlace() {
    const std::string temp = TempFolder();
    if (temp.empty()) {
        error_ = "no temporary folder: " + Win32ErrorText(GetLastError());
        return;
    }
    SweepLeftovers(temp);
    const std::string stem = temp + kFolderPrefix + std::to_string(GetCurrentProcessId()) + " " +
                             std::to_string(GetTickCount());
    for (int attempt = 0; folder_.empty(); ++attempt) {
        const std::string folder = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        if (CreateDirectoryA(folder.c_str(), nullptr))
            folder_ = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 9) {
            error_ = "cannot make the folder \"" + folder + "\": " + Win32ErrorText(GetLastError());
            return;
        }
    }
    const std::string tool = OwnExecutablePath();
    const std::string copy = folder_ + "\\" + qx::FileNameOf(tool.c_str());
    if (!CopyFileA(tool.c_str(), copy.c_str(), TRUE)) {
        error_ = "cannot copy \"" + tool + "\" into \"" + folder_ + "\": " + Win32ErrorText(GetLastError());
        return;
    }
    executable_ = copy;
}

HostLikeWorkerPlace::~HostLikeWorkerPlace() {
    if (!executable_.empty()) DeleteFileA(executable_.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
}

WorkerLaunch HostLikeWorkerPlace::launch() const {
    // Under Wine, WINEPATH fills PATH only when a program starts from Linux;
    // neither reaches the worker past its start.
    return WorkerLaunch{executable_, {kAsHostSwitch}, folder_, {{"PATH", HostFolder()}, {"WINEPATH", ""}}};
}

}  // namespace qxreg
