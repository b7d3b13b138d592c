// Registry text as shown in the tool's text output. A friendly name or key
// name is input from whoever wrote the registry: control characters in it
// could move the cursor, rewrite the terminal or split a table row, and a
// NUL would hide the rest of the name. Each of those bytes is shown as
// \xNN (\x1b, \x0d, \x0a, \x00), everything else unchanged.
#pragma once

#include <string>

namespace qxreg {

// For text of any 8-bit form (ANSI or UTF-8): C0 controls and DEL escaped.
std::string ShownText(const std::string& text);
// For UTF-8 text: the C1 controls U+0080 to U+009F too, as \u0080.
std::string ShownUtf8(const std::string& utf8);

// The same in double quotes, a quote or backslash inside preceded by a
// backslash, as value names and texts are shown.
std::string QuotedShownText(const std::string& text);
std::string QuotedShownUtf8(const std::string& utf8);

}  // namespace qxreg
