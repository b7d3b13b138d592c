#include "qxreg/output/json_shapes.h"

#include "qxreg/output/text_encoding.h"

namespace qxreg {

void BeginCommandDocument(JsonWriter& json, const char* command) {
    json.BeginObject();
    json.FieldUnsigned("version", kJsonSchemaVersion);
    json.Field("command", command);
}

void WriteFindingJson(JsonWriter& json, const Finding& finding) {
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("code", finding.code);
    json.FieldOrNull("component", finding.component.empty() ? nullptr : &finding.component);
    json.Field("subject", Utf8FromAnsi(finding.subject));
    json.Field("problem", Utf8FromAnsi(finding.problem));
    json.Field("remedy", Utf8FromAnsi(finding.remedy));
    json.EndObject();
}

}  // namespace qxreg
