// Registry trees for the copy and delete cases, made and inspected with the
// platform's calls only.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

struct TreeShape {
    long keys = 0;
    long values = 0;
    bool operator==(const TreeShape& other) const { return keys == other.keys && values == other.values; }
};

// A key with `fanOut[0]` subkeys, each with `fanOut[1]`, ... (depth
// `levels`), every key holding five values of mixed types.
bool BuildTree(HKEY root, const std::string& path, const int* fanOut, int levels);

// Keys (the top one included) and values of a tree; keys = 0 when it is missing.
TreeShape MeasureTree(HKEY root, const std::string& path);

}  // namespace bench
