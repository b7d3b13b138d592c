/*
 * Gives each test run its own registry key below HKEY_CURRENT_USER and removes it when the run
 * ends. The constructor opens the real keys, sweeps leftovers by reading time and process id back
 * from their names, and then makes the run's key. Hives are made below that key, and Use points
 * the predefined keys at them. Class keys made outside the redirection are listed as value names
 * in the run's key; the destructor, or the sweep of a later run, walks that list before deleting
 * the key that holds it.
 */
#include "testing/scratch/scratch_registry.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

namespace qxtest {
namespace {

// A key older than this is a leftover even when its process id is in use
// again by another process.
constexpr ULONGLONG kStaleAfter100ns = 24ull * 60 * 60 * 10000000;

LONG CreateKey(HKEY root, const char* path, qx::UniqueHKey& key) {
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                           nullptr);
}

// Reads all names into a list before the caller acts on them. Callers delete while walking the
// result, and deleting during the enumeration itself would shift the indexes. A failing call ends
// the list with the names read so far.
std::vector<std::string> Names(HKEY key, bool values) {
    std::vector<std::string> names;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        // Set again for each call, because the call overwrites it with the length of the name it
        // returned.
        DWORD length = sizeof name;
        LONG rc = values ? RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

ULONGLONG Now100ns() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// "20261223T161955Z-1234-{...}" for this process, now.
std::string NewRunName() {
    SYSTEMTIME time;
    GetSystemTime(&time);
    GUID guid = {};
    CoCreateGuid(&guid);
    wchar_t wide[40];
    char text[40] = "";
    // A GUID in text form takes 38 characters and a terminator, so it fits both buffers of 40.
    if (StringFromGUID2(guid, wide, 40) > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    char name[96];
    std::snprintf(name, sizeof name, "%04u%02u%02uT%02u%02u%02uZ-%lu-%s", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, GetCurrentProcessId(), text);
    return name;
}

struct RunName {
    ULONGLONG made100ns = 0;
    DWORD processId = 0;
};

// Reverses NewRunName: the field widths split "20261223T161955Z" into 2026, 12, 23, 16, 19 and 55.
// All eight fields must be read, so a name of another form gives false and leaves run untouched.
bool ParseRunName(const std::string& name, RunName& run) {
    SYSTEMTIME time = {};
    unsigned year, month, day, hour, minute, second;
    unsigned long processId;
    char guid[40];
    if (std::sscanf(name.c_str(), "%4u%2u%2uT%2u%2u%2uZ-%lu-%39s", &year, &month, &day, &hour, &minute, &second,
                    &processId, guid) != 8)
        return false;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    FILETIME made;
    // Rejects digits that form no real date, such as month 13.
    if (!SystemTimeToFileTime(&time, &made)) return false;
    run.made100ns = (static_cast<ULONGLONG>(made.dwHighDateTime) << 32) | made.dwLowDateTime;
    run.processId = processId;
    return true;
}

bool ProcessIsRunning(DWORD processId) {
    qx::UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // A process that exists but may not be asked counts as running.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code decides.
    return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

// The key of its own that a path lies in: its first two levels
// ("CLSID\{...}\InprocServer32" -> "CLSID\{...}"). Empty for a path of one
// level, which would name a shared key such as CLSID itself.
std::string JournalEntryOf(const std::string& path) {
    // In "CLSID\{A}\InprocServer32" the separators are at 5 and 9, so the first 9 characters,
    // "CLSID\{A}", are returned. "CLSID" and "CLSID\" both give an empty string.
    const std::size_t first = path.find('\\');
    if (first == std::string::npos || first + 1 == path.size()) return std::string();
    const std::size_t second = path.find('\\', first + 1);
    return second == std::string::npos ? path : path.substr(0, second);
}

}  // namespace

ScratchRegistry::ScratchRegistry(const std::string& parentPath) {
    if (CreateKey(HKEY_CURRENT_USER, parentPath.c_str(), parent_) != ERROR_SUCCESS) return;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes", 0, KEY_ALL_ACCESS, realClasses_.put());
    SweepLeftovers();
    name_ = NewRunName();
    path_ = parentPath + "\\" + name_;
    if (CreateKey(parent_.get(), name_.c_str(), runKey_) != ERROR_SUCCESS) runKey_.reset();
}

ScratchRegistry::~ScratchRegistry() {
    // The order matters: the redirection ends first, then the hive handles close, since a deleted
    // key lingers until its last handle is closed.
    if (redirected_) {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    }
    current_.machine.reset();
    current_.user.reset();
    if (!runKey_) return;
    for (const std::string& entry : Names(runKey_.get(), true)) DeleteRealClassesTree(entry);
    runKey_.reset();
    RegDeleteTreeA(parent_.get(), name_.c_str());
}

bool ScratchRegistry::MakeHives(Hives& hives) {
    if (!runKey_) return false;
    // Counted even if a creation below fails, so a later call never reuses a name. The second call
    // gives the suffix " 2".
    ++generation_;
    const std::string suffix = generation_ == 1 ? std::string() : " " + std::to_string(generation_);
    hives.machinePath = path_ + "\\HKLM" + suffix;
    hives.userPath = path_ + "\\HKCU" + suffix;
    // Created through the run key's open handle, so this also works while HKEY_CURRENT_USER is
    // redirected.
    return CreateKey(runKey_.get(), ("HKLM" + suffix).c_str(), hives.machine) == ERROR_SUCCESS &&
           CreateKey(runKey_.get(), ("HKCU" + suffix).c_str(), hives.user) == ERROR_SUCCESS;
}

bool ScratchRegistry::Use(const Hives& hives) {
    // Set before the calls, so the destructor also undoes a redirection of which only the first
    // half succeeded.
    redirected_ = true;
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, hives.machine.get()) == ERROR_SUCCESS &&
           RegOverridePredefKey(HKEY_CURRENT_USER, hives.user.get()) == ERROR_SUCCESS;
}

bool ScratchRegistry::Renew() { return MakeHives(current_) && Use(current_); }

void ScratchRegistry::SweepLeftovers() {
    const ULONGLONG now = Now100ns();
    for (const std::string& name : Names(parent_.get(), false)) {
        RunName run;
        // Keys of another form are not this type's to judge.
        if (!ParseRunName(name, run)) continue;
        // The first test keeps the unsigned subtraction from wrapping for a key dated in the
        // future, which is then judged by its process alone.
        const bool stale = now > run.made100ns && now - run.made100ns > kStaleAfter100ns;
        if (!stale && ProcessIsRunning(run.processId)) continue;
        qx::UniqueHKey journal;
        if (realClasses_ && RegOpenKeyExA(parent_.get(), name.c_str(), 0, KEY_READ, journal.put()) == ERROR_SUCCESS)
            for (const std::string& entry : Names(journal.get(), true))
                RegDeleteTreeA(realClasses_.get(), entry.c_str());
        journal.reset();
        // Another run may sweep the same leftover at the same time; either removal will do.
        RegDeleteTreeA(parent_.get(), name.c_str());
    }
}

LONG ScratchRegistry::CreateRealClassesKey(const std::string& path, qx::UniqueHKey& key) {
    if (!runKey_ || !realClasses_) return ERROR_INVALID_HANDLE;
    const std::string entry = JournalEntryOf(path);
    if (entry.empty()) return ERROR_INVALID_PARAMETER;
    // Journalled before it exists, so no moment leaves it unlisted.
    LONG rc = RegSetValueExA(runKey_.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    if (rc != ERROR_SUCCESS) return rc;
    return CreateKey(realClasses_.get(), path.c_str(), key);
}

LONG ScratchRegistry::DeleteRealClassesTree(const std::string& path) {
    if (!realClasses_) return ERROR_INVALID_HANDLE;
    LONG rc = RegDeleteTreeA(realClasses_.get(), path.c_str());
    // A tree that is already gone counts as removed. After any other error the journal value
    // stays, so the destructor tries again. The value is found only if path is the two-level entry
    // itself.
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        if (runKey_) RegDeleteValueA(runKey_.get(), path.c_str());
        return ERROR_SUCCESS;
    }
    return rc;
}

}  // namespace qxtest
