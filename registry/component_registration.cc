// Entering components into the component registry and taking them out again.
#include "common/unique_handle.h"
#include "registry/key_paths.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

#include <shlwapi.h>

#include <cstring>

namespace qx {
namespace {

// Removing the component key: only denied access is a failure.
constexpr ResultTable kComponentRemovalResults = MakeTable(QXINTRFC_OK, QXINTRFC_ACCESS_DENIED, QXINTRFC_OK);

// The registration count, or 0 for none. A count of another type or size is
// none as well, and so is a stored 0: decrementing it would wrap to a count
// that no number of removals could bring down.
DWORD ReadRegistrationCount(const char* componentKey) {
    DWORD count = 0;
    DWORD size = sizeof count;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, componentKey, kCountValue, &type, &count, sizeof count, &size) !=
            ERROR_SUCCESS ||
        type != QXVALUETYPE_DWORD || size != sizeof count)
        return 0;
    return count;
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

// The module's file: its full path, or for a counted registration its file
// name. False when the platform cannot give the whole path.
bool ModuleFileText(HMODULE module, bool fileNameOnly, char (&text)[MAX_PATH]) {
    char path[MAX_PATH];
    // A full buffer means the path was cut.
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    lstrcpynA(text, fileNameOnly ? PathFindFileNameA(path) : path, MAX_PATH);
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

    LONG rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, component.c_str(), nullptr, friendlyName);
    if (rc == ERROR_SUCCESS) rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, component.c_str(), kFileValue, file);
    if (rc == ERROR_SUCCESS && category)
        rc = WriteRegistryStringValue(HKEY_LOCAL_MACHINE, paths.entry.c_str(), nullptr, friendlyName);
    if (rc == ERROR_SUCCESS && counted)
        rc = WriteRegistrationCount(component.c_str(), ReadRegistrationCount(component.c_str()) + 1);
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

    // A counted registration that others still hold only loses one count.
    const DWORD count = ReadRegistrationCount(component.c_str());
    if (count > 1) return kWriteResults(WriteRegistrationCount(component.c_str(), count - 1));

    if (category) {
        LONG rc = DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, paths.entry.c_str());
        if (rc != ERROR_SUCCESS) return kWriteResults(rc);
        SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, paths.category.c_str());
    }
    SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, kCategoryRoot);

    LONG rc = DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, component.c_str());
    if (rc != ERROR_SUCCESS) return kComponentRemovalResults(rc);
    SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, kComponentRoot);
    SHDeleteEmptyKeyA(HKEY_LOCAL_MACHINE, kVendorKey);
    return QXINTRFC_OK;
}
