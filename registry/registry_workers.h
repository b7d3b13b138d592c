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

// The tree workers (key_tree_workers.cc) take registry content as input:
// they never enter a symbolic link, go no deeper than the platform nests keys
// (512 levels below the given key: deeper is ERROR_REGISTRY_CORRUPT), and stop
// with ERROR_INVALID_NAME at a name the 8-bit calls cannot spell (a NUL
// inside, a character of no 8-bit form), whose 8-bit spelling would reach
// another key. Neither recurses: the walk's place is kept on a stack of its own.

// Depth first; ERROR_BADKEY for a null or empty path (the root is never
// deleted). A link in the tree, or the key itself when it is one, is deleted
// as the link; its target stays.
[[nodiscard]] LONG DeleteRegistryKeyTree(HKEY root, const char* subkey);

// Depth first, subkeys before values; merges onto the destination. Stops at
// the first failure, a failed enumeration included. Refused with
// ERROR_INVALID_PARAMETER before anything is written when the destination
// lies below the source (also through a link) or the source is a link; a
// destination key that exists as a link is refused when reached. Links below
// the source are left out: a link is no part of the tree that holds it.
[[nodiscard]] LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                                       const char* destinationSubkey);

// Registry type <-> QXVALUETYPE.
DWORD RegistryTypeOf(QXVALUETYPE type);
QXVALUETYPE ValueTypeOf(DWORD registryType);

}  // namespace qx
