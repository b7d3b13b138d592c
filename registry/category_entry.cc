/*
 * Accepts a name by its length, braces and plain ASCII first, and leaves the digits and dashes to
 * RtlGUIDFromString.
 */
#include "registry/category_entry.h"

#include "common/guid_text.h"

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
    UNICODE_STRING counted = {static_cast<USHORT>(kClassIdTextLength * sizeof(wchar_t)),
                              static_cast<USHORT>(sizeof text), text};
    // Converted into a local, so the caller's classId keeps its value when the text is refused.
    CLSID converted;
    if (!NT_SUCCESS(RtlGUIDFromString(&counted, &converted))) return false;
    classId = converted;
    return true;
}

}  // namespace qx
