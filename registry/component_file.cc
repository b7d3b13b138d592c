/*
 * Turns a class id into the full path of its module: the id becomes a registry key, the key's text
 * lands in the caller's buffer, and the located path then replaces that text.
 */
#include "registry/component_file.h"

#include "registry/key_paths.h"
#include "registry/module_location.h"
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

#include <cstring>

namespace qx {
namespace {

constexpr ResultTable kFileReadResults = MakeTable(QXINTRFC_NOT_FOUND, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND);

}  // namespace

QXINTRFCRESULT ResolveComponentFile(REFCLSID classId, char* path, DWORD capacity) {
    ClassIdText text;
    QXINTRFCRESULT result = MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    const KeyPath component = ComponentKeyPath(text);
    result = kFileReadResults(ReadRegistryText(HKEY_LOCAL_MACHINE, component.c_str(), kFileValue, path, capacity));
    if (result != QXINTRFC_OK) return result;

    char located[MAX_PATH];
    // lstrcpynA would cut a long path silently, so the length is checked first: with capacity 260,
    // 259 characters pass and 260 fail.
    if (!LocateModuleFile(path, located) || std::strlen(located) >= capacity) return QXINTRFC_NOT_FOUND;
    lstrcpynA(path, located, static_cast<int>(capacity));
    return QXINTRFC_OK;
}

}  // namespace qx
