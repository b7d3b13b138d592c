/*
 * Redirects the process's HKLM and HKCU to scratch keys and keeps a journal of the keys made in
 * the real classes tree. The constructor opens the real keys, clears what ended runs left, makes
 * this run's key and then redirects through Renew. Later work goes through the handles opened at
 * the start, since the predefined keys no longer lead to the real registry. The destructor lifts
 * the redirection, then deletes the journalled keys and the run's key.
 */
#include "bench/registry_isolation.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

constexpr char kBenchRoot[] = "Software\\QXBench";

LONG CreateKey(HKEY root, const char* path, qx::UniqueHKey& key) {
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                           nullptr);
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // Reset on each pass: RegEnumKeyExA takes the buffer size in it and returns the name's
        // length without the terminator.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The names are copied out first, so a caller can delete values while it walks the list; deleting
// during the enumeration would shift the indexes.
std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    char name[1024];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

bool ProcessIsRunning(DWORD pid) {
    qx::UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so the exit code
    // decides.
    return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

// The key of its own that a path lies in: its first two levels
// ("CLSID\{...}\InprocServer32" -> "CLSID\{...}"). Empty for a path of one
// level, which would name a shared key such as CLSID itself.
std::string JournalEntryOf(const std::string& path) {
    const std::size_t first = path.find('\\');
    // "CLSID\" is refused like "CLSID": removing that entry later would take the shared key with
    // it.
    if (first == std::string::npos || first + 1 == path.size()) return std::string();
    const std::size_t second = path.find('\\', first + 1);
    return second == std::string::npos ? path : path.substr(0, second);
}

}  // namespace

RegistryIsolation::RegistryIsolation() {
    if (CreateKey(HKEY_CURRENT_USER, kBenchRoot, bench_root_) != ERROR_SUCCESS) return;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes", 0, KEY_ALL_ACCESS, real_classes_.put()) != ERROR_SUCCESS)
        return;
    // Needs both handles above, and comes before the redirection.
    RemoveLeftoversOfEndedRuns();

    char name[64];
    // Process id first, for example "1234-567890": RemoveLeftoversOfEndedRuns reads 1234 back from
    // it, as strtoul stops at the dash.
    std::snprintf(name, sizeof name, "%lu-%lu", GetCurrentProcessId(), GetTickCount());
    run_path_ = name;
    if (CreateKey(bench_root_.get(), name, run_key_) != ERROR_SUCCESS) return;
    ok_ = Renew();
}

bool RegistryIsolation::MakeHives(Hives& hives) {
    if (!run_key_) return false;
    // A fresh number gives fresh key names ("HKLM 1", then "HKLM 2"), so new hives are empty
    // although the older ones stay until the run's key is deleted.
    ++generation_;
    const std::string machine = "HKLM " + std::to_string(generation_), user = "HKCU " + std::to_string(generation_);
    hives.machine_path = std::string(kBenchRoot) + "\\" + run_path_ + "\\" + machine;
    return CreateKey(run_key_.get(), machine.c_str(), hives.machine) == ERROR_SUCCESS &&
           CreateKey(run_key_.get(), user.c_str(), hives.user) == ERROR_SUCCESS;
}

bool RegistryIsolation::Use(const Hives& hives) {
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, hives.machine.get()) == ERROR_SUCCESS &&
           RegOverridePredefKey(HKEY_CURRENT_USER, hives.user.get()) == ERROR_SUCCESS;
}

bool RegistryIsolation::Renew() { return MakeHives(current_) && Use(current_); }

RegistryIsolation::~RegistryIsolation() {
    // A null key restores the predefined key's normal meaning.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    current_.machine.reset();
    current_.user.reset();
    if (run_key_) {
        // Has to precede the deletion of the run's key, which holds the journal. ValueNames
        // returns a copy, so DeleteRealClassesTree may remove values during the loop.
        for (const std::string& entry : ValueNames(run_key_.get())) DeleteRealClassesTree(entry);
        run_key_.reset();
        RegDeleteTreeA(bench_root_.get(), run_path_.c_str());
    }
}

void RegistryIsolation::RemoveLeftoversOfEndedRuns() {
    for (const std::string& run : SubkeyNames(bench_root_.get())) {
        const DWORD pid = std::strtoul(run.c_str(), nullptr, 10);
        if (pid != 0 && ProcessIsRunning(pid)) continue;
        qx::UniqueHKey journal;
        // The journal is read before the run's key goes, since it is the only list of that run's
        // keys in the real classes tree.
        if (RegOpenKeyExA(bench_root_.get(), run.c_str(), 0, KEY_READ, journal.put()) == ERROR_SUCCESS)
            for (const std::string& entry : ValueNames(journal.get()))
                RegDeleteTreeA(real_classes_.get(), entry.c_str());
        journal.reset();
        RegDeleteTreeA(bench_root_.get(), run.c_str());
    }
}

LONG RegistryIsolation::CreateRealClassesKey(const std::string& path, qx::UniqueHKey& key) {
    if (!run_key_) return ERROR_INVALID_HANDLE;
    const std::string entry = JournalEntryOf(path);
    // The value's name alone carries the entry, so a second key below the same entry just sets the
    // same value again.
    if (entry.empty()) return ERROR_INVALID_PARAMETER;
    // Journalled before it exists, so no moment leaves it unlisted.
    LONG rc = RegSetValueExA(run_key_.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    if (rc != ERROR_SUCCESS) return rc;
    return CreateKey(real_classes_.get(), path.c_str(), key);
}

LONG RegistryIsolation::DeleteRealClassesTree(const std::string& path) {
    LONG rc = RegDeleteTreeA(real_classes_.get(), path.c_str());
    // A missing tree counts as removed: the entry is written before the key, so it can exist
    // without one. After other errors the entry stays in the journal.
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        if (run_key_) RegDeleteValueA(run_key_.get(), path.c_str());
        return ERROR_SUCCESS;
    }
    return rc;
}

}  // namespace bench
