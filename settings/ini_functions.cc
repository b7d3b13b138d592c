// The exported INI-file functions: the workers' error numbers through one
// result table for writes and one for reads.
#include "settings/ini_workers.h"
#include "settings/settings_results.h"

using namespace qx;

extern "C" QXINTRFCRESULT WINAPI QXSetIniFileStringValueData(const char* fileName, const char* section,
                                                              const char* key, const char* value) {
    return kIniWriteResults(WriteIniValue(fileName, section, key, value));
}

// A null buffer with capacity 0 asks for the size: `needed` gets the length with its terminator, 4
// for "abc". So does a buffer that is too small. A successful copy leaves `needed` as it was.
extern "C" QXINTRFCRESULT WINAPI QXGetIniFileStringValueData(const char* fileName, const char* section,
                                                              const char* key, char* buffer, DWORD capacity,
                                                              DWORD* needed) {
    return kIniReadResults(ReadIniValue(fileName, section, key, buffer, capacity, needed));
}

// Each name ends with a null and the list with one more, so the keys "a" and "bc" take 6 bytes.
extern "C" QXINTRFCRESULT WINAPI QXGetIniFileKeyNames(const char* fileName, const char* section, char* buffer,
                                                       DWORD capacity, DWORD* needed) {
    return kIniReadResults(ReadIniKeyNames(fileName, section, buffer, capacity, needed));
}

// Deleting changes the file, so its errors go through the table for writes.
extern "C" QXINTRFCRESULT WINAPI QXDeleteIniFileKeyName(const char* fileName, const char* section,
                                                         const char* key) {
    return kIniWriteResults(DeleteIniKey(fileName, section, key));
}

extern "C" QXINTRFCRESULT WINAPI QXDeleteIniFileSectionName(const char* fileName, const char* section) {
    return kIniWriteResults(DeleteIniSection(fileName, section));
}
