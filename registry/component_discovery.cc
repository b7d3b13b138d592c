// Which components a category holds, and what a component is called.
#include "QXServices.h"

#include "common/unique_handle.h"
#include "registry/category_entry.h"
#include "registry/key_paths.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

namespace qx {
namespace {

// Every failure of the category read is "not found".
constexpr ResultTable kEnumResults = MakeTable(QXINTRFC_NOT_FOUND, QXINTRFC_NOT_FOUND, QXINTRFC_NOT_FOUND);
// The friendly name tells a small buffer and denied access apart.
constexpr ResultTable kFriendlyNameResults =
    MakeTable(QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND);

}  // namespace
}  // namespace qx

using namespace qx;

extern "C" QXINTRFCRESULT WINAPI QXEnumComponents(const char* category, CLSID* classIdArray, DWORD* count) {
    // No category has an empty name (registration refuses one); composed, it
    // would name the parent of all categories.
    if (!category || !*category || !count) return QXINTRFC_NOT_FOUND;
    KeyPath path;
    path.Append(kCategoryRoot).Append("\\").Append(category);
    if (!path.ok()) return QXINTRFC_NOT_FOUND;

    UniqueHKey key;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) return kEnumResults(rc);
    DWORD members = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &members, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return kEnumResults(rc);

    const DWORD capacity = *count;
    DWORD filled = 0;
    wchar_t name[1025];
    for (DWORD index = 0; index < members; ++index) {
        DWORD length = static_cast<DWORD>(sizeof name / sizeof name[0]);
        rc = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return kEnumResults(rc);
        if (classIdArray && filled == capacity) break;
        // An entry that names no class is left out of both passes, so the
        // count of the first pass is the number of elements of the second.
        CLSID classId;
        if (!ClassIdOfCategoryEntry(name, length, classId)) continue;
        if (classIdArray) classIdArray[filled] = classId;
        ++filled;
    }
    *count = filled;
    return QXINTRFC_OK;
}

extern "C" QXINTRFCRESULT WINAPI QXGetComponentFriendlyName(REFCLSID classId, char* buffer, DWORD capacity,
                                                             DWORD* needed) {
    ClassIdText text;
    QXINTRFCRESULT result = MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    KeyPath path = ComponentKeyPath(text);
    return kFriendlyNameResults(ReadRegistryStringValue(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, buffer, capacity,
                                                        needed));
}
