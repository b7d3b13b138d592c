#include "registry/category_entry.h"

#include <objbase.h>

namespace qx {

bool ClassIdOfCategoryEntry(const wchar_t* name, DWORD length, CLSID& classId) {
    if (!name || length != kClassIdTextLength || name[0] != L'{' || name[kClassIdTextLength - 1] != L'}')
        return false;
    wchar_t text[kClassIdTextLength + 1];
    for (DWORD i = 0; i < kClassIdTextLength; ++i) {
        if (name[i] == L'\0' || name[i] >= 0x80) return false;
        text[i] = name[i];
    }
    text[kClassIdTextLength] = L'\0';
    CLSID converted;
    if (FAILED(CLSIDFromString(text, &converted))) return false;
    classId = converted;
    return true;
}

}  // namespace qx
