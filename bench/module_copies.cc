/*
 * Fills a temporary folder with numbered copies of one module and of the DLLs found beside it,
 * then deletes the files and the folder on destruction. The constructor returns at the first
 * failure with ok_ still false, so check ok() before path(), which takes its index modulo the
 * number of copies.
 */
#include "bench/module_copies.h"

#include "qxreg/diagnosis/import_search.h"
#include "registry/module_location.h"

#include <windows.h>

#include <cstdio>

namespace bench {

ModuleCopies::ModuleCopies(const std::string& source, int count) {
    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0) return;
    char name[64];
    std::snprintf(name, sizeof name, "qxbench-modules-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    folder_ = std::string(temp) + name;
    if (!CreateDirectoryA(folder_.c_str(), nullptr)) return;
    for (const std::string& dependency : qxreg::SearchImportsAsHost(source, qxreg::ElsewherePlaces()).beside) {
        // Recorded before the copy is tried, so the destructor also covers a copy that failed.
        dependencies_.push_back(folder_ + "\\" + qx::FileNameOf(dependency.c_str()));
        if (!CopyFileA(dependency.c_str(), dependencies_.back().c_str(), FALSE)) return;
    }
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "\\bench_module_%03d.dll", i);
        paths_.push_back(folder_ + name);
        if (!CopyFileA(source.c_str(), paths_.back().c_str(), FALSE)) return;
    }
    ok_ = count > 0;
}

ModuleCopies::~ModuleCopies() {
    for (const std::string& path : paths_) DeleteFileA(path.c_str());
    for (const std::string& path : dependencies_) DeleteFileA(path.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
}

}  // namespace bench
