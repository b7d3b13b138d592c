/*
 * Turns a stored registry value into a line of text or a JSON object. Both forms test the value in
 * the same order: a number if the bytes decode as one, then text, then a list of texts. Both also
 * ask DataKeepsBytes whether the readable form is enough, and add the stored bytes in hexadecimal
 * when it is not.
 */
#include "qxreg/output/exact_value_format.h"

#include "qxreg/output/shown_text.h"
#include "qxreg/output/value_format.h"
#include "qxreg/registry/stored_text.h"

#include <cstdio>

namespace qxreg {
namespace {

// The hexadecimal is padded with zeros to 8 digits for REG_DWORD and to 16 otherwise, so a
// REG_DWORD of 255 gives 255 (0x000000FF).
std::string NumberText(DWORD type, unsigned long long number) {
    char text[64];
    std::snprintf(text, sizeof text, type == REG_DWORD ? "%llu (0x%08llX)" : "%llu (0x%016llX)", number, number);
    return text;
}

}  // namespace

std::string ExactValueName(const std::string& utf8Name) { return utf8Name.empty() ? "@" : QuotedShownUtf8(utf8Name); }

std::string ExactKeyName(const std::string& utf8Name) { return ShownUtf8(utf8Name); }

std::string ExactValueData(const ExactValue& value) {
    std::string out = RegistryTypeName(value.type) + " ";
    unsigned long long number = 0;
    if (NumberOfStored(value.type, value.data, number)) return out + NumberText(value.type, number);
    if (IsTextType(value.type)) {
        out += QuotedShownUtf8(TextOfStored(value.data));
    } else if (value.type == REG_MULTI_SZ) {
        out += "[";
        bool first = true;
        for (const std::string& text : TextsOfStoredList(value.data)) {
            out += (first ? "" : ", ") + QuotedShownUtf8(text);
            first = false;
        }
        out += "]";
    } else {
        out += value.data.empty() ? "(no data)" : HexBytes(value.data, " ");
        // These two types get here only when NumberOfStored refused their bytes, so the text says
        // how many there are.
        if (value.type == REG_DWORD || value.type == REG_QWORD)
            out += "  (" + std::to_string(value.data.size()) + " bytes, not a " + RegistryTypeName(value.type) + ")";
        // The bytes are already in the text; going on to the check below could add them again.
        return out;
    }
    if (!DataKeepsBytes(value.type, value.data)) out += "  (stored bytes: " + HexBytes(value.data, " ") + ")";
    return out;
}

void WriteExactValue(JsonWriter& json, const ExactValue& value) {
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("name", value.name);
    json.Field("type", RegistryTypeName(value.type));
    unsigned long long number = 0;
    if (NumberOfStored(value.type, value.data, number)) {
        json.FieldUnsigned("data", number);
    } else if (IsTextType(value.type)) {
        json.Field("data", TextOfStored(value.data));
    } else if (value.type == REG_MULTI_SZ) {
        json.Key("data").BeginArray(JsonWriter::kOneLine);
        for (const std::string& text : TextsOfStoredList(value.data)) json.String(text);
        json.EndArray();
    }
    // Stands outside the chain above, so a value can carry both data and hex, or hex alone.
    if (!DataKeepsBytes(value.type, value.data)) json.Field("hex", HexBytes(value.data, ""));
    json.EndObject();
}

}  // namespace qxreg
