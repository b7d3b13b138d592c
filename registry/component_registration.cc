// Entering components into the component registry and taking them out again.
#include "common/unique_handle.h"
#include "registry/key_paths.h"
#include "registry/machine_lock.h"
#include "registry/module_location.h"
#include "registry/named_key.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

#include <cstring>
#include <optional>

namespace qx {
namespace {

// The registration count into `count`, 0 for none. A missing count is none,
// and so is one of another type or size, or a stored 0: decrementing that
// would wrap to a count that no number of removals could bring down. Any other
// failure to read it is returned: a count that exists but cannot be read is
// never taken for none.
LONG ReadRegistrationCount(const char* componentKey, DWORD& count) {
    count = 0;
    DWORD value = 0;
    DWORD size = 0;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    LONG rc = ReadRegistryValue(HKEY_LOCAL_MACHINE, componentKey, kCountValue, &type, &value, sizeof value, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    // More data with the stored size is a value larger than a count; without
    // it the read itself failed.
    if (rc == ERROR_MORE_DATA && size > sizeof value) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    if (type == QXVALUETYPE_DWORD && size == sizeof value) count = value;
    return ERROR_SUCCESS;
}

LONG WriteRegistrationCount(const char* componentKey, DWORD count) {
    return WriteRegistryValue(HKEY_LOCAL_MACHINE, componentKey, kCountValue, QXVALUETYPE_DWORD, &count, sizeof count);
}

// "...\Category\<category>" and "...\Category\<category>\{...}".
struct CategoryPaths {
    KeyPath category;
    KeyPath entry;
    bool ok() const { return category.ok() && entry.ok(); }
};

CategoryPaths ComposeCategoryPaths(const char* category, const ClassIdText& text) {
    CategoryPaths paths;
    paths.category.Append(kCategoryRoot).Append("\\").Append(category);
    paths.entry.Append(paths.category.c_str()).Append("\\").Append(text.text);
    return paths;
}

// Opens a tree under HKEY_LOCAL_MACHINE for deletion; `present` is false for
// one that is already gone, which counts as deleted, so that a removal cut
// short can be run again to its end.
LONG OpenTreeIfPresent(const char* path, KeyTreeDeletion& tree, bool& present) {
    LONG rc = tree.Open(HKEY_LOCAL_MACHINE, path);
    present = rc == ERROR_SUCCESS;
    if (rc != ERROR_FILE_NOT_FOUND) return rc;
    // Not found below the key is a key that stays: it is gone only when it does not open.
    UniqueHKey key;
    return OpenNamedKey(HKEY_LOCAL_MACHINE, path, KEY_READ, key) == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The module's file: its full path, or for a counted registration its file
// name. False when the platform cannot give the whole path.
bool ModuleFileText(HMODULE module, bool fileNameOnly, char (&text)[MAX_PATH]) {
    char path[MAX_PATH];
    // A full buffer means the path was cut.
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    lstrcpynA(text, fileNameOnly ? FileNameOf(path) : path, MAX_PATH);
    return true;
}

}  // namespace
}  // namespace qx

using namespace qx;

extern "C" QXINTRFCRESULT WINAPI QXRegisterServerEx(HMODULE module, REFCLSID classId, const char* friendlyName,
                                                     const char* category, const char* reserved1,
                                                     const char* reserved2, LONG counted) {
    if (!module || (category && !*category)) return QXINTRFC_INVALID_ARGUMENT;
    char file[MAX_PATH];
    if (!ModuleFileText(module, counted != 0, file)) return QXINTRFC_INVALID_ARGUMENT;

    ClassIdText text;
    QXINTRFCRESULT result = MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    const KeyPath component = ComponentKeyPath(text);
    const CategoryPaths paths = ComposeCategoryPaths(category ? category : "", text);
    if (category && !paths.ok()) return QXINTRFC_REGISTRY_ERROR;

    // Another process's registration or removal of the same component must
    // not fall between the count's read and its write. A plain registration
    // reads nothing and takes no lock.
    std::optional<MachineLock> lock;
    if (counted) lock.emplace(kRegistrationLockName);
    DWORD count = 0;
    if (counted) {
        LONG rc = ReadRegistrationCount(component.c_str(), count);
        if (rc != ERROR_SUCCESS) return kWriteResults(rc);
        // A count with no room left refuses the registration before anything is written.
        if (count == MAXDWORD) return QXINTRFC_REGISTRY_ERROR;
    }

    LONG rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, component.c_str(), nullptr, friendlyName);
    if (rc == ERROR_SUCCESS) rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, component.c_str(), kFileValue, file);
    if (rc == ERROR_SUCCESS && category)
        rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, paths.entry.c_str(), nullptr, friendlyName);
    if (rc == ERROR_SUCCESS && counted) rc = WriteRegistrationCount(component.c_str(), count + 1);
    return kWriteResults(rc);
}

extern "C" QXINTRFCRESULT WINAPI QXRegisterServer(HMODULE module, REFCLSID classId, const char* friendlyName,
                                                   const char* category, const char* reserved1,
                                                   const char* reserved2) {
    return QXRegisterServerEx(module, classId, friendlyName, category, reserved1, reserved2, 0);
}

extern "C" QXINTRFCRESULT WINAPI QXUnregisterServer(REFCLSID classId, const char* category, const char* reserved1,
                                                     const char* reserved2) {
    if (category && !*category) return QXINTRFC_INVALID_ARGUMENT;
    ClassIdText text;
    QXINTRFCRESULT result = MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    const KeyPath component = ComponentKeyPath(text);
    const CategoryPaths paths = ComposeCategoryPaths(category ? category : "", text);
    if (category && !paths.ok()) return QXINTRFC_REGISTRY_ERROR;

    MachineLock lock(kRegistrationLockName);

    // A counted registration that others still hold only loses one count.
    DWORD count = 0;
    LONG rc = ReadRegistrationCount(component.c_str(), count);
    if (rc != ERROR_SUCCESS) return kWriteResults(rc);
    if (count > 1) return kWriteResults(WriteRegistrationCount(component.c_str(), count - 1));

    // Both trees are opened, which checks them whole, before either goes: a
    // removal that one of them refuses (a link on its path, a name it cannot
    // spell) changes nothing. The category entry is opened first and deleted
    // last: a removal naming a category the component is not entered in
    // changes nothing, and one cut short after the component key went still
    // finds its entry when run again.
    KeyTreeDeletion entry;
    bool entryPresent = false;
    if (category) {
        rc = entry.Open(HKEY_LOCAL_MACHINE, paths.entry.c_str());
        if (rc != ERROR_SUCCESS) return kWriteResults(rc);
        entryPresent = true;
    }
    KeyTreeDeletion record;
    bool recordPresent = false;
    rc = OpenTreeIfPresent(component.c_str(), record, recordPresent);
    if (rc != ERROR_SUCCESS) return kWriteResults(rc);
    if (recordPresent) {
        rc = record.Delete();
        if (rc != ERROR_SUCCESS) return kWriteResults(rc);
    }
    if (entryPresent) {
        rc = entry.Delete();
        if (rc != ERROR_SUCCESS) return kWriteResults(rc);
        static_cast<void>(DeleteEmptyRegistryKey(HKEY_LOCAL_MACHINE, paths.category.c_str()));
    }
    // Pruning only: what stays is not the removal's failure.
    static_cast<void>(DeleteEmptyRegistryKey(HKEY_LOCAL_MACHINE, kCategoryRoot));
    static_cast<void>(DeleteEmptyRegistryKey(HKEY_LOCAL_MACHINE, kComponentRoot));
    static_cast<void>(DeleteEmptyRegistryKey(HKEY_LOCAL_MACHINE, kVendorKey));
    return QXINTRFC_OK;
}
