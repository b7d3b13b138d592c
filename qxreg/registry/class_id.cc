/*
 * Converts class identifiers between text and CLSID. Parsing adds missing braces and checks length
 * and characters before the platform parser sees the text; IsClassIdKeyName parses a name and
 * formats it again to compare the two.
 */
#include "qxreg/registry/class_id.h"

#include "QXServices.h"
#include "common/guid_text.h"

namespace qxreg {

std::optional<CLSID> ParseClassId(const std::string& text) {
    std::string braced = text;
    if (!braced.empty() && braced.front() != '{') braced = "{" + braced + "}";
    // 36 characters and two braces make 38; the check also keeps the copy below within the 39
    // elements of wide.
    if (braced.size() != 38 || braced.back() != '}') return std::nullopt;
    wchar_t wide[39];
    for (std::size_t i = 0; i < braced.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(braced[i]);
        if (c >= 0x80) return std::nullopt;
        wide[i] = c;
    }
    wide[38] = L'\0';
    // ntdll parses only, and loads nothing (ole32 would bring user32).
    UNICODE_STRING counted = {static_cast<USHORT>(38 * sizeof(wchar_t)), static_cast<USHORT>(sizeof wide), wide};
    CLSID classId;
    if (!NT_SUCCESS(RtlGUIDFromString(&counted, &classId))) return std::nullopt;
    return classId;
}

std::string FormatClassId(const CLSID& classId) {
    char text[39];
    if (QXConvertCLSIDToString(classId, text, sizeof text) != QXINTRFC_OK) return std::string();
    return std::string(text, strnlen(text, sizeof text));
}

bool IsClassIdKeyName(const std::string& name) {
    // ParseClassId would accept a name without braces, so the brace is tested here first.
    if (name.empty() || name.front() != '{') return false;
    auto classId = ParseClassId(name);
    // The comparison ignores letter case. A failed format gives an empty text, which cannot match
    // a name that starts with a brace.
    return classId && _stricmp(FormatClassId(*classId).c_str(), name.c_str()) == 0;
}

std::string BadClassIdMessage(const std::string& text) {
    return "\"" + text + "\" is not a class identifier (expected {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})";
}

}  // namespace qxreg
