#include "registry/component_discovery.h"

#include "common/unique_handle.h"
#include "registry/key_paths.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

#include <cstring>

namespace qx {
namespace {

// Every failure of the category read is "not found".
constexpr ResultTable kEnumResults = MakeTable(QXINTRFC_NOT_FOUND, QXINTRFC_NOT_FOUND, QXINTRFC_NOT_FOUND);
// The friendly name tells a small buffer and denied access apart.
constexpr ResultTable kFriendlyNameResults =
    MakeTable(QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND);

constexpr std::size_t kClassIdTextLength = 38;

}  // namespace

QXINTRFCRESULT ConvertStringToCLSID(const char* text, CLSID& classId) {
    if (!text || std::strlen(text) != kClassIdTextLength || text[0] != '{' || text[kClassIdTextLength - 1] != '}')
        return QXINTRFC_TEXT_TO_CLSID_FAILED;
    wchar_t wide[1024];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024) == 0) return QXINTRFC_TEXT_TO_CLSID_FAILED;
    CLSID converted;
    if (FAILED(CLSIDFromString(wide, &converted))) return QXINTRFC_TEXT_TO_CLSID_FAILED;
    classId = converted;
    return QXINTRFC_OK;
}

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
    char name[1025];
    for (DWORD index = 0; index < members; ++index) {
        DWORD length = sizeof name;
        rc = RegEnumKeyExA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return kEnumResults(rc);
        if (classIdArray && filled == capacity) break;
        // An entry that names no class is left out of both passes, so the
        // count of the first pass is the number of elements of the second.
        CLSID classId;
        if (ConvertStringToCLSID(name, classId) != QXINTRFC_OK) continue;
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
