// The registry layer: each worker performs one registry operation on a key
// named by a root and a subkey path, opens and closes what it needs within the
// call, and returns the platform's error number (0 for success).
#pragma once

#include "QXServices.h"

namespace qx {

// REG_SZ read. A null buffer asks for the size; `needed` receives the stored
// byte count plus one for a null buffer and for ERROR_MORE_DATA only. A value
// of another type read into a buffer gives ERROR_BADDB.
[[nodiscard]] LONG ReadRegistryStringValue(HKEY root, const char* subkey, const char* name, char* buffer,
                                           DWORD capacity, DWORD* needed);

// ReadRegistryStringValue for the system's own fixed buffers: succeeds only
// when the text and its terminator fit, so the buffer is always a text.
[[nodiscard]] LONG ReadRegistryText(HKEY root, const char* subkey, const char* name, char* buffer, DWORD capacity);

// Creates the key if needed and writes the text with its terminator as REG_SZ.
[[nodiscard]] LONG WriteRegistryStringValue(HKEY root, const char* subkey, const char* name, const char* text);

// Any type; `size` receives the stored byte count (also for ERROR_MORE_DATA),
// `type` the QXVALUETYPE of the registry type when a buffer was given.
[[nodiscard]] LONG ReadRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE* type, void* data,
                                     DWORD capacity, DWORD* size);

// Creates the key if needed and writes the bytes with the mapped registry type.
[[nodiscard]] LONG WriteRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE type,
                                      const void* data, DWORD size);

[[nodiscard]] LONG CreateRegistryKey(HKEY root, const char* subkey);
[[nodiscard]] LONG DeleteRegistryValue(HKEY root, const char* subkey, const char* name);

// Depth first; ERROR_BADKEY for a null or empty path (the root is never deleted).
[[nodiscard]] LONG DeleteRegistryKeyTree(HKEY root, const char* subkey);

// Depth first, subkeys before values; merges onto the destination. Stops at
// the first failure, a failed enumeration included.
[[nodiscard]] LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                                       const char* destinationSubkey);

// Registry type <-> QXVALUETYPE.
DWORD RegistryTypeOf(QXVALUETYPE type);
QXVALUETYPE ValueTypeOf(DWORD registryType);

}  // namespace qx
