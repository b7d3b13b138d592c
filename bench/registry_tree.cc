/*
 * Fills a registry tree with numbered sample values and counts what a tree holds, so that two
 * trees can be compared by shape. Build writes a key's values before it goes down to the subkeys,
 * and one serial counter passes by reference through the whole recursion, so each key gets its own
 * number. Measure walks down the same way and adds to a single TreeShape that starts at zero.
 */
#include "bench/registry_tree.h"

#include "common/unique_handle.h"

#include <cstdio>
#include <cstring>

namespace bench {
namespace {

bool WriteValues(HKEY key, int serial) {
    char text[64];
    std::snprintf(text, sizeof text, "value text of key %d", serial);
    const DWORD number = static_cast<DWORD>(serial);
    BYTE bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<BYTE>(serial + i);
    const char path[] = "C:\\Program Files\\Lorvane\\Effects";
    // Sizes are in bytes, and those of the two texts include the terminating null, as REG_SZ data
    // must.
    struct Value {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } values[] = {
        {"Name", REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1)},
        {"Count", REG_DWORD, &number, sizeof number},
        {"Data", REG_BINARY, bytes, sizeof bytes},
        {"Path", REG_SZ, path, sizeof path},
        {"Flags", REG_DWORD, &number, sizeof number},
    };
    for (const Value& v : values)
        if (RegSetValueExA(key, v.name, 0, v.type, static_cast<const BYTE*>(v.data), v.size) != ERROR_SUCCESS)
            return false;
    return true;
}

bool Build(HKEY parent, const char* name, const int* fanOut, int levels, int& serial) {
    qx::UniqueHKey key;
    if (RegCreateKeyExA(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    if (!WriteValues(key.get(), serial++)) return false;
    // Returning here keeps fanOut[0] from being read past the last level. With fanOut {3, 2} and
    // levels 2 the tree has 1 + 3 + 6 = 10 keys and 50 values.
    if (levels == 0) return true;
    for (int i = 0; i < fanOut[0]; ++i) {
        char child[32];
        std::snprintf(child, sizeof child, "Node %02d", i);
        if (!Build(key.get(), child, fanOut + 1, levels - 1, serial)) return false;
    }
    return true;
}

void Measure(HKEY key, TreeShape& shape) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return;
    shape.keys += 1;
    shape.values += values;
    char name[256];
    for (DWORD index = 0; index < subkeys; ++index) {
        // The call overwrites length with the name's length, so it is set back to the full buffer
        // size for each subkey.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return;
        qx::UniqueHKey child;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, child.put()) == ERROR_SUCCESS) Measure(child.get(), shape);
    }
}

}  // namespace

bool BuildTree(HKEY root, const std::string& path, const int* fanOut, int levels) {
    int serial = 0;
    return Build(root, path.c_str(), fanOut, levels, serial);
}

TreeShape MeasureTree(HKEY root, const std::string& path) {
    TreeShape shape;
    qx::UniqueHKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) Measure(key.get(), shape);
    return shape;
}

}  // namespace bench
