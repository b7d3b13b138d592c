// JSON for scripts, written as it goes so that long runs stream: keys in the
// order the caller gives them, two spaces of indentation, small objects on
// one line. Every text handed to it is UTF-8; bytes that are not valid
// UTF-8 are written as U+FFFD, so the output always is.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

class JsonWriter {
public:
    // Containers opened on one line keep everything inside them on it.
    enum Layout { kIndented, kOneLine };

    void BeginObject(Layout layout = kIndented);
    void EndObject();
    void BeginArray(Layout layout = kIndented);
    void EndArray();

    // The key of the next value inside an object.
    JsonWriter& Key(const char* key);

    void String(const std::string& utf8);
    void Unsigned(unsigned long long number);
    void Integer(long long number);
    void Bool(bool value);
    void Null();

    // A key and its value in one call.
    void Field(const char* key, const std::string& utf8) { Key(key).String(utf8); }
    void Field(const char* key, const char* utf8) { Key(key).String(utf8); }
    void FieldUnsigned(const char* key, unsigned long long number) { Key(key).Unsigned(number); }
    void FieldBool(const char* key, bool value) { Key(key).Bool(value); }
    // A text, or null when it is absent.
    void FieldOrNull(const char* key, const std::string* utf8);

    // Ends the document with a newline; the writer can then start another.
    void Finish();

private:
    struct Level {
        bool oneLine;
        bool empty;
    };
    void BeforeValue();
    void Open(char bracket, Layout layout);
    void Close(char bracket);
    void Emit(const std::string& text);

    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// A JSON string literal, quotes included.
std::string JsonQuoted(const std::string& utf8);

}  // namespace qxreg
