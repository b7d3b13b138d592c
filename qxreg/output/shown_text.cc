/*
 * Makes control bytes visible by replacing them with escapes, in a plain byte-wise pass and in a
 * UTF-8 pass that also catches two-byte C1 controls. The quoted forms run EscapedQuotes first,
 * then the control pass, and add the outer quotes last. In the reverse order the backslashes of
 * the control escapes would themselves be doubled.
 */
#include "qxreg/output/shown_text.h"

#include <cstdio>

namespace qxreg {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void AppendEscape(std::string& out, const char* format, unsigned value) {
    // The longest escape is six characters plus the terminator, so ten bytes hold either format.
    char escape[10];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// Quotes and backslashes are printable, so escaping them first leaves the
// control escapes unambiguous.
std::string EscapedQuotes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string ShownText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsControl(c))
            AppendEscape(out, "\\x%02x", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string ShownUtf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendEscape(out, "\\u%04x", next);
                ++i;
                continue;
            }
        }
        if (IsControl(c))
            AppendEscape(out, "\\x%02x", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string QuotedShownText(const std::string& text) { return "\"" + ShownText(EscapedQuotes(text)) + "\""; }

std::string QuotedShownUtf8(const std::string& utf8) { return "\"" + ShownUtf8(EscapedQuotes(utf8)) + "\""; }

}  // namespace qxreg
