#include "settings/ini_workers.h"

#include "common/caller_buffer.h"

#include <cstring>
#include <string>
#include <vector>

namespace qx {
namespace {

// An empty name names no file: the platform would look for one in the
// Windows folder instead.
bool NoFile(const char* fileName) { return !fileName || !*fileName; }

// The platform builds a full path from the name; a name that cannot fit one
// is refused rather than handed on.
bool FileNameTooLong(const char* fileName) { return strnlen(fileName, MAX_PATH) >= MAX_PATH; }

// Reads through a private buffer of 1024 bytes doubled up to 16384. A result
// that reaches `size - cutMargin` may have been cut, so it is read again.
LONG ReadProfile(const char* fileName, const char* section, const char* key, DWORD cutMargin,
                 std::vector<char>& text, DWORD& count) {
    DWORD size = 1024;
    for (int attempt = 0; attempt < 5; ++attempt, size *= 2) {
        text.resize(size);
        DWORD read = GetPrivateProfileStringA(section, key, "", text.data(), size, fileName);
        if (read == 0) return ERROR_BADDB;
        if (read < size - cutMargin) {
            count = read;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_BADDB;
}

// The blanks the platform trims from both ends of names as it writes and
// reads them: tab to CR, space, and the DOS end-of-file mark.
bool IsBlank(char c) { return (c >= '\t' && c <= '\r') || c == ' ' || c == 0x1a; }

// `name` without blanks at either end, as the platform reads it.
std::string Trimmed(const char* name) {
    const char* end = name + std::strlen(name);
    while (name < end && IsBlank(*name)) ++name;
    while (end > name && IsBlank(end[-1])) --end;
    return std::string(name, end);
}

// Whether `text` holds `wanted` as a character of its own: in a double-byte
// code page the second byte of a character may have the same value, and the
// platform, reading the characters, does not see it there.
bool Holds(const char* text, char wanted) {
    for (const char* c = text; *c; ++c) {
        if (*c == wanted) return true;
        if (IsDBCSLeadByte(static_cast<BYTE>(*c)) && c[1]) ++c;
    }
    return false;
}

// Texts the platform would not give back as written. A line break in any of
// them ends its line and starts another, a section or entry of the caller's
// choosing. A key's line ("key=value", the key without its leading blanks)
// is read as a section when it begins with "[" and holds a "]", as a comment
// when the key begins with ";", and as another key when the key holds "=" or
// nothing but blanks. A section name is read up to its line's last "]", so
// a "]" in it comes back whole.
bool BreaksLine(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }
bool UnfitKey(const char* key, const char* value) {
    if (BreaksLine(key) || Holds(key, '=')) return true;
    const std::string name = Trimmed(key);
    if (name.empty() || name[0] == ';') return true;
    return name[0] == '[' && (Holds(key, ']') || Holds(value, ']'));
}

LONG WriteProfile(const char* fileName, const char* section, const char* key, const char* value) {
    if (FileNameTooLong(fileName)) return ERROR_FILENAME_EXCED_RANGE;
    if (WritePrivateProfileStringA(section, key, value, fileName)) return ERROR_SUCCESS;
    // A failure that left no error number must still read as a failure.
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? static_cast<LONG>(error) : ERROR_WRITE_FAULT;
}

}  // namespace

LONG WriteIniValue(const char* fileName, const char* section, const char* key, const char* value) {
    if (NoFile(fileName) || !section || !key || !value) return ERROR_INVALID_PARAMETER;
    if (BreaksLine(section) || UnfitKey(key, value) || BreaksLine(value)) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, section, key, value);
}

// The platform's deletions look names up without trimming them, unlike its
// writes and reads: trimmed here, a name deletes the entry it wrote.
LONG DeleteIniKey(const char* fileName, const char* section, const char* key) {
    if (NoFile(fileName) || !section || !key) return ERROR_INVALID_PARAMETER;
    if (BreaksLine(section) || UnfitKey(key, "")) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, Trimmed(section).c_str(), Trimmed(key).c_str(), nullptr);
}

LONG DeleteIniSection(const char* fileName, const char* section) {
    if (NoFile(fileName) || !section) return ERROR_INVALID_PARAMETER;
    if (BreaksLine(section)) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, Trimmed(section).c_str(), nullptr, nullptr);
}

LONG ReadIniValue(const char* fileName, const char* section, const char* key, char* buffer, DWORD capacity,
                  DWORD* needed) {
    if (NoFile(fileName) || !section || !key) return ERROR_INVALID_PARAMETER;
    if (FileNameTooLong(fileName)) return ERROR_FILENAME_EXCED_RANGE;
    std::vector<char> text;
    DWORD count = 0;
    LONG rc = ReadProfile(fileName, section, key, 1, text, count);
    if (rc != ERROR_SUCCESS) return rc;
    return DeliverTextBytes(text.data(), count + 1, buffer, capacity, needed);
}

LONG ReadIniKeyNames(const char* fileName, const char* section, char* buffer, DWORD capacity, DWORD* needed) {
    if (NoFile(fileName) || !section) return ERROR_INVALID_PARAMETER;
    if (FileNameTooLong(fileName)) return ERROR_FILENAME_EXCED_RANGE;
    std::vector<char> text;
    DWORD count = 0;
    // The count leaves out the list's final zero; the margin of two keeps room for it.
    LONG rc = ReadProfile(fileName, section, nullptr, 2, text, count);
    if (rc != ERROR_SUCCESS) return rc;
    return DeliverTextBytes(text.data(), count + 1, buffer, capacity, needed);
}

}  // namespace qx
