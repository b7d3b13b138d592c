/*
 * Walks one map's values once and compares their bytes with the wanted data: the first binary
 * match ends the walk and is delivered, while a match of another type is only remembered.
 */
#include "settings/object_name_search.h"

#include "common/caller_buffer.h"
#include "common/unique_handle.h"
#include "registry/registry_workers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx {

LONG FindObjectName(HKEY root, const char* mapPath, char* buffer, DWORD capacity, DWORD* needed, const void* data,
                    DWORD dataSize, std::optional<std::string>* otherType) {
    // Cleared before the map is opened, so an early return leaves no name from a former call.
    if (otherType) otherType->reset();
    UniqueHKey map;
    LONG rc = RegOpenKeyExA(root, mapPath, 0, KEY_READ, map.put());
    if (rc != ERROR_SUCCESS) return rc;

    DWORD longestName = 0, largestData = 0;
    rc = RegQueryInfoKeyA(map.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                          &largestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;

    std::vector<char> name(longestName + 1);
    // Never empty, so data() is a real pointer even where no value holds data.
    std::vector<BYTE> bytes(std::max<DWORD>(largestData, 1));
    for (DWORD index = 0;; ++index) {
        // Both sizes are in/out: reset them, or a short value hides longer ones after it.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD byteCount = static_cast<DWORD>(bytes.size());
        DWORD type = REG_NONE;
        if (RegEnumValueA(map.get(), index, name.data(), &nameLength, nullptr, &type, bytes.data(), &byteCount) !=
            ERROR_SUCCESS)
            break;
        // The size is compared first: a longer value that begins with the same bytes is no match.
        if (byteCount != dataSize || std::memcmp(bytes.data(), data, dataSize) != 0) continue;

        nameLength = std::min<DWORD>(nameLength, longestName);
        name[nameLength] = '\0';
        if (type != REG_BINARY) {
            // The first such name is kept; later ones find it set.
            if (otherType && !*otherType) otherType->emplace(name.data(), nameLength);
            continue;
        }
        const DWORD sizeWithTerminator = nameLength + 1;
        return DeliverTextBytes(name.data(), sizeWithTerminator, buffer, capacity, needed);
    }
    return ERROR_BADDB;
}

}  // namespace qx
