// The text of "qxreg help json": the one schema of every --json output.
#pragma once

namespace qxreg {

extern const char kJsonSchemaHelp[];

}  // namespace qxreg
