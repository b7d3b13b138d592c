#include "qxreg/diagnosis/real_registry_watch.h"

#include "qxreg/registry/native_key.h"
#include "qxreg/registry/registry_tree.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qxreg {
namespace {

// Keys above this depth are watched each for itself, their subkeys as
// entries of their own, so a change is named to a small subtree at least;
// one with more subkeys than this is watched with its subtree, to keep the
// watches few.
constexpr int kSplitDepth = 2;
constexpr std::size_t kMostSplitSubkeys = 256;
// The platform nests keys at most 512 levels deep; the walks look at no
// more keys than this in all.
constexpr int kDeepestKey = 512;
constexpr std::size_t kMostWalked = 200000;
// Key names have at most 255 characters; the room to spare tells a longer one.
constexpr DWORD kNameCapacity = 1024;

constexpr DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

struct Root {
    HKEY key;
    const char* name;
};
// HKEY_CURRENT_USER before HKEY_USERS, whose entry of the current user it is.
const Root kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_USERS, "HKEY_USERS"},
};
// Written by the platform itself (Wine's display driver records the
// display adapters whenever a process first uses the display).
const wchar_t kDisplayAdapters[] = L"System\\CurrentControlSet\\Control\\Video";

// The first `length` characters of both, compared as the registry compares
// key names.
bool EqualNoCase(const std::wstring& a, const std::wstring& b, std::size_t length) {
    if (a.size() < length || b.size() < length || length > 0x7FFFFFFF) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(length), b.data(), static_cast<int>(length), TRUE) ==
           CSTR_EQUAL;
}

ULONGLONG Ticks(const FILETIME& time) { return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

struct Entry {
    std::wstring name;
    FILETIME written;
};

// The subkeys of `key` with their last-write times; false when the key
// cannot be enumerated (gone, or refused).
bool Subkeys(HKEY key, std::vector<Entry>& entries) {
    entries.clear();
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameCapacity];
        DWORD length = kNameCapacity;
        FILETIME written = {};
        const LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, &written);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc != ERROR_SUCCESS) return index > 0;
        entries.push_back({std::wstring(name, length), written});
    }
}

std::string Below(const std::string& shown, const std::wstring& name) { return shown + "\\" + ReadableName(name); }

}  // namespace

struct RealRegistryWatch::Watched {
    qx::UniqueHKey owned;  // empty for a root: its predefined handle serves
    HKEY key = nullptr;
    std::string shown;
    bool subtree = false;
    std::vector<std::wstring> subkeys;  // watched for itself: its subkeys when armed
    std::vector<std::wstring> leftOut;  // ... of them, those not watched
    qx::UniqueKernelHandle changed;
};

RealRegistryWatch::RealRegistryWatch(const std::vector<HKEY>& leftOut) {
    GetSystemTimeAsFileTime(&armed_);
    for (HKEY key : leftOut) {
        const std::wstring name = KernelKeyName(key);
        if (!name.empty()) leftOut_.push_back(name);
    }
    {
        qx::UniqueHKey adapters;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDisplayAdapters, 0, KEY_READ, adapters.put()) == ERROR_SUCCESS) {
            const std::wstring name = KernelKeyName(adapters.get());
            if (!name.empty()) leftOut_.push_back(name);
        }
    }
    for (const Root& root : kRoots) {
        const std::size_t before = keys_.size();
        Plan(root.key, root.name, std::wstring(), 0);
        if (keys_.size() == before || !keys_[before]->changed) {
            notWatched_.push_back(std::string(root.name) + " (its change notification could not be armed)");
            continue;
        }
        watched_.push_back(root.name);
        // The current user's hive is watched as HKEY_CURRENT_USER; its entry
        // in HKEY_USERS is left out, by the name its subkeys give it.
        if (root.key == HKEY_CURRENT_USER)
            for (std::size_t i = before + 1; i < keys_.size(); ++i) {
                const std::wstring child = KernelKeyName(keys_[i]->key);
                const std::size_t cut = child.rfind(L'\\');
                if (cut != std::wstring::npos && cut > 0) {
                    leftOut_.push_back(child.substr(0, cut));
                    break;
                }
            }
    }
}

RealRegistryWatch::~RealRegistryWatch() = default;

bool RealRegistryWatch::LeftOut(const std::wstring& kernelName) const {
    for (const std::wstring& name : leftOut_)
        if (name.size() == kernelName.size() && EqualNoCase(name, kernelName, name.size())) return true;
    return false;
}

bool RealRegistryWatch::AboveLeftOut(const std::wstring& kernelName) const {
    if (kernelName.empty()) return false;
    for (const std::wstring& name : leftOut_)
        if (name.size() > kernelName.size() && name[kernelName.size()] == L'\\' &&
            EqualNoCase(name, kernelName, kernelName.size()))
            return true;
    return false;
}

void RealRegistryWatch::Plan(HKEY key, const std::string& shown, const std::wstring& kernelName, int depth) {
    auto watched = std::make_unique<Watched>();
    watched->key = key;
    watched->shown = shown;
    std::vector<Entry> subkeys;
    const bool listed = Subkeys(key, subkeys);
    // One whose subkeys cannot be listed now is watched with its subtree, so
    // no subkey passes for new later.
    watched->subtree = !listed || (depth > 0 && !AboveLeftOut(kernelName) &&
                                   (depth >= kSplitDepth || subkeys.size() > kMostSplitSubkeys));
    watched->changed.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!watched->changed ||
        RegNotifyChangeKeyValue(key, watched->subtree, kWatchedChanges, watched->changed.get(), TRUE) != ERROR_SUCCESS)
        watched->changed.reset();
    Watched& self = *watched;
    keys_.push_back(std::move(watched));
    if (self.subtree) return;
    for (const Entry& entry : subkeys) {
        self.subkeys.push_back(entry.name);
        qx::UniqueHKey child;
        if (OpenSubkeyAsItself(key, entry.name, child) != ERROR_SUCCESS) continue;
        const std::wstring childName = KernelKeyName(child.get());
        if (LeftOut(childName)) {
            self.leftOut.push_back(entry.name);
            continue;
        }
        const std::size_t index = keys_.size();
        Plan(child.get(), Below(shown, entry.name), childName, depth + 1);
        keys_[index]->owned = std::move(child);
    }
}

// No key left out lies below a key watched with its subtree: the keys above
// one left out are each watched for themselves.
void RealRegistryWatch::Walk(HKEY key, const std::string& shown, int depth, std::size_t& visited,
                             std::vector<RegistryChange>& into) const {
    if (depth > kDeepestKey) return;
    SubkeyInfo subkey;
    for (unsigned long index = 0; visited <= kMostWalked && ReadSubkey(key, index, subkey) == ERROR_SUCCESS; ++index) {
        ++visited;
        const std::string below = Below(shown, subkey.name);
        if (subkey.written >= Ticks(armed_)) into.push_back({RegistryChange::kWritten, below});
        // A key without subkeys has nothing more to tell: it is not opened.
        qx::UniqueHKey child;
        if (subkey.subkeys > 0 && OpenSubkeyAsItself(key, subkey.name, child) == ERROR_SUCCESS)
            Walk(child.get(), below, depth + 1, visited, into);
    }
}

std::vector<RegistryChange> RealRegistryWatch::Changes() {
    std::vector<RegistryChange> changes;
    std::size_t visited = 0;
    for (const auto& watched : keys_) {
        const bool signalled = watched->changed && WaitForSingleObject(watched->changed.get(), 0) == WAIT_OBJECT_0;
        std::vector<RegistryChange> found;
        // Every key is looked at, signalled or not: the platform sends no
        // notification for a key made by a native call on a full path
        // (\REGISTRY\...), nor sets its parent's last-write time; only the new
        // key's own time tells.
        if (watched->subtree) {
            FILETIME written = {};
            if (RegQueryInfoKeyW(watched->key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, &written) == ERROR_SUCCESS &&
                Ticks(written) >= Ticks(armed_))
                found.push_back({RegistryChange::kWritten, watched->shown});
            Walk(watched->key, watched->shown, 1, visited, found);
        } else {
            // Its subkeys that came or went; if none, its own values changed.
            std::vector<Entry> now;
            // Gone itself: the key above names it.
            if (!Subkeys(watched->key, now)) continue;
            const auto has = [](const std::vector<std::wstring>& names, const std::wstring& name) {
                return std::find(names.begin(), names.end(), name) != names.end();
            };
            std::vector<std::wstring> names;
            for (const Entry& entry : now) {
                names.push_back(entry.name);
                if (has(watched->subkeys, entry.name) || has(watched->leftOut, entry.name)) continue;
                const std::string below = Below(watched->shown, entry.name);
                found.push_back({RegistryChange::kWritten, below});
                qx::UniqueHKey child;
                if (OpenSubkeyAsItself(watched->key, entry.name, child) == ERROR_SUCCESS)
                    Walk(child.get(), below, 1, visited, found);
            }
            for (const std::wstring& name : watched->subkeys)
                if (!has(names, name) && !has(watched->leftOut, name))
                    found.push_back({RegistryChange::kRemoved, Below(watched->shown, name)});
            if (signalled && found.empty()) found.push_back({RegistryChange::kWritten, watched->shown});
        }
        // Signalled for a change the walk does not see (a key gone and back).
        if (signalled && found.empty()) found.push_back({RegistryChange::kBelow, watched->shown});
        changes.insert(changes.end(), found.begin(), found.end());
    }
    walkedAll_ = visited <= kMostWalked;
    // The innermost keys written: a key is named by what was written below it.
    const auto folded = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::set<std::string> above;  // every key with a change named below it
    for (const RegistryChange& change : changes)
        for (std::size_t cut = change.key.find('\\'); cut != std::string::npos; cut = change.key.find('\\', cut + 1))
            above.insert(folded(change.key.substr(0, cut)));
    std::sort(changes.begin(), changes.end(), [](const RegistryChange& a, const RegistryChange& b) {
        return _stricmp(a.key.c_str(), b.key.c_str()) < 0;
    });
    std::vector<RegistryChange> innermost;
    for (const RegistryChange& change : changes) {
        if (change.kind == RegistryChange::kWritten && above.count(folded(change.key))) continue;
        if (!innermost.empty() && innermost.back().kind == change.kind &&
            _stricmp(innermost.back().key.c_str(), change.key.c_str()) == 0)
            continue;
        innermost.push_back(change);
    }
    return innermost;
}

}  // namespace qxreg
