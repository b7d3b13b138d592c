// A registry tree taken whole at one moment, and what changed between two
// such moments: how qxreg check sees everything a module's registration and
// removal did, whatever keys it wrote.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace qxreg {

struct SnapshotEntry {
    bool isKey = false;  // a key, or one value of a key
    std::string key;     // a value's key, by its shown name
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keyed by the shown name: "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane" for a
// key, the key's name and " value \"File\"" (" default value") for a value.
// Names are compared as stored: a tree does not change the case of its names.
using TreeSnapshot = std::map<std::string, SnapshotEntry>;

// Everything below root\path, whose subkeys stand for the hives `hives`
// names ("HKLM" shown as "HKEY_LOCAL_MACHINE", ...); what cannot be read
// shows as a key whose name says so.
struct HiveName {
    const char* stored;  // the subkey of root\path
    const char* shown;   // the hive it stands for
};
TreeSnapshot TakeSnapshot(HKEY root, const std::string& path, const std::vector<HiveName>& hives);

struct TreeChange {
    enum Kind { kAdded, kRemoved, kChanged } kind;
    std::string name;  // the shown name
    bool isKey;
    std::string key;  // a value's key
};
// In the order of the names.
std::vector<TreeChange> CompareSnapshots(const TreeSnapshot& before, const TreeSnapshot& after);

// "added HKEY_LOCAL_MACHINE\\...", "removed ...", "changed ..."; in 8-bit ANSI
// text, as the tool's messages are.
std::string DescribeChange(const TreeChange& change);
// What a person needs to read of them: an added (or removed) key stands for
// its values, and the innermost keys for the keys above them, whose names
// their own names hold.
std::vector<TreeChange> InnermostChanges(const std::vector<TreeChange>& changes);
// At most `most` changes apart by "; ", and how many more; with `kinds`
// false the names alone.
std::string DescribeChanges(const std::vector<TreeChange>& changes, std::size_t most, bool kinds = true);

}  // namespace qxreg
