// The tool's own version and the library's, from their version resources.
#pragma once

#include <string>

namespace qxreg {

// "qxreg 1.0.0.0", then "EffectManager.dll 1.0.0.0 (path)" on a line of its
// own: GetFileVersionInfo of each module's file.
std::string VersionText();

}  // namespace qxreg
