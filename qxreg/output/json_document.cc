/*
 * Parses JSON text into a tree of nodes by recursive descent. One cursor moves forward through the
 * text: each parsing method starts on the first character of its construct and, on success, leaves
 * the cursor just past the end. On failure the error gets the current line and column, and false
 * is passed up through the callers, so the root may be left partly filled. Numbers stay as text
 * until UnsignedOf converts one.
 */
#include "qxreg/output/json_document.h"

#include "qxreg/output/text_encoding.h"

#include <cerrno>
#include <cstdlib>

namespace qxreg {
namespace {

// Far deeper than any registry tree (the registry allows 512 levels, and each
// level of the export is two of JSON), shallow enough for the stack.
constexpr int kDeepestNesting = 1100;

// Serves one document: the cursor and the line count are not reset. It holds a reference to the
// text, which must outlive it.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool Document(JsonNode& root, std::string& error) {
        // Checking the whole text first lets String copy bytes from 0x80 up without looking at
        // them again.
        if (!IsValidUtf8(text_)) return Stop(error, "the file is not UTF-8 text");
        SkipSpace();
        if (!Value(root, 0, error)) return false;
        SkipSpace();
        // Catches a second value: in `1 2` the cursor stops at the 2, column 3.
        if (at_ != text_.size()) return Stop(error, "more text after the end of the document");
        return true;
    }

private:
    // Returns false so that callers can fail in one statement. The column counts bytes, not
    // characters: with lineStart_ 10 and at_ 16 it is 7.
    bool Stop(std::string& error, const std::string& message) {
        error = "line " + std::to_string(line_) + ", column " + std::to_string(at_ - lineStart_ + 1) + ": " + message;
        return false;
    }

    // The only place that counts lines. That is enough, because String refuses a raw line break
    // and no other method steps over one.
    void SkipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                lineStart_ = at_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++at_;
        }
    }

    // Moves the cursor only on a match. A word cut off by the end of the text does not match,
    // since compare shortens the range. What follows the word is not checked here: `truex`
    // matches, and the x is refused by whatever reads next.
    bool Literal(const char* word) {
        std::size_t length = std::char_traits<char>::length(word);
        if (text_.compare(at_, length, word) != 0) return false;
        at_ += length;
        return true;
    }

    bool Value(JsonNode& node, int depth, std::string& error) {
        // The root has depth 0, so a value inside 1100 containers is accepted and one inside 1101
        // is refused. This bounds the recursion through Object and Array.
        if (depth > kDeepestNesting) return Stop(error, "nested too deeply");
        // Recorded before the cursor moves, so that Where gives the first character of the value.
        node.line = line_;
        node.column = static_cast<int>(at_ - lineStart_ + 1);
        if (at_ >= text_.size()) return Stop(error, "the document ends where a value should be");
        const char c = text_[at_];
        if (c == '{') return Object(node, depth, error);
        if (c == '[') return Array(node, depth, error);
        if (c == '"') {
            node.kind = JsonNode::kString;
            return String(node.text, error);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return Number(node, error);
        if (Literal("true") || Literal("false")) {
            node.kind = JsonNode::kBool;
            // Literal has moved the cursor on, but c still holds the first letter of the word.
            node.boolean = c == 't';
            return true;
        }
        if (Literal("null")) {
            node.kind = JsonNode::kNull;
            return true;
        }
        return Stop(error, "not a JSON value");
    }

    // Keeps keys and items the same length, so that keys[i] names items[i]. A comma must be
    // followed by another key: `{"a":1,}` stops at the brace with "expected a key in quotes".
    bool Object(JsonNode& node, int depth, std::string& error) {
        node.kind = JsonNode::kObject;
        ++at_;
        SkipSpace();
        if (Literal("}")) return true;
        for (;;) {
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '"') return Stop(error, "expected a key in quotes");
            std::string key;
            if (!String(key, error)) return false;
            for (const std::string& seen : node.keys)
                if (seen == key) return Stop(error, "the key \"" + key + "\" is given twice");
            SkipSpace();
            if (!Literal(":")) return Stop(error, "expected ':'");
            SkipSpace();
            node.keys.push_back(key);
            // The value is parsed in place. The reference stays good during the recursion, which
            // adds only to the new node's own lists.
            node.items.emplace_back();
            if (!Value(node.items.back(), depth + 1, error)) return false;
            SkipSpace();
            if (Literal(",")) continue;
            if (Literal("}")) return true;
            return Stop(error, "expected ',' or '}'");
        }
    }

    bool Array(JsonNode& node, int depth, std::string& error) {
        node.kind = JsonNode::kArray;
        ++at_;
        SkipSpace();
        if (Literal("]")) return true;
        for (;;) {
            SkipSpace();
            // Added before it is parsed, so after the comma in `[1,]` the bracket is taken for a
            // value and refused.
            node.items.emplace_back();
            if (!Value(node.items.back(), depth + 1, error)) return false;
            SkipSpace();
            if (Literal(",")) continue;
            if (Literal("]")) return true;
            return Stop(error, "expected ',' or ']'");
        }
    }

    // Each digit shifts the value up by four bits: 00e9 goes through 0, 0, 14 and 233.
    bool Hex4(unsigned& value, std::string& error) {
        if (at_ + 4 > text_.size()) return Stop(error, "a \\u escape needs four hexadecimal digits");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                return Stop(error, "a \\u escape needs four hexadecimal digits");
        }
        return true;
    }

    // The first byte carries the length mark and the top bits, each later byte six more bits. 0xE9
    // becomes C3 A9, and 0x20AC becomes E2 82 AC. Surrogates must be dealt with before the call.
    static void AppendUtf8(std::string& out, unsigned long code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool String(std::string& out, std::string& error) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return Stop(error, "a string is not closed");
            // Unsigned, because a signed char from 0x80 up would be negative and be taken for a
            // control character below.
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return Stop(error, "a control character inside a string must be escaped");
            if (c != '\\') {
                out += static_cast<char>(c);
                ++at_;
                continue;
            }
            if (++at_ >= text_.size()) return Stop(error, "a string is not closed");
            const char escape = text_[at_++];
            switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!Hex4(code, error)) return false;
                    if (code >= 0xDC00 && code <= 0xDFFF) return Stop(error, "a \\u escape of a lone surrogate");
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        // A high surrogate counts only with a low one escaped right after it. If
                        // Hex4 fails here, this message replaces its own.
                        if (!Literal("\\u") || !Hex4(low, error) || low < 0xDC00 || low > 0xDFFF)
                            return Stop(error, "a \\u escape of a lone surrogate");
                        AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                    } else {
                        AppendUtf8(out, code);
                    }
                    break;
                }
                default: return Stop(error, std::string("unknown escape \\") + escape);
            }
        }
    }

    // Checks the form but does not convert, so a large or fractional number keeps all its digits.
    bool Number(JsonNode& node, std::string& error) {
        node.kind = JsonNode::kNumber;
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        // Steps over digits and returns how many there were; zero means that required digits are
        // missing.
        auto digits = [&] {
            std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ - from;
        };
        const std::size_t intStart = at_;
        if (digits() == 0) return Stop(error, "a number needs digits");
        // intStart lies past the sign, so both 01 and -01 are refused, while 0 and 0.5 pass.
        if (text_[intStart] == '0' && at_ - intStart > 1) return Stop(error, "a number may not start with 0");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) return Stop(error, "a number needs digits after '.'");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) return Stop(error, "a number needs digits in its exponent");
        }
        node.text = text_.substr(start, at_ - start);
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t lineStart_ = 0;
    int line_ = 1;
};

}  // namespace

// The pointer leads into this node's items and is good only while they stay unchanged. A node that
// is not an object also gives null, just like a missing key.
const JsonNode* JsonNode::Member(const char* key) const {
    if (kind != kObject) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

std::string JsonNode::Where() const { return "line " + std::to_string(line) + ", column " + std::to_string(column); }

bool ParseJson(const std::string& text, JsonNode& root, std::string& error) {
    // The parser appends to keys, items and text, so a node used before must be emptied first.
    root = JsonNode();
    return Parser(text).Document(root, error);
}

// Looks at the spelling, not the value: 42 passes, but 42.0, 4e1 and -0 do not.
bool UnsignedOf(const JsonNode& node, unsigned long long& number) {
    if (node.kind != JsonNode::kNumber || node.text.empty()) return false;
    for (char c : node.text)
        if (c < '0' || c > '9') return false;
    if (node.text.size() > 1 && node.text[0] == '0') return false;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would look like a new one. 18446744073709551615 passes; one more gives false, with number
    // already overwritten.
    errno = 0;
    char* end = nullptr;
    number = std::strtoull(node.text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

}  // namespace qxreg
