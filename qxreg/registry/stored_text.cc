/*
 * Turns registry bytes into UTF-8 texts or numbers and builds such bytes from them. The text
 * readers take data of any length, with or without terminators, while the builders write one fixed
 * form. DataKeepsBytes relies on that difference: it runs a reader and its builder in turn and
 * compares the result with the input.
 */
#include "qxreg/registry/stored_text.h"

#include "qxreg/output/text_encoding.h"

#include <cstring>

namespace qxreg {
namespace {

std::wstring WideOf(const std::vector<BYTE>& data) {
    // The division rounds down, so an odd last byte is dropped: 5 bytes give 2 characters.
    std::wstring wide(data.size() / 2, L'\0');
    if (!wide.empty()) std::memcpy(&wide[0], data.data(), wide.size() * 2);
    return wide;
}

void AppendWide(std::vector<BYTE>& out, const std::wstring& wide) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
    // The + 1 takes in the terminator behind c_str(), so even an empty text adds 2 bytes.
    out.insert(out.end(), bytes, bytes + (wide.size() + 1) * 2);
}

}  // namespace

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

std::string TextOfStored(const std::vector<BYTE>& data) {
    std::wstring wide = WideOf(data);
    // Without a terminator find gives npos, and substr then takes the whole text.
    return Utf8FromWide(wide.substr(0, wide.find(L'\0')));
}

std::vector<BYTE> StoredText(const std::string& utf8) {
    std::vector<BYTE> out;
    AppendWide(out, WideFromUtf8(utf8));
    return out;
}

std::vector<std::string> TextsOfStoredList(const std::vector<BYTE>& data) {
    const std::wstring wide = WideOf(data);
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < wide.size() && wide[at] != L'\0') {
        std::size_t end = wide.find(L'\0', at);
        if (end == std::wstring::npos) end = wide.size();
        texts.push_back(Utf8FromWide(wide.substr(at, end - at)));
        // Steps over the terminator; after an unterminated last text this lies past the end and
        // stops the loop.
        at = end + 1;
    }
    return texts;
}

std::vector<BYTE> StoredList(const std::vector<std::string>& utf8Texts) {
    std::vector<BYTE> out;
    for (const std::string& text : utf8Texts) AppendWide(out, WideFromUtf8(text));
    AppendWide(out, std::wstring());
    return out;
}

bool NumberOfStored(DWORD type, const std::vector<BYTE>& data, unsigned long long& number) {
    if (type == REG_DWORD && data.size() == 4) {
        DWORD value;
        std::memcpy(&value, data.data(), 4);
        number = value;
        return true;
    }
    if (type == REG_QWORD && data.size() == 8) {
        std::memcpy(&number, data.data(), 8);
        return true;
    }
    return false;
}

std::vector<BYTE> StoredNumber(DWORD type, unsigned long long number) {
    std::vector<BYTE> out(type == REG_QWORD ? 8 : 4);
    if (type == REG_QWORD) {
        std::memcpy(out.data(), &number, 8);
    } else {
        // Keeps the low 32 bits only, so a caller must check the range first.
        const DWORD value = static_cast<DWORD>(number);
        std::memcpy(out.data(), &value, 4);
    }
    return out;
}

bool DataKeepsBytes(DWORD type, const std::vector<BYTE>& data) {
    unsigned long long number = 0;
    if (NumberOfStored(type, data, number)) return true;
    // A REG_SZ holding "A" without a terminator is 2 bytes but is rebuilt as 4, so the answer is
    // false.
    if (IsTextType(type)) return StoredText(TextOfStored(data)) == data;
    if (type == REG_MULTI_SZ) return StoredList(TextsOfStoredList(data)) == data;
    return false;
}

}  // namespace qxreg
