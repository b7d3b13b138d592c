/*
 * Writes the opening fields of a command's JSON document and the one-line form of a finding.
 * Findings in 8-bit text are converted to UTF-8 first, then written by the same function as UTF-8
 * ones.
 */
#include "qxreg/output/json_shapes.h"

#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/registry_view.h"

namespace qxreg {

// Leaves the object open: the caller adds its fields and must close it.
void BeginCommandDocument(JsonWriter& json, const char* command) {
    json.BeginObject();
    json.FieldUnsigned("version", kJsonSchemaVersion);
    json.Field("command", command);
    json.FieldUnsigned("view", ViewBits(kOwnView));
}

void WriteFindingJson(JsonWriter& json, const Finding& finding) {
    // A copy, so the caller's finding keeps its 8-bit text; code and component pass through
    // unconverted.
    Finding utf8 = finding;
    utf8.subject = Utf8FromAnsi(finding.subject);
    utf8.problem = Utf8FromAnsi(finding.problem);
    utf8.remedy = Utf8FromAnsi(finding.remedy);
    WriteUtf8FindingJson(json, utf8);
}

void WriteUtf8FindingJson(JsonWriter& json, const Finding& finding) {
    json.BeginObject(JsonWriter::kOneLine);
    json.Field("code", finding.code);
    json.FieldOrNull("component", finding.component.empty() ? nullptr : &finding.component);
    json.Field("subject", finding.subject);
    json.Field("problem", finding.problem);
    json.Field("remedy", finding.remedy);
    json.EndObject();
}

}  // namespace qxreg
