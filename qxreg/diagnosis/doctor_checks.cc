/*
 * Reads the component registry into an outline and derives doctor's findings from it.
 * ReadRegistryOutline has to run first: the category functions take their keys from the outline
 * instead of listing the registry again. The checks of counts and object maps judge values that
 * their caller has already read. Each check returns its findings as text with a remedy to carry
 * out by hand, and an empty list when there is nothing to report.
 */
#include "qxreg/diagnosis/doctor_checks.h"

#include "registry/category_entry.h"

#include "common/registry_layout.h"
#include "qxreg/output/result_names.h"
#include "qxreg/output/system_messages.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/object_maps.h"
#include "qxreg/registry/registry_tree.h"

#include <cstring>

namespace qxreg {
namespace {

// Subkeys whose names are not class identifiers are dropped here without a finding. The name test
// comes first because the result of ParseClassId is dereferenced unchecked.
std::vector<CLSID> ComponentKeysUnder(HKEY root, LONG* error = nullptr) {
    std::vector<CLSID> keys;
    for (const std::string& name : ListSubkeys(root, qx::kComponentRoot, error))
        if (IsClassIdKeyName(name)) keys.push_back(*ParseClassId(name));
    return keys;
}

// Compares without regard to case, as the registry does for value names. The pointer leads into
// the map's own entries, so it must not outlive the map; it is null when the name is absent.
const ObjectMapEntry* FindEntry(const ObjectMap& map, const std::string& name) {
    for (const ObjectMapEntry& entry : map.entries)
        if (_stricmp(entry.value.name.c_str(), name.c_str()) == 0) return &entry;
    return nullptr;
}

}  // namespace

// A name that cannot be read is treated like an empty one. The text is already UTF-8, so
// FindingSink uses it unconverted, unlike the subjects of findings emitted without a component.
std::string ComponentSubject(const CLSID& classId) {
    const TextRead name = ReadFriendlyNameUtf8(classId);
    return FormatClassId(classId) + (name.ok() && !name.text.empty() ? " \"" + name.text + "\"" : std::string());
}

RegistryOutline ReadRegistryOutline() {
    RegistryOutline outline;
    LONG error = ERROR_SUCCESS;
    outline.machine = ComponentKeysUnder(HKEY_LOCAL_MACHINE, &error);
    // Only "not found" counts as a missing root. After another error, such as denied access, the
    // root counts as present, so RunDoctorChecks does not return early as if there were no
    // registry.
    outline.machineRoot = error != ERROR_FILE_NOT_FOUND;
    // Filled before the user's keys are walked, because the loop below tests each of them against
    // this set to pick out userOnly.
    outline.inMachine.insert(outline.machine.begin(), outline.machine.end());
    for (const CLSID& classId : ComponentKeysUnder(HKEY_CURRENT_USER)) {
        outline.inUser.insert(classId);
        if (!outline.inMachine.count(classId)) outline.userOnly.push_back(classId);
    }
    for (Subkey& category : ListSubkeyEntries(HKEY_LOCAL_MACHINE, qx::kCategoryRoot)) {
        // The key is moved out of the listing, so from here on it is read through walked.key and
        // no longer through category.
        RegistryOutline::Category walked{std::move(category), {}};
        // The path below is built from the 8-bit name, so a category without one keeps an empty
        // entry list. It still goes into the outline, where CheckCategoryEntries reports it.
        if (walked.key.spellable)
            walked.entries =
                ListSubkeyEntries(HKEY_LOCAL_MACHINE, std::string(qx::kCategoryRoot) + "\\" + walked.key.name);
        outline.categories.push_back(std::move(walked));
    }
    return outline;
}

std::size_t CountCategories(const RegistryOutline& outline) {
    std::size_t count = 0;
    // With three categories of which one is unspellable, the count is 2, although all three are in
    // the outline.
    for (const RegistryOutline::Category& category : outline.categories) count += category.key.spellable ? 1 : 0;
    return count;
}

// An unknown category gives an empty set. RunDoctorChecks uses the result to decide which
// components are checked as effects.
ClassIdSet CategoryMembers(const RegistryOutline& outline, const char* name) {
    ClassIdSet members;
    for (const RegistryOutline::Category& category : outline.categories) {
        if (!category.key.spellable || _stricmp(category.key.name.c_str(), name) != 0) continue;
        for (const Subkey& entry : category.entries) {
            CLSID classId;
            // The wide name is passed with its length, so a NUL inside it does not cut it short.
            if (qx::ClassIdOfCategoryEntry(entry.wide.data(), static_cast<DWORD>(entry.wide.size()), classId))
                members.insert(classId);
        }
    }
    return members;
}

// A key whose name the 8-bit functions cannot spell: nothing that reads by
// name reaches it, so it was made with the native calls.
Finding UnspellableKey(const std::string& subject) {
    // The order is subject, problem, remedy, code, component; the last stays empty because the key
    // belongs to no known component.
    return {subject,
            "has a name the 8-bit functions cannot spell (a NUL or a character of no 8-bit form in it), so nothing "
            "that reads by name reaches it and listings skip it",
            "delete it with the native registry calls, by its exact name", "unspellable-key-name", ""};
}

std::vector<Finding> CheckCategoryEntries(const RegistryOutline& outline) {
    std::vector<Finding> findings;
    for (const RegistryOutline::Category& category : outline.categories) {
        if (!category.key.spellable) {
            findings.push_back(UnspellableKey("category " + ReadableName(category.key.wide)));
            continue;
        }
        const std::string categoryPath = std::string(qx::kCategoryRoot) + "\\" + category.key.name;
        for (const Subkey& entry : category.entries) {
            const std::string subject = "category entry " + category.key.name + "\\" +
                                        (entry.spellable ? entry.name : ReadableName(entry.wide));
            // The rule the library's own listings apply.
            CLSID classId;
            // Tested before spellability, so an unspellable name is reported only when it does not
            // give a class identifier either.
            if (!qx::ClassIdOfCategoryEntry(entry.wide.data(), static_cast<DWORD>(entry.wide.size()), classId)) {
                if (!entry.spellable)
                    findings.push_back(UnspellableKey(subject));
                else
                    findings.push_back({subject, "is not a class identifier text, so listings of the category skip it",
                                        "delete the key HKEY_LOCAL_MACHINE\\" + categoryPath + "\\" + entry.name,
                                        "category-entry-not-class-id", ""});
                continue;
            }
            // Only component keys of HKEY_LOCAL_MACHINE count: a component that only the user's
            // hive has gets this finding too.
            if (!outline.inMachine.count(classId))
                findings.push_back({subject,
                                    "names a component that has no component key: it is listed without a name and "
                                    "cannot be made",
                                    "register the component again, or remove the entry: qxreg unregister --clsid " +
                                        FormatClassId(classId) + " --category " + category.key.name,
                                    "category-entry-without-component", FormatClassId(classId)});
        }
    }
    return findings;
}

// Gives at most one finding, since each test relies on the ones before it: the type means
// something only after a successful read, and the number only once type and size are right.
std::vector<Finding> CheckRegistrationCount(const CLSID& classId, const StoredValue& count) {
    if (count.error == ERROR_FILE_NOT_FOUND) return {};  // none: a plain registration
    if (count.error != ERROR_SUCCESS)
        return {{"", "its \"RefCount\" cannot be read: " + Win32ErrorText(count.error),
                 "check the access rights of its component key", "ref-count-unreadable", FormatClassId(classId)}};
    if (count.type != REG_DWORD || count.data.size() != sizeof(DWORD))
        return {{"",
                 "its \"RefCount\" is not a REG_DWORD but " + RegistryTypeName(count.type) + " of " +
                     std::to_string(count.data.size()) +
                     " bytes, so registration and removal cannot keep count with it",
                 "delete \"RefCount\", or set it to the number of counted registrations as a REG_DWORD",
                 "ref-count-not-dword", FormatClassId(classId)}};
    DWORD value;
    // The size test above makes this copy exactly fill the value; copying also avoids reading a
    // DWORD from bytes that may not be aligned for one.
    std::memcpy(&value, count.data.data(), sizeof value);
    if (value == 0)
        return {{"",
                 "its \"RefCount\" is 0, which registration never writes: the next removal wraps it to 4294967295 "
                 "and keeps the record",
                 "set \"RefCount\" to 1, or delete the value", "ref-count-zero", FormatClassId(classId)}};
    return {};
}

// Works in two passes: first malformed entries of either map, then contradictions between the
// maps. For a component only the user has, RunDoctorChecks passes an empty machine map, so the
// second pass finds nothing.
std::vector<Finding> CheckObjectMaps(const CLSID& classId, const ObjectMap& machine, const ObjectMap& user) {
    std::vector<Finding> findings;
    const std::string keyPath = QueryComponentKeyPath(classId);

    const struct {
        // References, so the table pairs each map with its wording without copying the entries.
        const ObjectMap& map;
        const char* whose;
        const char* root;
    } maps[] = {{machine, "machine's", "HKEY_LOCAL_MACHINE"}, {user, "user's", "HKEY_CURRENT_USER"}};
    for (const auto& side : maps) {
        for (const ObjectMapEntry& entry : side.map.entries) {
            if (entry.isIdentifier) continue;
            findings.push_back(
                {"",
                 std::string("its ") + side.whose + " object map holds " + FormatValueName(entry.value.name) + " as " +
                     RegistryTypeName(entry.value.type) + " of " + std::to_string(entry.value.data.size()) +
                     " bytes, not a 16-byte REG_BINARY object identifier",
                 std::string("delete that value from ") + side.root + "\\" + keyPath + "\\" + qx::kObjectMapKey,
                 "object-map-entry-not-identifier", FormatClassId(classId)});
        }
    }
    for (const ObjectMapEntry& entry : user.entries) {
        if (!entry.isIdentifier) continue;
        const ObjectMapEntry* theirs = FindEntry(machine, entry.value.name);
        // Malformed entries on either side are skipped, as the first pass has reported them. If
        // the user has A, B and C while the machine has the same A, another B and no C, only B
        // gives a finding.
        if (!theirs || !theirs->isIdentifier || IsEqualGUID(theirs->identifier, entry.identifier)) continue;
        findings.push_back({"",
                            "the user's object map gives " + FormatValueName(entry.value.name) + " the identifier " +
                                FormatClassId(entry.identifier) + ", the machine's map " +
                                FormatClassId(theirs->identifier),
                            "the machine's identifier wins: the next QXGenerateObjectID for the name moves the user's "
                            "settings to it; or delete the user's entry",
                            "object-map-user-differs", FormatClassId(classId)});
    }
    return findings;
}

}  // namespace qxreg
