// The registry layer: each worker performs one registry operation on a key
// named by a root and a subkey path, opens and closes what it needs within the
// call, and returns the platform's error number (0 for success).
#pragma once

#include "QXServices.h"
#include "common/unique_handle.h"

#include <vector>

namespace qx {

// How a worker that changes a key reaches it. The library's own writes go to
// the key their path names, through no symbolic link at any level (kNamed,
// registry/named_key.h): a link on the way gives kLinkOnPath. The exported
// single-key primitives take the caller's root and path as the platform
// resolves them, links included (kResolved), as they always have: a caller
// may name a path through a link of the system's own.
enum class KeyReach { kNamed, kResolved };

// REG_SZ read. A null buffer asks for the size; `needed` receives the stored
// byte count plus one for a null buffer and for ERROR_MORE_DATA only. A value
// of another type read into a buffer gives ERROR_BADDB.
[[nodiscard]] LONG ReadRegistryStringValue(HKEY root, const char* subkey, const char* name, char* buffer,
                                           DWORD capacity, DWORD* needed);

// ReadRegistryStringValue for the system's own fixed buffers: succeeds only
// when the text and its terminator fit, so the buffer is always a text.
[[nodiscard]] LONG ReadRegistryText(HKEY root, const char* subkey, const char* name, char* buffer, DWORD capacity);

// Creates the key if needed and writes the text with its terminator as REG_SZ.
[[nodiscard]] LONG WriteRegistryStringValue(HKEY root, const char* subkey, const char* name, const char* text,
                                            KeyReach reach = KeyReach::kNamed);

// Any type; `size` receives the stored byte count (also for ERROR_MORE_DATA),
// `type` the QXVALUETYPE of the registry type when a buffer was given.
[[nodiscard]] LONG ReadRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE* type, void* data,
                                     DWORD capacity, DWORD* size);

// Creates the key if needed and writes the bytes with the mapped registry type.
[[nodiscard]] LONG WriteRegistryValue(HKEY root, const char* subkey, const char* name, QXVALUETYPE type,
                                      const void* data, DWORD size, KeyReach reach = KeyReach::kNamed);

[[nodiscard]] LONG CreateRegistryKey(HKEY root, const char* subkey, KeyReach reach = KeyReach::kNamed);
[[nodiscard]] LONG DeleteRegistryValue(HKEY root, const char* subkey, const char* name,
                                       KeyReach reach = KeyReach::kNamed);

// The tree workers (key_tree_workers.cc) take registry content as input.
// They reach the given key as its path names it (a link on the way gives
// kLinkOnPath), never enter a symbolic link below it, go no deeper than the
// platform nests keys (512 levels below the given key: deeper is
// ERROR_REGISTRY_CORRUPT), and refuse with ERROR_INVALID_NAME a name the
// 8-bit calls cannot spell (a NUL inside, a character of no 8-bit form),
// whose 8-bit spelling would reach another key. Each walks the whole tree
// and opens every key of it before it changes anything, so each of these
// refusals changes nothing. Neither recurses: the walk's place is kept on a
// stack of its own.

// A tree deletion in its two steps, so that a caller can have two trees
// checked before either goes. Open changes nothing; Delete deletes what Open
// opened, deepest keys first, each through its own handle.
class KeyTreeDeletion {
public:
    // ERROR_BADKEY for a null or empty path (the root is never deleted). The
    // key itself may be a link: then the link goes, not its target.
    [[nodiscard]] LONG Open(HKEY root, const char* subkey);
    // A failure (a key that another process filled since, say) leaves what
    // went before it deleted.
    [[nodiscard]] LONG Delete();

private:
    std::vector<UniqueHKey> keys_;  // in the order the walk met them
};

// Open and Delete of KeyTreeDeletion. A link in the tree, or the key itself
// when it is one, is deleted as the link; its target stays.
[[nodiscard]] LONG DeleteRegistryKeyTree(HKEY root, const char* subkey);

// Deletes root\subkey if it holds no subkeys and no values, reached as named
// and deleted through its own handle. A link holds its target as a value, so
// neither the link nor its target is ever deleted this way.
// ERROR_KEY_HAS_CHILDREN when it holds something.
[[nodiscard]] LONG DeleteEmptyRegistryKey(HKEY root, const char* subkey);

// Depth first, each key's subkeys before its values; merges onto the
// destination. Refused with ERROR_INVALID_PARAMETER before anything is
// written when the destination lies below the source (also through a link)
// or the source is a link; a key of the destination that exists as a link
// is refused (kLinkOnPath) before anything is written too. Links below the
// source are left out: a link is no part of the tree that holds it. A source
// that does not open (for another reason than a link on its path) still
// leaves the destination key made. Stops at the first failure of a write,
// leaving what it wrote.
[[nodiscard]] LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                                       const char* destinationSubkey);

// Registry type <-> QXVALUETYPE.
DWORD RegistryTypeOf(QXVALUETYPE type);
QXVALUETYPE ValueTypeOf(DWORD registryType);

}  // namespace qx
