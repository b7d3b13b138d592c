/*
 * Flattens registry trees into one sorted map from shown name to entry, then finds what differs
 * between two such maps. Flatten fills the map from what ReadExactTree returns, and
 * CompareSnapshots relies on the map's order to find the differences in a single parallel pass.
 * InnermostChanges can then thin that list, and the Describe functions put it into words. Names
 * stay UTF-8 until that last step.
 */
#include "qxreg/registry/tree_snapshot.h"

#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/exact_tree.h"

namespace qxreg {
namespace {

void Flatten(const ExactKey& key, const std::string& name, TreeSnapshot& snapshot) {
    snapshot[name].isKey = true;
    // The error text is part of the name, so a key that fails differently in two snapshots shows
    // as one removal and one addition.
    for (const std::string& error : key.errors) snapshot[name + " (unreadable: " + error + ")"].isKey = true;
    for (const ExactValue& value : key.values) {
        SnapshotEntry& entry = snapshot[name + (value.name.empty() ? " default value" : " value \"" + value.name + "\"")];
        entry.key = name;
        entry.type = value.type;
        entry.data = value.data;
    }
    for (const ExactKey& subkey : key.subkeys) Flatten(subkey, name + "\\" + subkey.name, snapshot);
}

}  // namespace

TreeSnapshot TakeSnapshot(HKEY root, const std::string& path, const std::vector<HiveName>& hives) {
    TreeSnapshot snapshot;
    for (const HiveName& hive : hives) {
        ExactKey tree;
        LONG error = 0;
        // A hive that cannot be read leaves one entry holding the error number, and the loop goes
        // on to the others.
        if (ReadExactTree(root, path + "\\" + hive.stored, tree, error))
            Flatten(tree, hive.shown, snapshot);
        else
            snapshot[std::string(hive.shown) + " (unreadable: error " + std::to_string(error) + ")"].isKey = true;
    }
    return snapshot;
}

std::vector<TreeChange> CompareSnapshots(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::vector<TreeChange> changes;
    auto old = before.begin();
    auto now = after.begin();
    while (old != before.end() || now != after.end()) {
        // The smaller of the two front names cannot occur in the other map. With A, C before and
        // B, C after, A is removed, B is added and C is compared. The end tests come first so that
        // no end iterator is read.
        if (now == after.end() || (old != before.end() && old->first < now->first)) {
            changes.push_back({TreeChange::kRemoved, old->first, old->second.isKey, old->second.key});
            ++old;
        } else if (old == before.end() || now->first < old->first) {
            changes.push_back({TreeChange::kAdded, now->first, now->second.isKey, now->second.key});
            ++now;
        } else {
            // Flatten leaves a key's type and data at their defaults, so it is values that differ
            // here.
            if (old->second.type != now->second.type || old->second.data != now->second.data)
                changes.push_back({TreeChange::kChanged, now->first, now->second.isKey, now->second.key});
            ++old;
            ++now;
        }
    }
    return changes;
}

std::vector<TreeChange> InnermostChanges(const std::vector<TreeChange>& changes) {
    // The backslash test keeps "A\Foobar" from counting as a key below "A\Foo".
    auto within = [](const std::string& name, const std::string& key) {
        return name.size() > key.size() && name.compare(0, key.size(), key) == 0 && name[key.size()] == '\\';
    };
    std::vector<TreeChange> innermost;
    for (const TreeChange& change : changes) {
        bool implied = false;
        for (const TreeChange& other : changes) {
            // Implication is tested against the full list, not the thinned one. If K, a value of K
            // and K\Sub were all added, K stands for its value and K\Sub for K, so K\Sub alone
            // remains.
            if (other.kind != change.kind || change.kind == TreeChange::kChanged || &other == &change) continue;
            // A value goes with its key; a key goes with the keys below it, whose names hold its own.
            implied = implied || (!change.isKey && other.isKey && other.name == change.key) ||
                      (change.isKey && other.isKey && within(other.name, change.name));
        }
        if (!implied) innermost.push_back(change);
    }
    return innermost;
}

// Names are kept in UTF-8, as exact; the tool's messages are 8-bit ANSI, in
// which a character the code page lacks shows as '?'.
std::string AnsiName(const std::string& utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    // WideCharToMultiByte fails on a length of zero. The length is passed explicitly below, so the
    // size it returns counts no terminating NUL.
    if (wide.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string ansi(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], size, nullptr, nullptr);
    return ansi;
}

std::string DescribeChange(const TreeChange& change) {
    const char* kind = change.kind == TreeChange::kAdded ? "added " : change.kind == TreeChange::kRemoved ? "removed " : "changed ";
    return kind + AnsiName(change.name);
}

std::string DescribeChanges(const std::vector<TreeChange>& changes, std::size_t most, bool kinds) {
    std::string text;
    for (std::size_t i = 0; i < changes.size() && i < most; ++i)
        text += (i ? "; " : "") + (kinds ? DescribeChange(changes[i]) : AnsiName(changes[i].name));
    // Five changes with `most` at 2 give two names and "; and 3 more".
    if (changes.size() > most) text += "; and " + std::to_string(changes.size() - most) + " more";
    return text;
}

}  // namespace qxreg
