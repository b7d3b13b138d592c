#include "qxreg/output/value_format.h"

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
    return !data.empty() && data.back() == 0 && std::memchr(data.data(), 0, data.size()) == &data.back();
}

std::vector<std::string> MultiTexts(const std::vector<BYTE>& data) {
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < data.size() && data[at] != 0) {
        std::string text = TextOf(data, at);
        at += text.size() + 1;
        texts.push_back(std::move(text));
    }
    return texts;
}

// Quotes and backslashes escaped, control characters as \xNN.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool AsNumber(const RegistryValue& value, unsigned long long& number) {
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD d;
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

std::string Utf8Of(const std::string& ansi) {
    if (ansi.empty()) return ansi;
    int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wideLength <= 0) return ansi;
    std::wstring wide(wideLength, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return ansi;
    std::string utf8(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string RegistryTypeName(DWORD type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type) return row.name;
    return "type " + std::to_string(type);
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
        std::string text = Quoted(TextOf(value.data));
        if (!IsPlainText(value.data)) text += "  (stored bytes: " + HexBytes(value.data, " ") + ")";
        return text;
    }
    if (value.type == REG_MULTI_SZ) {
        std::string out = "[";
        for (const std::string& text : MultiTexts(value.data)) out += (out.size() > 1 ? ", " : "") + Quoted(text);
        return out + "]";
    }
    std::string out = value.data.empty() ? "(no data)" : HexBytes(value.data, " ");
    if (value.type == REG_DWORD || value.type == REG_QWORD)
        out += "  (" + std::to_string(value.data.size()) + " bytes, not a " + RegistryTypeName(value.type) + ")";
    return out;
}

std::string FormatValueName(const std::string& name) { return name.empty() ? "@" : Quoted(name); }

std::string JsonString(const std::string& ansi) {
    std::string out = "\"";
    for (unsigned char c : Utf8Of(ansi)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string JsonValue(const RegistryValue& value) {
    std::string out =
        "{\"name\": " + JsonString(value.name) + ", \"type\": " + JsonString(RegistryTypeName(value.type));
    unsigned long long number = 0;
    if (AsNumber(value, number)) {
        out += ", \"data\": " + std::to_string(number);
    } else if (IsText(value.type)) {
        out += ", \"data\": " + JsonString(TextOf(value.data));
        if (!IsPlainText(value.data)) out += ", \"hex\": \"" + HexBytes(value.data, "") + "\"";
    } else if (value.type == REG_MULTI_SZ) {
        out += ", \"data\": [";
        bool first = true;
        for (const std::string& text : MultiTexts(value.data)) {
            out += (first ? "" : ", ") + JsonString(text);
            first = false;
        }
        out += "], \"hex\": \"" + HexBytes(value.data, "") + "\"";
    } else {
        out += ", \"hex\": \"" + HexBytes(value.data, "") + "\"";
    }
    return out + "}";
}

}  // namespace qxreg
