// The parts every --json document shares: the head that names the schema's
// version and the command, and the form of a finding.
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/output/json_writer.h"

namespace qxreg {

// The version of the schema "qxreg help json" describes.
constexpr unsigned kJsonSchemaVersion = 1;

// Opens the document's object with its "version", "command" and "view" (32
// or 64: the registry view the command read or wrote, the tool's own).
void BeginCommandDocument(JsonWriter& json, const char* command);

// One finding on one line: code, component (null when about none), subject,
// problem, remedy.
void WriteFindingJson(JsonWriter& json, const Finding& finding);
// The same for a finding whose texts are UTF-8.
void WriteUtf8FindingJson(JsonWriter& json, const Finding& finding);

}  // namespace qxreg
