#include "registry/component_file.h"

#include "registry/key_paths.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

#include <shlwapi.h>

#include <cstring>

namespace qx {
namespace {

constexpr ResultTable kFileReadResults = MakeTable(QXINTRFC_NOT_FOUND, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND);

// The host executable's folder, or false when its path cannot be had whole.
bool HostFolder(char (&folder)[MAX_PATH]) {
    DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    return PathRemoveFileSpecA(folder) != FALSE;
}

}  // namespace

QXINTRFCRESULT ResolveComponentFile(REFCLSID classId, char* path, DWORD capacity) {
    ClassIdText text;
    QXINTRFCRESULT result = MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    const KeyPath component = ComponentKeyPath(text);
    result = kFileReadResults(ReadRegistryText(HKEY_LOCAL_MACHINE, component.c_str(), kFileValue, path, capacity));
    if (result != QXINTRFC_OK) return result;
    if (!*path) return QXINTRFC_NOT_FOUND;

    char folder[MAX_PATH];
    if (!PathIsFileSpecA(path) || !HostFolder(folder)) return QXINTRFC_OK;
    // A joined path that does not fit is refused: cut, it would name another file.
    if (std::strlen(folder) + 1 + std::strlen(path) >= MAX_PATH) return QXINTRFC_NOT_FOUND;
    char joined[MAX_PATH];
    if (!PathCombineA(joined, folder, path) || std::strlen(joined) >= capacity) return QXINTRFC_NOT_FOUND;
    lstrcpynA(path, joined, static_cast<int>(capacity));
    return QXINTRFC_OK;
}

}  // namespace qx
