// The exported registry primitives: thin translations of the workers' results.
#include "registry/registry_workers.h"
#include "registry/result_codes.h"

using namespace qx;

extern "C" QXINTRFCRESULT WINAPI QXGetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName,
                                                               char* buffer, DWORD capacity, DWORD* needed) {
    // The worker gives a size only with ERROR_MORE_DATA from the value itself;
    // the same error from opening the key (a path the 8-bit calls refuse) is
    // no answer about the buffer, and a caller told to grow it would retry forever.
    DWORD size = 0;
    LONG rc = ReadRegistryStringValue(root, subkey, valueName, buffer, capacity, &size);
    if (rc == ERROR_MORE_DATA && size == 0) return QXINTRFC_REGISTRY_ERROR;
    if (size != 0 && needed) *needed = size;
    return kTextReadResults(rc);
}

extern "C" QXINTRFCRESULT WINAPI QXSetRegistryStringValueData(HKEY root, const char* subkey, const char* valueName,
                                                               const char* text) {
    return kWriteResults(WriteRegistryStringValue(root, subkey, valueName, text, KeyReach::kResolved));
}

extern "C" QXINTRFCRESULT WINAPI QXAddRegistryKey(HKEY root, const char* subkey) {
    return kWriteResults(CreateRegistryKey(root, subkey, KeyReach::kResolved));
}

extern "C" QXINTRFCRESULT WINAPI QXDeleteRegistryValueName(HKEY root, const char* subkey, const char* valueName) {
    return kWriteResults(DeleteRegistryValue(root, subkey, valueName, KeyReach::kResolved));
}

extern "C" QXINTRFCRESULT WINAPI QXDeleteRegistryKey(HKEY root, const char* subkey) {
    return kWriteResults(DeleteRegistryKeyTree(root, subkey));
}

extern "C" QXINTRFCRESULT WINAPI QXCopyRegistryKey(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                                                    const char* destinationSubkey) {
    return kWriteResults(CopyRegistryKeyTree(sourceRoot, destinationRoot, sourceSubkey, destinationSubkey));
}
