/*
 * Converts text between ANSI, UTF-8 and UTF-16, with UTF-16 as the step between the two 8-bit
 * forms. UTF-8 input passes through ValidUtf8 before it is widened, so malformed bytes are already
 * replaced when the platform sees them. Pure ASCII skips the ANSI conversions, and a conversion
 * the platform refuses gives an empty string.
 */
#include "qxreg/output/text_encoding.h"

#include <windows.h>

namespace qxreg {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0. Overlong forms,
// surrogates and values past U+10FFFF are invalid.
std::size_t SequenceLength(const std::string& text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned long value;
    // C0 and C1 could only begin overlong two-byte forms, so leaving them out here means the check
    // after the loop needs to cover only the longer lengths.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside
    // the string.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0 and fails as overlong; ED A0 80 decodes to 0xD800 and fails as a
    // surrogate.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

std::wstring Widen(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only asks for the length. Because the size is given explicitly, embedded NULs
    // are converted too and no terminator is counted.
    int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

std::string Narrow(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // The last two arguments have to stay null, since CP_UTF8 does not accept a default character.
    int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(length, '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string Utf8FromWide(const std::wstring& wide) { return Narrow(CP_UTF8, wide); }

std::string Utf8FromAnsi(const std::string& ansi) { return IsAscii(ansi) ? ansi : Utf8FromWide(Widen(CP_ACP, ansi)); }

std::string AnsiFromUtf8(const std::string& utf8) {
    return IsAscii(utf8) ? utf8 : Narrow(CP_ACP, WideFromUtf8(utf8));
}

std::wstring WideFromUtf8(const std::string& utf8) { return Widen(CP_UTF8, ValidUtf8(utf8)); }

std::string ValidUtf8(const std::string& text) {
    if (IsValidUtf8(text)) return text;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, so valid text right after a broken sequence survives: 41
            // E2 82 42 becomes "A", two replacement characters and "B".
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

bool IsValidUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        // Nearly everything the tool writes is ASCII.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace qxreg
