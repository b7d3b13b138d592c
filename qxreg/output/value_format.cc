/*
 * Shows registry types, names and data as text. FormatValueData chooses by type and size: a number
 * when the size fits exactly, quoted text, a bracketed list, and otherwise hexadecimal bytes. One
 * table serves both directions of the type names, with the "type N" form for values outside it.
 * Names and texts go through QuotedShownText, so control characters in them come out as escapes.
 */
#include "qxreg/output/value_format.h"

#include "qxreg/output/shown_text.h"

#include <cstdio>
#include <cstring>

namespace qxreg {
namespace {

struct TypeRow {
    DWORD type;
    const char* name;
};

constexpr TypeRow kTypes[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The text up to the first terminator (or the end of the bytes).
std::string TextOf(const std::vector<BYTE>& data, std::size_t from = 0) {
    std::size_t end = from;
    while (end < data.size() && data[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(data.data()) + from, end - from);
}

// Exactly the text and one terminator: nothing would be lost by showing the text.
bool IsPlainText(const std::vector<BYTE>& data) {
    // The first zero must also be the last byte. "abc" with one terminator passes; a missing
    // terminator, a second one or a zero in the middle fails. The empty test comes first because
    // back() needs an element.
    return !data.empty() && data.back() == 0 && std::memchr(data.data(), 0, data.size()) == &data.back();
}

std::vector<std::string> MultiTexts(const std::vector<BYTE>& data) {
    std::vector<std::string> texts;
    std::size_t at = 0;
    // An empty string ends the list, so bytes stored after it are not returned.
    while (at < data.size() && data[at] != 0) {
        std::string text = TextOf(data, at);
        // The added one steps over the terminator. If the last text has none, the position ends up
        // past the data and the loop stops.
        at += text.size() + 1;
        texts.push_back(std::move(text));
    }
    return texts;
}

// Quotes and backslashes escaped, control characters as \xNN.
bool AsNumber(const RegistryValue& value, unsigned long long& number) {
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD d;
        // Copied because the byte buffer promises no alignment for a DWORD. The bytes are taken in
        // the machine's order, so 2A 00 00 00 gives 42.
        std::memcpy(&d, value.data.data(), 4);
        number = d;
        return true;
    }
    if (value.type == REG_QWORD && value.data.size() == 8) {
        std::memcpy(&number, value.data.data(), 8);
        return true;
    }
    return false;
}

}  // namespace

std::string RegistryTypeName(DWORD type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type) return row.name;
    return "type " + std::to_string(type);
}

bool RegistryTypeFromName(const std::string& name, DWORD& type) {
    for (const TypeRow& row : kTypes)
        if (name == row.name) {
            type = row.type;
            return true;
        }
    // "type 4711", as RegistryTypeName shows a type outside the table.
    unsigned long number = 0;
    char end = 0;
    // A trailing character would fill the %c and make the count 2, which rejects "type 4711x".
    // Rebuilding the text rejects what sscanf tolerates, such as leading zeros, extra spaces or a
    // minus sign.
    if (std::sscanf(name.c_str(), "type %lu%c", &number, &end) != 1 || name != "type " + std::to_string(number))
        return false;
    type = static_cast<DWORD>(number);
    return true;
}

std::string HexBytes(const std::vector<BYTE>& bytes, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        if (i > 0) out += separator;
        out += pair;
    }
    return out;
}

std::string FormatValueData(const RegistryValue& value) {
    unsigned long long number = 0;
    if (AsNumber(value, number)) {
        char text[64];
        std::snprintf(text, sizeof text, value.type == REG_DWORD ? "%llu (0x%08llX)" : "%llu (0x%016llX)", number,
                      number);
        return text;
    }
    if (IsText(value.type)) {
        std::string text = QuotedShownText(TextOf(value.data));
        if (!IsPlainText(value.data)) text += "  (stored bytes: " + HexBytes(value.data, " ") + ")";
        return text;
    }
    if (value.type == REG_MULTI_SZ) {
        std::string out = "[";
        // A size above 1 means something already follows the bracket, so the comma starts with the
        // second text; an empty list gives "[]".
        for (const std::string& text : MultiTexts(value.data)) out += (out.size() > 1 ? ", " : "") + QuotedShownText(text);
        return out + "]";
    }
    // Numeric types with the wrong size end up here too: a three-byte REG_DWORD shows its bytes
    // and then "(3 bytes, not a REG_DWORD)".
    std::string out = value.data.empty() ? "(no data)" : HexBytes(value.data, " ");
    if (value.type == REG_DWORD || value.type == REG_QWORD)
        out += "  (" + std::to_string(value.data.size()) + " bytes, not a " + RegistryTypeName(value.type) + ")";
    return out;
}

// The bare @ cannot be confused with a value actually named @, because that one is shown in
// quotes.
std::string FormatValueName(const std::string& name) { return name.empty() ? "@" : QuotedShownText(name); }

}  // namespace qxreg
