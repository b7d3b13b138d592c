// Conversions between the tool's three text forms: 8-bit ANSI (what the
// library and the registry's 8-bit functions give), UTF-16 (the registry's
// own form and the console's) and UTF-8 (everything the tool writes).
#pragma once

#include <string>

namespace qxreg {

// Through MultiByteToWideChar(CP_ACP) and WideCharToMultiByte(CP_UTF8).
std::string Utf8FromAnsi(const std::string& ansi);
std::string Utf8FromWide(const std::wstring& wide);
// What the 8-bit registry functions would give for the text
// (WideCharToMultiByte(CP_ACP)).
std::string AnsiFromUtf8(const std::string& utf8);
// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
// The text with every invalid sequence replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
bool IsValidUtf8(const std::string& text);

}  // namespace qxreg
