#include "settings/ini_workers.h"

#include "common/caller_buffer.h"

#include <cstring>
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

// Texts an INI file cannot hold as written. A line break in any of them
// would end its line and start another, a section or entry of the caller's
// choosing. A section name ends at "]"; a key ends at "=", and one that
// begins with "[" would open a section, one that begins with ";" would be a
// comment line. A value holds anything but a line break.
bool BreaksLine(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }
bool UnfitSection(const char* section) { return BreaksLine(section) || std::strchr(section, ']'); }
bool UnfitKey(const char* key) { return BreaksLine(key) || std::strchr(key, '=') || *key == '[' || *key == ';'; }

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
    if (UnfitSection(section) || UnfitKey(key) || BreaksLine(value)) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, section, key, value);
}

LONG DeleteIniKey(const char* fileName, const char* section, const char* key) {
    if (NoFile(fileName) || !section || !key) return ERROR_INVALID_PARAMETER;
    if (UnfitSection(section) || UnfitKey(key)) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, section, key, nullptr);
}

LONG DeleteIniSection(const char* fileName, const char* section) {
    if (NoFile(fileName) || !section) return ERROR_INVALID_PARAMETER;
    if (UnfitSection(section)) return ERROR_INVALID_PARAMETER;
    return WriteProfile(fileName, section, nullptr, nullptr);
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
