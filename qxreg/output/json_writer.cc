/*
 * Writes JSON to the output piece by piece, remembering only the stack of open containers and
 * whether a key awaits its value. Keys and values first go through BeforeValue, which writes the
 * comma and spacing due at that point. Nothing here checks the order of calls: inside an object
 * each value needs a key before it, and each Begin needs its matching End.
 */
#include "qxreg/output/json_writer.h"

#include "qxreg/output/console.h"
#include "qxreg/output/text_encoding.h"

#include <cstdio>

namespace qxreg {

std::string JsonQuoted(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    const bool valid = IsValidUtf8(utf8);
    const std::string replaced = valid ? std::string() : ValidUtf8(utf8);
    // Valid text is read in place; only text that needed repair is read from the second string.
    for (unsigned char c : valid ? utf8 : replaced) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::Emit(const std::string& text) { PrintUtf8(text); }

void JsonWriter::BeforeValue() {
    // The separator was written before the key, so its value follows directly.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    std::string lead = level.empty ? "" : ",";
    // Two spaces for each open level: a second item two levels deep gets a comma, a line break and
    // four spaces.
    lead += level.oneLine ? (level.empty ? "" : " ") : "\n" + std::string(levels_.size() * 2, ' ');
    level.empty = false;
    Emit(lead);
}

void JsonWriter::Open(char bracket, Layout layout) {
    BeforeValue();
    const bool oneLine = layout == kOneLine || (!levels_.empty() && levels_.back().oneLine);
    levels_.push_back(Level{oneLine, true});
    Emit(std::string(1, bracket));
}

void JsonWriter::Close(char bracket) {
    // Needs an open container. The indentation uses the depth after the pop, which puts the
    // bracket under the line that opened it; an empty container closes at once.
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.oneLine) Emit("\n" + std::string(levels_.size() * 2, ' '));
    Emit(std::string(1, bracket));
}

void JsonWriter::BeginObject(Layout layout) { Open('{', layout); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray(Layout layout) { Open('[', layout); }
void JsonWriter::EndArray() { Close(']'); }

JsonWriter& JsonWriter::Key(const char* key) {
    BeforeValue();
    Emit(JsonQuoted(key) + ": ");
    afterKey_ = true;
    return *this;
}

void JsonWriter::String(const std::string& utf8) {
    BeforeValue();
    Emit(JsonQuoted(utf8));
}

void JsonWriter::Unsigned(unsigned long long number) {
    BeforeValue();
    Emit(std::to_string(number));
}

void JsonWriter::Integer(long long number) {
    BeforeValue();
    Emit(std::to_string(number));
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    Emit(value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    Emit("null");
}

void JsonWriter::FieldOrNull(const char* key, const std::string* utf8) {
    Key(key);
    if (utf8)
        String(*utf8);
    else
        Null();
}

void JsonWriter::Finish() { Emit("\n"); }

}  // namespace qxreg
