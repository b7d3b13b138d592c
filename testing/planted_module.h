// A copy of a real module put where a loader's own search would find it: in
// a folder of its own made the current folder, in one put first on PATH, in
// the host executable's folder or in the system folder. The copy, its
// folders, the current folder and PATH are given back on destruction (a copy
// still loaded stays). A copy in the system folder is seen by every process
// of the prefix: give it a name of its own (UniqueName).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qxtest {

class PlantedModule {
public:
    enum Where { kCurrentFolder, kOnPath, kHostFolder, kSystemFolder };

    // `source`: a module in the host folder (build/bin); `relative`: where
    // the copy goes under the chosen folder, folders included ("sub\x.dll").
    PlantedModule(Where where, const char* source, const std::string& relative);
    ~PlantedModule();
    PlantedModule(const PlantedModule&) = delete;
    PlantedModule& operator=(const PlantedModule&) = delete;

    bool planted() const { return planted_; }
    // One more copy of the same source, by a bare name, in the same folder.
    bool Add(const std::string& relative);
    const std::string& path() const { return path_; }
    // Where the copy Add made as `relative` is.
    std::string PathOf(const std::string& relative) const { return base_ + "\\" + relative; }
    // Whether the copy is loaded in this process now.
    bool Loaded() const { return IsLoaded(path_); }

    // Whether the file at `path` is loaded in this process now. Compared with
    // the loaded modules' own paths, since a lookup by name would add ".dll"
    // to a name without an extension.
    static bool IsLoaded(const std::string& path);
    // A file name no other test process uses.
    static std::string UniqueName(const char* stem);

private:
    Where where_;
    std::string root_;     // the folder made for the copy; empty for the host and system folders
    std::string base_;     // the folder the copy's relative path starts from
    std::string source_;
    std::string path_;
    std::vector<std::string> more_;
    std::string previousFolder_;
    std::string previousPath_;
    bool hadPath_ = false;
    bool planted_ = false;
};

}  // namespace qxtest
