/*
 * Gives each test a uniquely named folder under the temp path and deletes it afterwards, inside
 * the lifetime of the registry sandbox. SetUp fixes the paths that the other helpers use, so it
 * must run before them.
 */
#include "testing/ini_test_folder.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace qxtest {

void IniTestFolder::SetUp() {
    RegistrySandbox::SetUp();
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(length, 0u);
    // When the buffer is too small, the call returns the size it needs instead of the length
    // written.
    ASSERT_LT(length, sizeof temp);
    folder_ = std::string(temp) + "qxini-" + std::to_string(GetCurrentProcessId()) + "-" + GuidText(NewGuid());
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_ << ": " << GetLastError();
    file_ = Path("settings.ini");
}

void IniTestFolder::TearDown() {
    // If SetUp stopped before naming the folder, Path("*") would be "\*", the root of the current
    // drive, and its files would be deleted.
    if (!folder_.empty()) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(Path("*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::string> files;
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
            } while (FindNextFileA(search, &found));
            // An open search could keep the folder from being removed, so names are collected
            // first and deleted afterwards.
            FindClose(search);
            for (const std::string& name : files) DeleteFileA(Path(name).c_str());
        }
        RemoveDirectoryA(folder_.c_str());
    }
    RegistrySandbox::TearDown();
}

std::string IniTestFolder::Contents() const {
    // Binary mode keeps line endings as stored.
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void IniTestFolder::WriteContents(const std::string& text) const {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << file_;
}

bool IniTestFolder::Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IniTestFolder::FolderIsEmpty() const {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Path("*").c_str(), &found);
    // A folder that cannot be searched, such as a missing one, counts as empty.
    if (search == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") empty = false;
    } while (empty && FindNextFileA(search, &found));
    FindClose(search);
    return empty;
}

}  // namespace qxtest
