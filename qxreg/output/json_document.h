// JSON read back: the tool's own files (what export --json writes), parsed
// strictly. Input is untrusted: it must be valid UTF-8, nesting is bounded,
// a key given twice in one object is refused, and errors say where.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

struct JsonNode {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = kNull;
    bool boolean = false;
    std::string text;               // a string's UTF-8 (a NUL included), or a number as written
    std::vector<JsonNode> items;    // an array's items, an object's values
    std::vector<std::string> keys;  // an object's keys, in order, beside `items`
    int line = 0, column = 0;       // where it starts, from 1

    // The value of `key` in an object, or null.
    const JsonNode* Member(const char* key) const;
    // "line 3, column 7"
    std::string Where() const;
};

// False with `error` ("line 3, column 7: ...") for anything but one JSON
// value with optional whitespace around it.
bool ParseJson(const std::string& text, JsonNode& root, std::string& error);

// A number with no sign, fraction or exponent that fits in 64 bits.
bool UnsignedOf(const JsonNode& node, unsigned long long& number);

}  // namespace qxreg
