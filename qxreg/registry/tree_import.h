// Import of a tree that export --json wrote: the file is read and checked
// whole, then compared with the registry, and only then written. An import
// writes only inside the component registry's own tree of one hive
// (SOFTWARE\Lorvane\Component Installed), never through a link, and adds or
// overwrites: keys and values the file does not name are left as they are.
#pragma once

#include "qxreg/output/json_document.h"
#include "qxreg/registry/exact_tree.h"

#include <functional>
#include <string>

namespace qxreg {

struct ImportHive {
    HKEY root;
    const char* name;  // "HKEY_LOCAL_MACHINE"
};
extern const ImportHive kMachineHive;
extern const ImportHive kUserHive;

// The document's tree, checked: false with `error` (saying where) for a
// document that is malformed, of another version or command, for another
// hive than `hive`, naming any key outside the component registry, or
// holding what cannot be written back (names holding a NUL, links, keys
// that export could not read, keys nested more than 512 levels below the
// vendor key).
bool ReadImportDocument(const JsonNode& document, const ImportHive& hive, ExactKey& tree, std::string& error);

struct ImportChange {
    enum Kind { kCreateKey, kAddValue, kChangeValue };
    Kind kind;
    std::string keyName;  // the full name, "HKEY_LOCAL_MACHINE\SOFTWARE\..."
    const ExactValue* value = nullptr;
    const ExactValue* previous = nullptr;  // for kChangeValue
};

struct ImportCounts {
    std::size_t keysCreated = 0;
    std::size_t valuesSet = 0;
    std::size_t valuesUnchanged = 0;
};

// Compares the tree with the registry and, unless `dryRun`, writes what
// differs. Every change is reported to `onChange` first. Every key is opened
// or made as itself below the one before. False with `error` when a key on
// the way is a link (nothing written), when one has become a link since the
// comparison, or when a write fails (then the writes before it stay, and
// `counts` says how many: keys count once made).
bool ImportTree(const ImportHive& hive, const ExactKey& tree, bool dryRun,
                const std::function<void(const ImportChange&)>& onChange, ImportCounts& counts, std::string& error);

}  // namespace qxreg
